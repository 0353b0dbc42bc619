// The Windows link and the settings workflows against printer-sim --wine. Each test runs under
// its own printer-sim, with the printers and faults that tests/windows/CMakeLists.txt gives it.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "config/wifi_settings.h"
#include "link/prn_channel.h"
#include "link/usb_prn.h"

namespace pwc {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::string InterfacePath(const char* productId, const char* instance) {
  return std::string("\\\\?\\usb#vid_0483&pid_") + productId + "#" + instance +
         "#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
}

// The values printer-sim starts with when given none.
WifiSettings SimulatorDefaults() {
  WifiSettings settings;
  settings.mode = 0;
  settings.ssid = "PrinterNet";
  settings.encryption = 3;
  settings.password = "secret123";
  settings.ipAddress = {192, 168, 1, 100};
  settings.netmask = {255, 255, 255, 0};
  settings.gateway = {192, 168, 1, 1};
  return settings;
}

bool WaitForProbe(UsbPrn& prn, bool found, milliseconds within) {
  const auto deadline = Clock::now() + within;
  while (prn.Probe() != found) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return true;
}

// printer-sim --wine P -- wine_link_test --gtest_filter=WineLink.ReadsTheSettings
TEST(WineLink, ReadsTheSettings) {
  UsbPrn prn;
  ASSERT_TRUE(prn.Open());
  EXPECT_EQ(prn.DevicePath(), InterfacePath("5740", "sim1"));
  EXPECT_STREQ(prn.DeviceNode(), "");
  // The presence test finds the printer also while it is open.
  EXPECT_TRUE(prn.Probe());
  PrnChannel channel{prn};
  const SettingsRead read = ReadSettings(channel);
  ASSERT_TRUE(read.result) << Reason(read.result);
  EXPECT_EQ(read.settings, SimulatorDefaults());
  prn.Close();
  prn.Close();
  EXPECT_FALSE(prn.IsOpen());
}

// printer-sim --wine P --reset-delay 300 -- …: the values are stored, the printer restarts and
// comes back with them.
TEST(WineLink, WritesSavesAndRestarts) {
  UsbPrn prn;
  ASSERT_TRUE(prn.Open());
  PrnChannel channel{prn};
  WifiSettings wanted = SimulatorDefaults();
  wanted.mode = kAccessPointMode;
  wanted.ssid = "Caf\xE9 Wine";  // Latin-1, as the printer keeps it
  wanted.encryption = 4;
  wanted.password = "another one";
  wanted.ipAddress = {10, 0, 0, 7};
  const auto start = Clock::now();
  const Result written = WriteSettings(channel, wanted, Restart::Yes);
  ASSERT_TRUE(written) << Reason(written);
  prn.Close();
  // It leaves the bus for its restart and comes back.
  ASSERT_TRUE(WaitForProbe(prn, false, milliseconds(2000)));
  ASSERT_TRUE(WaitForProbe(prn, true, milliseconds(3000)));
  EXPECT_GE(Clock::now() - start, milliseconds(300));

  ASSERT_TRUE(prn.Open());
  const SettingsRead read = ReadSettings(channel);
  ASSERT_TRUE(read.result) << Reason(read.result);
  EXPECT_EQ(read.settings, wanted);
}

// printer-sim --wine P --printer 574f --printer 5741 --printer 5741 --detached --printer 5740
// -- …: both ends of the product range, recorded last-first.
TEST(WineLink, LowestProductIdFirstAndOnlyAttachedOnes) {
  UsbPrn prn;
  ASSERT_TRUE(prn.Probe());
  EXPECT_EQ(prn.DevicePath(), InterfacePath("5740", "sim4"));
  const std::vector<PrinterInfo> printers = prn.ListPrinters();
  ASSERT_EQ(printers.size(), 3u);
  EXPECT_EQ(printers[0].productId, 0x5740);
  EXPECT_EQ(printers[0].devicePath, InterfacePath("5740", "sim4"));
  EXPECT_EQ(printers[1].productId, 0x5741);
  EXPECT_EQ(printers[1].devicePath, InterfacePath("5741", "sim2"));
  EXPECT_EQ(printers[2].productId, 0x574F);
  EXPECT_EQ(printers[2].devicePath, InterfacePath("574f", "sim1"));
  EXPECT_TRUE(printers[2].accessible);
  EXPECT_EQ(prn.AttachedPaths(),
            (std::vector<std::string>{printers[0].devicePath, printers[1].devicePath,
                                      printers[2].devicePath}));

  ASSERT_TRUE(prn.OpenPath(printers[2].devicePath));
  EXPECT_EQ(prn.DevicePath(), printers[2].devicePath);
  EXPECT_EQ(prn.OpenPath(printers[0].devicePath).failure, Failure::Busy);
  PrnChannel channel{prn};
  std::int32_t mode = -1;
  ASSERT_TRUE(GetConfigInt(channel, kKeyMode, mode));
  EXPECT_EQ(mode, 0);
  prn.Close();
  EXPECT_EQ(prn.OpenPath(InterfacePath("5741", "sim3")).failure, Failure::NoPrinter);
  // Only the very path a listing gives opens, though the system would find the printer by others.
  const std::string listed = printers[1].devicePath;
  for (const std::string& other :
       {InterfacePath("5745", "SIM1"), InterfacePath("5746", "sim1"), listed.substr(4),
        listed + "x", "\\\\?\\USB" + listed.substr(7)}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(prn.OpenPath(other).failure, Failure::NoPrinter);
    EXPECT_FALSE(prn.IsOpen());
  }
}

// printer-sim --wine P --always-fault no-answer -- …: every read gives up at the exchange's
// time-out, not at the driver's.
TEST(WineLink, SilentPrinterFailsAtTheTimeOut) {
  UsbPrn prn;
  ASSERT_TRUE(prn.Open());
  PrnChannel channel{prn};
  std::int32_t mode = -1;
  // The reference: how long a wait of the exchange's time-out takes on this machine now.
  HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(never, nullptr);
  const auto waitStart = Clock::now();
  WaitForSingleObject(never, 2000);
  const auto wait = Clock::now() - waitStart;
  CloseHandle(never);
  const auto start = Clock::now();
  const Result result = GetConfigInt(channel, kKeyMode, mode);
  const auto took = Clock::now() - start;
  EXPECT_EQ(result.failure, Failure::NoAnswer) << Reason(result);
  EXPECT_GE(took, milliseconds(2000));
  EXPECT_LT(took - wait, milliseconds(500));
}

// printer-sim --wine P --fault unplug@WIFI_CONFIG_SSID -- …
TEST(WineLink, UnplugDuringAnExchangeIsGone) {
  UsbPrn prn;
  ASSERT_TRUE(prn.Open());
  PrnChannel channel{prn};
  const SettingsRead read = ReadSettings(channel);
  EXPECT_EQ(read.keysRead, 1u);
  EXPECT_EQ(read.result.failure, Failure::Gone) << Reason(read.result);
  prn.Close();
  EXPECT_FALSE(prn.Probe());
  EXPECT_EQ(prn.Open().failure, Failure::NoPrinter);
}

// Bytes waiting on the printer's terminal for whoever reads it next, as a second handle sees them.
std::uint32_t BytesWaiting(const std::string& path) {
  HANDLE look = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (look == INVALID_HANDLE_VALUE) return 0;
  COMSTAT status{};
  DWORD errors = 0;
  const bool asked = ClearCommError(look, &errors, &status) != FALSE;
  CloseHandle(look);
  return asked ? status.cbInQue : 0;
}

// Waits up to 3 s for count bytes to be waiting, as the printer sends bytes unasked only once
// the answer before them was read.
bool BytesArrive(const std::string& path, std::uint32_t count) {
  const auto deadline = Clock::now() + milliseconds(3000);
  while (BytesWaiting(path) < count && Clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(5));
  }
  return BytesWaiting(path) == count;
}

// printer-sim --wine P --fault extra-byte@WIFI_CONFIG_MODE --fault unasked=00@WIFI_CONFIG_MODE
// --fault chunked=1,2,3@WIFI_CONFIG_SSID -- …: the byte too many fails its exchange; a byte
// that comes after an answer, in a read of its own, waits for the next exchange and is not taken
// for the start of its answer; an answer in pieces is put together.
TEST(WineLink, StaleBytesAreDroppedAndChunksJoined) {
  UsbPrn prn;
  ASSERT_TRUE(prn.Open());
  PrnChannel channel{prn};
  std::int32_t mode = -1;
  EXPECT_EQ(GetConfigInt(channel, kKeyMode, mode).failure, Failure::Malformed);
  ASSERT_TRUE(GetConfigInt(channel, kKeyMode, mode));
  EXPECT_EQ(mode, 0);
  ASSERT_TRUE(BytesArrive(prn.DevicePath(), 1));
  const SettingsRead read = ReadSettings(channel);
  ASSERT_TRUE(read.result) << Reason(read.result);
  EXPECT_EQ(read.settings, SimulatorDefaults());
}

// printer-sim --wine P --fault unasked=00@WIFI_CONFIG_MODE -- …: within one read or save, a byte
// that came unasked after an answer is found before the next request, which fails for it.
TEST(WineLink, AByteUnaskedWithinASequenceFailsTheNextExchange) {
  UsbPrn prn;
  ASSERT_TRUE(prn.Open());
  PrnChannel channel{prn};
  const PrnChannel::Sequence sequence(channel);
  std::int32_t mode = -1;
  ASSERT_TRUE(GetConfigInt(channel, kKeyMode, mode));
  ASSERT_TRUE(BytesArrive(prn.DevicePath(), 1));
  const Result next = GetConfigInt(channel, kKeyMode, mode);
  EXPECT_EQ(next.failure, Failure::Unasked) << Reason(next);
  EXPECT_EQ(BytesWaiting(prn.DevicePath()), 0u);
}

}  // namespace
}  // namespace pwc
