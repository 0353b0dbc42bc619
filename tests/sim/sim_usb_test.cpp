// The simulated printer as libusb sees it: raw libusb calls, no code of the tool.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libusb.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "simulated_printer.h"
#include "simulator_test.h"

namespace {

using printer_sim::Bytes;
using printer_sim::Fault;
using printer_sim::FaultKind;
using printer_sim::Printer;
using printer_sim::PrinterSettings;
using printer_sim::WireRecord;
using std::chrono::milliseconds;
using testing::ElementsAre;
using Clock = std::chrono::steady_clock;

// Passed to each open call in this file and used as the filter in UsbSide::List, so devices of
// other vendors do not disturb the counts the tests check.
constexpr std::uint16_t kVendor = 0x0483;

// The same 23 bytes that the probe program sends in its own Exchange, where the key is spelled out
// as characters.
const Bytes kGetMode{0x1F, 0x52, 0x13, 0x00, 0x20, 0x00, 0x57, 0x49, 0x46, 0x49, 0x5F, 0x43,
                     0x4F, 0x4E, 0x46, 0x49, 0x47, 0x5F, 0x4D, 0x4F, 0x44, 0x45, 0x00};
// Changes the printer's current settings at once but not its stored ones. Without kCommit the
// change is gone after kReset, which ResetTest checks both ways.
const Bytes kSetModeOne{0x1F, 0x52, 0x1B, 0x00, 0x30, 0x00, 0x11, 0x00, 0x04, 0x00, 0x57,
                        0x49, 0x46, 0x49, 0x5F, 0x43, 0x4F, 0x4E, 0x46, 0x49, 0x47, 0x5F,
                        0x4D, 0x4F, 0x44, 0x45, 0x00, 0x01, 0x00, 0x00, 0x00};
const Bytes kGetSsid{0x1F, 0x52, 0x13, 0x00, 0x20, 0x01, 0x57, 0x49, 0x46, 0x49, 0x5F, 0x43,
                     0x4F, 0x4E, 0x46, 0x49, 0x47, 0x5F, 0x53, 0x53, 0x49, 0x44, 0x00};
const Bytes kCommit{0x1F, 0x52, 0x15, 0x00, 0x30, 0x12, 0x0F, 0x00, 0x00, 0x00, 0x72, 0x65, 0x67,
                    0x5F, 0x76, 0x61, 0x6C, 0x75, 0x65, 0x5F, 0x73, 0x61, 0x76, 0x65, 0x00};
const Bytes kReset{0x1F, 0x52, 0x12, 0x00, 0x30, 0x02, 0x0C, 0x00, 0x00, 0x00, 0x70,
                   0x6F, 0x77, 0x65, 0x72, 0x5F, 0x72, 0x65, 0x73, 0x65, 0x74, 0x00};
// Expected answers are compared byte for byte, length included. The two mode answers differ in
// their fourth byte alone.
const Bytes kModeZero{0x20, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00};
const Bytes kModeOne{0x20, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00};
const Bytes kOk{0x30, 0x00, 0x00};

// What one bulk read gave: the libusb result and the bytes that arrived, empty when there were
// none. UsbSide::Exchange also uses it to hand back a failed write, with no bytes.
struct Transfer {
  int result;
  Bytes bytes;
};

// The program's side: its own libusb context, started before any printer is plugged in.
class UsbSide {
 public:
  UsbSide() { libusb_init(&context_); }
  // The handle has to be closed before the context it was opened from is torn down, so Close()
  // comes before libusb_exit().
  ~UsbSide() {
    Close();
    libusb_exit(context_);
  }
  // The destructor closes the handle and ends the context, so a copy would do both a second time.
  UsbSide(const UsbSide&) = delete;
  UsbSide& operator=(const UsbSide&) = delete;

  struct Listed {
    std::uint16_t productId;
    int bus;
    // The port numbers from the root down to the device. A printer plugged straight into the bus
    // has one entry, such as {1} for the first one added.
    std::vector<int> ports;
  };
  // Takes a fresh snapshot on every call and copies the values out, so the result stays usable
  // after the libusb list is freed. If libusb reports an error, count is negative, the loop does
  // not run and the list is empty.
  std::vector<Listed> List() const {
    libusb_device** devices = nullptr;
    std::vector<Listed> listed;
    const ssize_t count = libusb_get_device_list(context_, &devices);
    for (ssize_t i = 0; i < count; ++i) {
      libusb_device_descriptor descriptor{};
      libusb_get_device_descriptor(devices[i], &descriptor);
      if (descriptor.idVendor != kVendor) continue;
      std::uint8_t ports[8];
      const int portCount = libusb_get_port_numbers(devices[i], ports, sizeof ports);
      // A failed port query gives a negative number, which would put the end of the range before
      // its start. Clamping it to 0 gives an empty port list instead.
      listed.push_back({descriptor.idProduct, libusb_get_bus_number(devices[i]),
                        std::vector<int>(ports, ports + std::max(portCount, 0))});
    }
    // The 1 also drops the reference held on each device. A negative count means there is no list
    // to free.
    if (count >= 0) libusb_free_device_list(devices, 1);
    return listed;
  }
  bool Has(std::uint16_t productId) const {
    const std::vector<Listed> listed = List();
    return std::any_of(listed.begin(), listed.end(),
                       [&](const Listed& device) { return device.productId == productId; });
  }

  // Opens the printer once libusb lists it and claims interface 0 as the tool does; the claim's
  // result, or LIBUSB_ERROR_NOT_FOUND.
  int Open(std::uint16_t productId = 0x5740) {
    // Gives up the claim and handle of an earlier Open, so calling Open twice in a row neither
    // leaks a handle nor meets its own claim as busy.
    Close();
    if (!WaitFor([&] { return Has(productId); })) return LIBUSB_ERROR_NOT_FOUND;
    handle_ = libusb_open_device_with_vid_pid(context_, kVendor, productId);
    // The libusb call returns null for every kind of failure, so a printer that is listed but
    // cannot be opened also counts as not found.
    if (handle_ == nullptr) return LIBUSB_ERROR_NOT_FOUND;
    // Has to come before the claim: with a kernel driver bound, the claim would otherwise fail
    // with LIBUSB_ERROR_BUSY.
    libusb_set_auto_detach_kernel_driver(handle_, 1);
    // When the claim fails the handle stays open and is kept in handle_, until Close(), the next
    // Open() or the destructor closes it.
    return libusb_claim_interface(handle_, 0);
  }
  // Does nothing without a handle, so tests may call it early and the destructor may call it
  // again. The release result is ignored because the claim may have failed or the printer may be
  // gone.
  void Close() {
    if (handle_ == nullptr) return;
    libusb_release_interface(handle_, 0);
    libusb_close(handle_);
    handle_ = nullptr;
  }
  // Lends the handle for raw libusb calls. UsbSide still owns it, and it is invalid after Close().
  libusb_device_handle* handle() const { return handle_; }

  int Write(const Bytes& bytes) {
    int written = 0;
    // libusb takes a non-const buffer for both directions, but an outgoing transfer just reads it,
    // so casting the const away changes nothing in the caller's bytes.
    const int result = libusb_bulk_transfer(handle_, 0x01, const_cast<std::uint8_t*>(bytes.data()),
                                            static_cast<int>(bytes.size()), &written, 1000);
    // A short write that libusb calls a success becomes -100, which is no libusb error code.
    // Comparing with LIBUSB_SUCCESS therefore also proves that all bytes went out.
    return result == LIBUSB_SUCCESS && written != static_cast<int>(bytes.size()) ? -100 : result;
  }
  // Returns what one transfer delivers, at most room bytes. With room 4, a 7-byte answer gives 4
  // bytes here and the other 3 on the next call. A timeout of 0 would mean waiting without limit.
  Transfer Read(std::size_t room = 256, milliseconds timeout = milliseconds(300)) {
    Bytes bytes(room);
    int count = 0;
    const int result = libusb_bulk_transfer(handle_, 0x81, bytes.data(), static_cast<int>(room),
                                            &count, static_cast<unsigned>(timeout.count()));
    // Cuts the buffer down to what arrived, so a timeout with no data gives an empty vector and
    // not room zero bytes.
    bytes.resize(static_cast<std::size_t>(count));
    return {result, bytes};
  }
  // One request and the first read of its answer.
  Transfer Exchange(const Bytes& request) {
    const int written = Write(request);
    // A failed or short write is reported without reading, so that its cause is not hidden behind
    // a read timeout.
    if (written != LIBUSB_SUCCESS) return {written, {}};
    return Read();
  }

 private:
  libusb_context* context_ = nullptr;
  libusb_device_handle* handle_ = nullptr;
};

class SimulatedUsbTest : public SimulatorTest {
 protected:
  // As a member of the derived fixture it is also destroyed before the SimulatorTest base, so its
  // handle and context are closed by the time the base destructor runs.
  UsbSide usb;  // before the printers: they arrive by hot-plug
};

TEST_F(SimulatedUsbTest, PrintersAreListedByVendorAndProductEachAtItsOwnPort) {
  EXPECT_TRUE(usb.List().empty());
  Printer& first = simulator.AddPrinter(0x5740);
  Printer& second = simulator.AddPrinter(0x574F);
  // Added but not plugged in, so the wait below expects two printers and not three.
  Printer& spare = simulator.AddPrinter(0x5741, {}, false);
  // Arrival reaches the running context through hot-plug events, some time after AddPrinter
  // returns, so the list has to be polled.
  ASSERT_TRUE(WaitFor([&] { return usb.List().size() == 2; }));

  const std::vector<UsbSide::Listed> listed = usb.List();
  std::vector<std::uint16_t> products;
  std::vector<std::vector<int>> ports;
  for (const UsbSide::Listed& device : listed) {
    products.push_back(device.productId);
    ports.push_back(device.ports);
    EXPECT_EQ(device.bus, 1);
  }
  // The order of libusb's device list is not part of what is tested, so products and ports are
  // compared in any order.
  EXPECT_THAT(products, testing::UnorderedElementsAre(0x5740, 0x574F));
  EXPECT_THAT(ports, testing::UnorderedElementsAre(ElementsAre(1), ElementsAre(2)));
  // The path is the bus number, a dash and the port, matching the bus 1 and ports 1 and 2 that
  // libusb reported above.
  EXPECT_EQ(first.portPath(), "1-1");
  EXPECT_EQ(second.portPath(), "1-2");
  EXPECT_FALSE(spare.attached());

  // One bulk interface, as the tool looks for it.
  ASSERT_EQ(usb.Open(0x574F), LIBUSB_SUCCESS);
  libusb_config_descriptor* config = nullptr;
  ASSERT_EQ(libusb_get_active_config_descriptor(libusb_get_device(usb.handle()), &config), 0);
  ASSERT_EQ(config->bNumInterfaces, 1);
  const libusb_interface_descriptor& interface = config->interface[0].altsetting[0];
  EXPECT_EQ(interface.bInterfaceClass, LIBUSB_CLASS_PRINTER);
  ASSERT_EQ(interface.bNumEndpoints, 2);
  EXPECT_EQ(interface.endpoint[0].bEndpointAddress, 0x81);
  EXPECT_EQ(interface.endpoint[1].bEndpointAddress, 0x01);
  for (int e = 0; e < 2; ++e) {
    // The low two bits of bmAttributes hold the transfer type, and the mask leaves out the others.
    EXPECT_EQ(interface.endpoint[e].bmAttributes & 0x03, LIBUSB_TRANSFER_TYPE_BULK);
    EXPECT_EQ(interface.endpoint[e].wMaxPacketSize, 64);
  }
  libusb_free_config_descriptor(config);
}

TEST_F(SimulatedUsbTest, SetThenGetReturnsTheValue) {
  Printer& printer = simulator.AddPrinter();
  ASSERT_EQ(usb.Open(), LIBUSB_SUCCESS);
  EXPECT_EQ(usb.Exchange(kGetMode).bytes, kModeZero);
  EXPECT_EQ(usb.Exchange(kSetModeOne).bytes, kOk);
  EXPECT_EQ(usb.Exchange(kGetMode).bytes, kModeOne);
  // Setting a value changes the current settings alone. The stored ones keep mode 0 because no
  // kCommit was sent.
  EXPECT_EQ(printer.current().mode, 1);
  EXPECT_EQ(printer.stored().mode, 0);
}

struct ResetCase {
  const char* name;
  bool commit;
  // Settings the printer comes back with whatever was committed before. With nullopt it comes back
  // with its stored settings.
  std::optional<PrinterSettings> afterReset;
  Bytes modeAfterReset;
};

// Found by GoogleTest through argument-dependent lookup, so a failing case is shown by its name.
void PrintTo(const ResetCase& c, std::ostream* out) {
  *out << c.name;
}

class ResetTest : public SimulatedUsbTest, public testing::WithParamInterface<ResetCase> {};

TEST_P(ResetTest, PrinterLeavesTheBusAndComesBackAfterTheDelay) {
  // Has to be long enough for the polling below to see the printer away before it returns.
  constexpr milliseconds kDelay{400};
  Printer& printer = simulator.AddPrinter();
  printer.SetResetDelay(kDelay);
  printer.SetSettingsAfterReset(GetParam().afterReset);
  ASSERT_EQ(usb.Open(), LIBUSB_SUCCESS);
  // Makes the current mode 1 while the stored mode is still 0, so the answer after the restart
  // tells which of the two survived.
  ASSERT_EQ(usb.Exchange(kSetModeOne).bytes, kOk);
  if (GetParam().commit) {
    ASSERT_EQ(usb.Exchange(kCommit).bytes, kOk);
  }

  // The delay runs from the printer's answer, which comes after this.
  const auto asked = Clock::now();
  EXPECT_EQ(usb.Exchange(kReset).bytes, kOk) << "the answer comes before the restart";
  ASSERT_TRUE(WaitFor([&] { return !usb.Has(0x5740); }));
  EXPECT_FALSE(printer.attached());
  // The handle opened before the restart is still held here, and it reports the missing device
  // instead of timing out.
  EXPECT_EQ(usb.Write(kGetMode), LIBUSB_ERROR_NO_DEVICE);
  usb.Close();

  ASSERT_TRUE(WaitFor([&] { return usb.Has(0x5740); }));
  EXPECT_GE(Clock::now() - asked, kDelay);
  ASSERT_EQ(usb.Open(), LIBUSB_SUCCESS);
  EXPECT_EQ(usb.Exchange(kGetMode).bytes, GetParam().modeAfterReset);
  // After a restart nothing uncommitted is left, so both sets of settings agree in all three
  // cases.
  EXPECT_EQ(printer.current(), printer.stored());
}

PrinterSettings ModeTwo() {
  PrinterSettings settings;
  settings.mode = 2;
  return settings;
}

// All cases set mode 1 first. Committed, it comes back as 1; uncommitted, the stored 0 returns; in
// the last case the printer comes back with mode 2 although 1 was committed.
INSTANTIATE_TEST_SUITE_P(
    Simulator, ResetTest,
    testing::Values(
        ResetCase{"CommittedValuesSurvive", true, std::nullopt, kModeOne},
        ResetCase{"UncommittedValuesAreLost", false, std::nullopt, kModeZero},
        ResetCase{"ForgetfulPrinter", true, ModeTwo(), {0x20, 0x04, 0x00, 0x02, 0x00, 0x00, 0x00}}),
    [](const testing::TestParamInfo<ResetCase>& info) { return info.param.name; });

// Busy-waits, so that the check right after sees the moment of the change and not some
// milliseconds later.
template <typename Condition>
bool SpinUntil(Condition condition) {
  // Three seconds leave ample room for the 400 ms restarts it is used on. If the condition never
  // holds, the caller gets false and the test fails instead of hanging.
  const auto deadline = Clock::now() + std::chrono::seconds(3);
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// attached() holds for any program that starts at that moment: once it is false the printer is
// not listed, once it is true the printer is listed and opens. Tests wait on it for restarts.
TEST_F(SimulatedUsbTest, AttachedSaysWhatAProgramStartingNowSees) {
  Printer& printer = simulator.AddPrinter();
  printer.SetResetDelay(milliseconds(400));  // long enough to be seen away on a busy machine
  for (int restart = 0; restart < 3; ++restart) {
    ASSERT_EQ(usb.Open(), LIBUSB_SUCCESS) << restart;
    ASSERT_EQ(usb.Exchange(kReset).bytes, kOk);
    usb.Close();
    EXPECT_TRUE(printer.restarting());
    ASSERT_TRUE(SpinUntil([&] { return !printer.attached(); }));
    // A new context takes its own list of the devices present at this moment. The fixture's usb
    // could not be used, since its list follows hot-plug events and may lag behind.
    EXPECT_FALSE(UsbSide().Has(0x5740)) << restart;
    ASSERT_TRUE(SpinUntil([&] { return printer.attached(); }));
    // Goes out of scope at the end of each pass, which releases interface 0. Otherwise the
    // usb.Open() of the next pass would find it busy.
    UsbSide starting;
    EXPECT_TRUE(starting.Has(0x5740)) << restart;
    EXPECT_EQ(starting.Open(), LIBUSB_SUCCESS) << restart;
    EXPECT_FALSE(printer.restarting());
  }
}

// A restart waits for its own answer to be read (or 300 ms): the wait of an earlier restart that
// ended long ago does not cut the next one short.
TEST_F(SimulatedUsbTest, EachRestartWaitsForItsOwnAnswer) {
  Printer& printer = simulator.AddPrinter();
  // With no delay the first restart is over quickly, well before the second reset is sent at 250
  // ms.
  printer.SetResetDelay(milliseconds(0));
  ASSERT_EQ(usb.Open(), LIBUSB_SUCCESS);
  const auto first = Clock::now();
  ASSERT_EQ(usb.Exchange(kReset).bytes, kOk);
  usb.Close();
  ASSERT_TRUE(WaitUntilRestarted(printer));
  ASSERT_EQ(usb.Open(), LIBUSB_SUCCESS);
  std::this_thread::sleep_until(first + milliseconds(250));
  // Written without reading, so the answer stays pending. Its own wait runs until about 550 ms; if
  // the first reset's wait still counted, the printer would leave at about 300 ms and the read at
  // 400 ms would fail.
  ASSERT_EQ(usb.Write(kReset), LIBUSB_SUCCESS);
  std::this_thread::sleep_until(first + milliseconds(400));  // past the first one's 300 ms
  EXPECT_EQ(usb.Read().bytes, kOk);
}

// A program that does not read its hot-plug events (stopped, or busy) misses some; the printer
// still comes and goes for everyone else.
TEST_F(SimulatedUsbTest, ProgramThatReadsNoEventsStopsNothing) {
  const char* root = std::getenv("UMOCKDEV_DIR");
  ASSERT_NE(root, nullptr);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Sits in the mock device directory beside the event sockets of real listeners, so events are
  // sent to it too. Nothing in this test reads from it, so its queue fills up.
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s/event999", root);
  const int deaf = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(bind(deaf, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  Printer& printer = simulator.AddPrinter();
  ASSERT_TRUE(WaitFor([&] { return usb.Has(0x5740); }));
  // Each pass makes two changes, so the loop adds 16 to the first arrival. Waiting for each one
  // proves that usb still gets its events while the deaf socket is full.
  for (int cycle = 0; cycle < 8; ++cycle) {  // more events than the socket's queue takes
    printer.Unplug();
    ASSERT_TRUE(WaitFor([&] { return !usb.Has(0x5740); })) << cycle;
    printer.Plug();
    ASSERT_TRUE(WaitFor([&] { return usb.Has(0x5740); })) << cycle;
  }
  EXPECT_EQ(usb.Open(), LIBUSB_SUCCESS);
  close(deaf);
}

TEST_F(SimulatedUsbTest, ChunkedAnswerArrivesAsSeparateReads) {
  Printer& printer = simulator.AddPrinter();
  // The 7-byte mode answer is cut into 2 and 3 bytes, and the remaining 2 form a last piece of
  // their own.
  printer.AddFault({FaultKind::Chunked, "WIFI_CONFIG_MODE", {2, 3}, {}, false});
  ASSERT_EQ(usb.Open(), LIBUSB_SUCCESS);
  EXPECT_EQ(usb.Exchange(kGetSsid).bytes.size(), 14u) << "other keys answer whole";
  ASSERT_EQ(usb.Write(kGetMode), LIBUSB_SUCCESS);
  EXPECT_THAT(usb.Read().bytes, ElementsAre(0x20, 0x04));
  EXPECT_THAT(usb.Read().bytes, ElementsAre(0x00, 0x00, 0x00));
  EXPECT_THAT(usb.Read().bytes, ElementsAre(0x00, 0x00));
  EXPECT_EQ(usb.Read().result, LIBUSB_ERROR_TIMEOUT);
  // The fault was for one exchange; a read with little room leaves the rest for the next one.
  ASSERT_EQ(usb.Write(kGetMode), LIBUSB_SUCCESS);
  EXPECT_THAT(usb.Read(4).bytes, ElementsAre(0x20, 0x04, 0x00, 0x00));
  EXPECT_THAT(usb.Read().bytes, ElementsAre(0x00, 0x00, 0x00));
}

struct FaultCase {
  const char* name;
  Fault fault;
  // Both result and bytes are compared, so a case without an answer expects a timeout and an empty
  // vector.
  Transfer first;  // the first read after the faulty exchange
};

void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.name;
}

class FaultTest : public SimulatedUsbTest, public testing::WithParamInterface<FaultCase> {};

TEST_P(FaultTest, AnswerIsChangedForMatchingExchangesOnly) {
  Printer& printer = simulator.AddPrinter();
  Fault fault = GetParam().fault;
  // Set here for all cases, which is why the table below leaves the key out.
  fault.key = "WIFI_CONFIG_MODE";
  printer.AddFault(fault);
  ASSERT_EQ(usb.Open(), LIBUSB_SUCCESS);
  // A request for another key is answered in full and does not use up the fault, which still hits
  // the next exchange.
  EXPECT_EQ(usb.Exchange(kGetSsid).bytes.size(), 14u);
  const Transfer faulty = usb.Exchange(kGetMode);
  EXPECT_EQ(faulty.result, GetParam().first.result);
  EXPECT_EQ(faulty.bytes, GetParam().first.bytes);
  EXPECT_EQ(usb.Read().result, LIBUSB_ERROR_TIMEOUT) << "nothing more follows";
  EXPECT_EQ(usb.Exchange(kSetModeOne).bytes, kOk) << "the request took effect";
  EXPECT_EQ(printer.current().mode, 1);

  // Once-only faults are used up; persistent ones stay.
  fault.persistent = true;
  printer.AddFault(fault);
  for (int i = 0; i < 2; ++i) {
    const Transfer again = usb.Exchange(kGetMode);
    // Just the sizes are compared, because the mode is 1 by now while the expected bytes were
    // written for mode 0.
    EXPECT_EQ(again.bytes.size(), GetParam().first.bytes.size()) << i;
    usb.Read();  // what an ExtraByte fault leaves behind
  }
  // A persistent fault would go on changing answers, so it has to be removed before the normal
  // answer can be checked.
  printer.ClearFaults();
  EXPECT_EQ(usb.Exchange(kGetMode).bytes, kModeOne);
}

// Measured against the normal answer for mode 0: WrongEcho changes the first byte, ExtraByte makes
// 8 bytes of 7, OverAnnounced raises the second byte from 4 to 5 without adding data, and
// RawAnswer replaces the whole answer.
INSTANTIATE_TEST_SUITE_P(
    Simulator, FaultTest,
    testing::Values(FaultCase{"NoAnswer", {FaultKind::NoAnswer}, {LIBUSB_ERROR_TIMEOUT, {}}},
                    FaultCase{"WrongEcho",
                              {FaultKind::WrongEcho},
                              {LIBUSB_SUCCESS, {0x30, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00}}},
                    FaultCase{"ExtraByte",
                              {FaultKind::ExtraByte},
                              {LIBUSB_SUCCESS, {0x20, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}}},
                    FaultCase{"OverAnnounced",
                              {FaultKind::OverAnnounced},
                              {LIBUSB_SUCCESS, {0x20, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00}}},
                    FaultCase{"RawAnswer",
                              {FaultKind::RawAnswer, {}, {}, {0x20, 0x02, 0x00, 0x01, 0x00}},
                              {LIBUSB_SUCCESS, {0x20, 0x02, 0x00, 0x01, 0x00}}}),
    [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

TEST_F(SimulatedUsbTest, UnplugMidExchangeTakesTheRequestAndLeaves) {
  Printer& printer = simulator.AddPrinter();
  printer.AddFault({FaultKind::UnplugMidExchange, "WIFI_CONFIG_MODE"});
  ASSERT_EQ(usb.Open(), LIBUSB_SUCCESS);
  ASSERT_EQ(usb.Write(kSetModeOne), LIBUSB_SUCCESS);
  // The long timeout leaves time for the unplugging to be noticed, so the result is the lost
  // device and not a timeout.
  EXPECT_EQ(usb.Read(256, milliseconds(2000)).result, LIBUSB_ERROR_NO_DEVICE);
  EXPECT_TRUE(WaitFor([&] { return !usb.Has(0x5740); }));
  EXPECT_FALSE(printer.attached());
  EXPECT_EQ(printer.current().mode, 0) << "pulled before it acted";
  // The request is logged as received although it had no effect on the settings.
  EXPECT_THAT(printer.requests(), ElementsAre(kSetModeOne));
}

TEST_F(SimulatedUsbTest, UnpluggedPrinterVanishesAndItsOpenHandleIsDead) {
  Printer& printer = simulator.AddPrinter();
  ASSERT_EQ(usb.Open(), LIBUSB_SUCCESS);
  // Leaves an answer waiting unread, so that unplugging has something to lose.
  ASSERT_EQ(usb.Write(kGetMode), LIBUSB_SUCCESS);
  printer.Unplug();
  EXPECT_EQ(usb.Read().result, LIBUSB_ERROR_NO_DEVICE) << "the answer is lost with the printer";
  ASSERT_TRUE(WaitFor([&] { return !usb.Has(0x5740); }));
  EXPECT_EQ(usb.Write(kGetMode), LIBUSB_ERROR_NO_DEVICE);

  // Plugged in again it is a new device: the old handle stays dead, a new one works.
  printer.Plug();
  ASSERT_TRUE(WaitFor([&] { return usb.Has(0x5740); }));
  EXPECT_EQ(usb.Write(kGetMode), LIBUSB_ERROR_NO_DEVICE);
  usb.Close();
  ASSERT_EQ(usb.Open(), LIBUSB_SUCCESS);
  EXPECT_EQ(usb.Exchange(kGetMode).bytes, kModeZero);
}

TEST_F(SimulatedUsbTest, ClaimIsRefusedWhileAnotherProgramHoldsThePrinter) {
  Printer& printer = simulator.AddPrinter();
  printer.SetClaimRefused(true);
  EXPECT_EQ(usb.Open(), LIBUSB_ERROR_BUSY);
  // The refused Open() still left an open handle, which is closed here before the second attempt.
  usb.Close();
  printer.SetClaimRefused(false);
  EXPECT_EQ(usb.Open(), LIBUSB_SUCCESS);

  // A second program meets the same refusal while the first one holds it.
  UsbSide other;
  // The other side has a context of its own, so the refusal comes from the printer's claim and not
  // from state shared inside one libusb context.
  EXPECT_EQ(other.Open(), LIBUSB_ERROR_BUSY);
  usb.Close();
  EXPECT_EQ(other.Open(), LIBUSB_SUCCESS);
}

TEST_F(SimulatedUsbTest, BoundKernelDriverIsDetachedWhileClaimedAndReattachedOnRelease) {
  Printer& printer = simulator.AddPrinter();
  printer.SetKernelDriverBound(true);
  ASSERT_TRUE(WaitFor([&] { return usb.Has(0x5740); }));
  // Uses raw calls because UsbSide::Open() turns on automatic detaching before it claims, which
  // would hide the refusal checked below.
  libusb_context* context = nullptr;
  ASSERT_EQ(libusb_init(&context), 0);
  libusb_device_handle* handle = libusb_open_device_with_vid_pid(context, kVendor, 0x5740);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(libusb_kernel_driver_active(handle, 0), 1);
  EXPECT_EQ(libusb_claim_interface(handle, 0), LIBUSB_ERROR_BUSY) << "without detaching";
  libusb_set_auto_detach_kernel_driver(handle, 1);
  EXPECT_EQ(libusb_claim_interface(handle, 0), LIBUSB_SUCCESS);
  EXPECT_EQ(libusb_kernel_driver_active(handle, 0), 0);
  EXPECT_EQ(libusb_release_interface(handle, 0), LIBUSB_SUCCESS);
  // Automatic detaching also works in reverse: releasing the interface binds the driver again.
  EXPECT_EQ(libusb_kernel_driver_active(handle, 0), 1);
  libusb_close(handle);
  libusb_exit(context);
}

TEST_F(SimulatedUsbTest, WireLogHoldsWholeFramesInOrder) {
  Printer& printer = simulator.AddPrinter(0x5741);
  ASSERT_EQ(usb.Open(0x5741), LIBUSB_SUCCESS);
  // One frame over two transfers, then two frames in one.
  ASSERT_EQ(usb.Write(Bytes(kSetModeOne.begin(), kSetModeOne.begin() + 5)), LIBUSB_SUCCESS);
  // The first 5 of 31 bytes are no whole frame yet, so the printer has to stay silent until the
  // other 26 arrive.
  EXPECT_EQ(usb.Read(256, milliseconds(50)).result, LIBUSB_ERROR_TIMEOUT);
  ASSERT_EQ(usb.Write(Bytes(kSetModeOne.begin() + 5, kSetModeOne.end())), LIBUSB_SUCCESS);
  EXPECT_EQ(usb.Read().bytes, kOk);
  Bytes two = kGetMode;
  two.insert(two.end(), kCommit.begin(), kCommit.end());
  ASSERT_EQ(usb.Write(two), LIBUSB_SUCCESS);
  // Both answers would fit into one 256-byte read, yet each arrives in a read of its own, in the
  // order of the requests.
  EXPECT_EQ(usb.Read().bytes, kModeOne);
  EXPECT_EQ(usb.Read().bytes, kOk);

  // true marks a request and false an answer. The request sent in two parts appears as one record,
  // and the two sent together appear as two.
  EXPECT_THAT(
      printer.wireLog(),
      ElementsAre(WireRecord{true, kSetModeOne}, WireRecord{false, kOk}, WireRecord{true, kGetMode},
                  WireRecord{false, kModeOne}, WireRecord{true, kCommit}, WireRecord{false, kOk}));
  EXPECT_THAT(printer.requests(), ElementsAre(kSetModeOne, kGetMode, kCommit));
  EXPECT_EQ(printer_sim::FormatWireRecord(0x5741, printer.wireLog()[3]),
            "5741 < 20 04 00 01 00 00 00");
  printer.ClearWireLog();
  EXPECT_TRUE(printer.wireLog().empty());
}

TEST_F(SimulatedUsbTest, TimedOutReadsAndClosedHandlesLeaveNoTransferBehind) {
  Printer& printer = simulator.AddPrinter();
  printer.AddFault({FaultKind::NoAnswer, {}, {}, {}, true});
  ASSERT_EQ(usb.Open(), LIBUSB_SUCCESS);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(usb.Exchange(kGetMode).result, LIBUSB_ERROR_TIMEOUT);
  // Checked without waiting: once a timed-out read has returned, its transfer must already be gone
  // from the simulator.
  EXPECT_EQ(printer.transfersInFlight(), 0u);
  // Releases interface 0, which the second program below has to claim.
  usb.Close();

  // A program that closes the printer while its read still waits.
  UsbSide careless;
  ASSERT_EQ(careless.Open(), LIBUSB_SUCCESS);
  unsigned char buffer[64];
  libusb_transfer* transfer = libusb_alloc_transfer(0);
  // The final 0 means no timeout, so this read stays pending until the handle is closed. The
  // callback is empty because the test watches the simulator's count instead.
  libusb_fill_bulk_transfer(
      transfer, careless.handle(), 0x81, buffer, sizeof buffer, [](libusb_transfer*) {}, nullptr,
      0);
  ASSERT_EQ(libusb_submit_transfer(transfer), LIBUSB_SUCCESS);
  EXPECT_TRUE(WaitFor([&] { return printer.transfersInFlight() == 1; }));
  careless.Close();
  EXPECT_TRUE(WaitFor([&] { return printer.transfersInFlight() == 0; }));
  // The transfer and its buffer must outlive the pending read, so it is freed after the handle is
  // closed and the count has been waited for.
  libusb_free_transfer(transfer);
}

// Ctrl-C under printer-sim reaches the program while it waits for an answer; a handler that
// returns must leave the exchange as it was. Each signal lands on the thread that exchanges, as
// they do on a program that blocks them elsewhere; before program_shim.c held them off, most runs
// of these exchanges failed with LIBUSB_ERROR_IO.
TEST_F(SimulatedUsbTest, SignalsHandledDuringExchangesChangeNoResult) {
  struct sigaction handled {};
  handled.sa_handler = [](int) {};
  sigemptyset(&handled.sa_mask);
  handled.sa_flags = SA_RESTART;
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGUSR1, &handled, &before), 0);
  Printer& printer = simulator.AddPrinter();
  ASSERT_EQ(usb.Open(), LIBUSB_SUCCESS);
  const long exchanging = syscall(SYS_gettid);
  std::atomic<bool> done{false};
  std::atomic<int> sent{0};
  std::thread signals([&] {
    while (!done) {
      syscall(SYS_tgkill, getpid(), exchanging, SIGUSR1);
      ++sent;
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  // At least 100 exchanges, and as many more as it takes for 2000 signals to land in them, however
  // fast the exchanges and however slow the signals on a loaded machine.
  constexpr int kSignals = 2000;
  std::vector<int> results;
  for (int i = 0; (i < 100 || sent < kSignals) && i < 100000; ++i) {
    results.push_back(usb.Exchange(kGetMode).result);
  }
  printer.AddFault({FaultKind::NoAnswer});
  const int silent = usb.Exchange(kGetMode).result;
  done = true;
  signals.join();
  sigaction(SIGUSR1, &before, nullptr);
  EXPECT_THAT(results, testing::Each(LIBUSB_SUCCESS));
  EXPECT_EQ(silent, LIBUSB_ERROR_TIMEOUT);
  EXPECT_GE(sent, kSignals);
}

// User plus system time of the whole process, all threads included, so it covers both libusb and
// the simulator. For example, 1 s and 250000 us give 1.25.
double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// While a program waits for an answer, neither it nor the simulator (here in one process) keeps
// a processor busy: many such waits at once would starve everything else on the machine.
TEST_F(SimulatedUsbTest, WaitingForAnAnswerLeavesTheProcessorFree) {
  Printer& printer = simulator.AddPrinter();
  printer.AddFault({FaultKind::NoAnswer});
  ASSERT_EQ(usb.Open(), LIBUSB_SUCCESS);
  ASSERT_EQ(usb.Write(kGetMode), LIBUSB_SUCCESS);
  // Taken after the write, so that the difference covers the wait for the answer and not the
  // setup.
  const double before = ProcessorSeconds();
  EXPECT_EQ(usb.Read(256, milliseconds(1000)).result, LIBUSB_ERROR_TIMEOUT);
  // Spinning, this took 0.8 s of processor time; now 0.05 s, 0.2 s under the sanitizers.
  EXPECT_LT(ProcessorSeconds() - before, 0.35);
}

// A program waiting on several printers at once is woken only by what they do: while each
// printer's node read as ready, its event loop reaped one after another again and again, and
// with eight printers kept a core busy for each.
TEST_F(SimulatedUsbTest, WaitingOnSeveralPrintersLeavesTheProcessorFree) {
  constexpr int kPrinters = 8;
  std::vector<std::unique_ptr<UsbSide>> sides;
  for (int i = 0; i < kPrinters; ++i) {
    const auto productId = static_cast<std::uint16_t>(0x5740 + i);
    simulator.AddPrinter(productId);
    sides.push_back(std::make_unique<UsbSide>());
    ASSERT_EQ(sides.back()->Open(productId), LIBUSB_SUCCESS) << i;
  }
  const double before = ProcessorSeconds();
  std::vector<std::thread> waits;
  std::atomic<int> timedOut{0};
  for (auto& side : sides) {
    waits.emplace_back([&side, &timedOut] {
      if (side->Read(256, milliseconds(500)).result == LIBUSB_ERROR_TIMEOUT) ++timedOut;
    });
  }
  for (std::thread& wait : waits) wait.join();
  EXPECT_EQ(timedOut, kPrinters);
  // Spinning, this took 3.5 s of processor time; now well under 0.1 s.
  EXPECT_LT(ProcessorSeconds() - before, 0.5);
}

// A read that waits in libusb's event loop wakes as soon as the printer has something for it,
// long before its time-out: the printer sends unasked, another thread's request is answered, or
// the printer is unplugged.
TEST_F(SimulatedUsbTest, AWaitingReadWakesWhenThePrinterActs) {
  struct Case {
    const char* what;
    std::function<void(Printer&, UsbSide&)> act;
    int result;
    Bytes bytes;
  };
  const Case cases[] = {
      {"sends unasked", [](Printer& printer, UsbSide&) { printer.SendUnasked({kOk}); },
       LIBUSB_SUCCESS, kOk},
      {"answers another thread",
       [](Printer&, UsbSide& side) { EXPECT_EQ(side.Write(kGetMode), LIBUSB_SUCCESS); },
       LIBUSB_SUCCESS, kModeZero},
      {"is unplugged",
       [](Printer& printer, UsbSide&) { printer.Unplug(); },
       LIBUSB_ERROR_NO_DEVICE,
       {}},
  };
  std::uint16_t productId = 0x5740;
  for (const Case& c : cases) {
    Printer& printer = simulator.AddPrinter(productId);
    ASSERT_EQ(usb.Open(productId), LIBUSB_SUCCESS) << c.what;
    ++productId;
    // Late enough that the read waits in poll by then; earlier, it would pass all the same.
    std::thread actor([&] {
      std::this_thread::sleep_for(milliseconds(50));
      c.act(printer, usb);
    });
    const auto start = Clock::now();
    const Transfer got = usb.Read(256, milliseconds(3000));
    const auto took = Clock::now() - start;
    actor.join();
    EXPECT_EQ(got.result, c.result) << c.what;
    EXPECT_EQ(got.bytes, c.bytes) << c.what;
    EXPECT_LT(took, milliseconds(1000)) << c.what;
    usb.Close();
  }
}

TEST_F(SimulatedUsbTest, OneExchangeTakesAFewMilliseconds) {
  simulator.AddPrinter();
  ASSERT_EQ(usb.Open(), LIBUSB_SUCCESS);
  std::vector<double> took;
  for (int i = 0; i < 200; ++i) {
    const auto start = Clock::now();
    ASSERT_EQ(usb.Exchange(kGetMode).bytes, kModeZero) << i;
    took.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  // Puts the 101st smallest of the 200 times at index 100 without sorting the rest. A few slow
  // exchanges on a busy machine barely move this value, unlike a mean or a maximum.
  std::nth_element(took.begin(), took.begin() + 100, took.end());
  const double median = took[100];
  RecordProperty("median_exchange_ms", std::to_string(median));
  std::printf("median exchange: %.2f ms\n", median);
  EXPECT_LT(median, 100.0);
}

}  // namespace
