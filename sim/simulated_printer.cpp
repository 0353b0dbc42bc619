#include "simulated_printer.h"

#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <umockdev.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>

#include "answer_faults.h"
#include "emulated_bus.h"
#include "scheduler.h"

namespace printer_sim {

namespace {

// What a kernel with usbfs offers; libusb then sends each of our transfers as one URB.
constexpr std::uint32_t kCapabilities = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION |
                                        USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                                        USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
constexpr unsigned char kEndpointIn = 0x81;
constexpr unsigned char kEndpointOut = 0x01;
constexpr char kKernelDriver[] = "usblp";
// A restart waits for its answer to be read, but not longer than this.
constexpr std::chrono::milliseconds kResetAnswerGrace{300};
constexpr char kGenerationKey[] = "printer-sim-generation";
constexpr char kIdleReapsKey[] = "printer-sim-idle-reaps";
// libusb waits for a transfer by polling the node, which the emulation always reports ready, and
// reaping until something is done: each waiting program would keep a core busy, and so would the
// simulator answering it. From its second empty reap in a row (since it last submitted or reaped
// a URB) a program waits in the reap until one of its transfers is done, 0.25 ms at first, twice
// as long with each further empty reap, 10 ms at most: a short time-out still ends about on time,
// a long wait costs little.
constexpr std::chrono::microseconds kFirstReapPause{250};
constexpr std::chrono::microseconds kLongestReapPause{10000};

std::chrono::microseconds ReapPause(std::uintptr_t emptyReapsBefore) {
  auto pause = kFirstReapPause;
  for (std::uintptr_t i = 1; i < emptyReapsBefore && pause < kLongestReapPause; ++i) pause *= 2;
  return std::min(pause, kLongestReapPause);
}

// Device descriptor, then the configuration: one interface, class 7 (printer, bidirectional),
// bulk IN 0x81 and bulk OUT 0x01 with 64-byte packets, full speed.
Bytes Descriptors(std::uint16_t productId) {
  const auto low = [](std::uint16_t word) { return static_cast<std::uint8_t>(word & 0xFF); };
  const auto high = [](std::uint16_t word) { return static_cast<std::uint8_t>(word >> 8); };
  // clang-format off
  return {
      0x12, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x40,  // device: USB 2.0, 64-byte endpoint 0
      low(kVendorId), high(kVendorId), low(productId), high(productId),
      0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
      0x09, 0x02, 0x20, 0x00, 0x01, 0x01, 0x00, 0x80, 0xfa,  // configuration, 32 bytes, 500 mA
      0x09, 0x04, 0x00, 0x00, 0x02, 0x07, 0x01, 0x02, 0x00,  // interface 0, printer class
      0x07, 0x05, 0x81, 0x02, 0x40, 0x00, 0x00,              // bulk IN
      0x07, 0x05, 0x01, 0x02, 0x40, 0x00, 0x00,              // bulk OUT
  };
  // clang-format on
}

std::string HexByte(std::uint8_t byte) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", byte);
  return text;
}

}  // namespace

std::string FormatWireRecord(std::uint16_t productId, const WireRecord& record) {
  char head[16];
  std::snprintf(head, sizeof head, "%04x %c", productId, record.request ? '>' : '<');
  std::string line = head;
  for (std::uint8_t byte : record.bytes) line += " " + HexByte(byte);
  return line;
}

void WriteWireRecord(int fd, std::uint16_t productId, const WireRecord& record) {
  const std::string line = FormatWireRecord(productId, record) + '\n';
  for (std::size_t done = 0; done < line.size();) {
    const ssize_t written = write(fd, line.data() + done, line.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    done += static_cast<std::size_t>(written);
  }
}

struct Simulator::Impl {
  UMockdevTestbed* testbed = nullptr;
  // Serialises every change of the testbed (plug, unplug) and the printer state that goes with it.
  std::mutex testbedMutex;
  std::unique_ptr<EmulatedBus> bus;
  mutable std::mutex printersMutex;
  std::deque<std::unique_ptr<Printer>> printers;

  std::string directory;

  std::mutex wireFileMutex;
  int wireFile = -1;

  std::mutex schedulerMutex;
  std::unique_ptr<Scheduler> scheduler;

  void At(Clock::time_point when, std::function<void()> task) {
    std::lock_guard lock(schedulerMutex);
    if (scheduler) scheduler->At(when, std::move(task));
  }

  void StopScheduler() {
    std::unique_ptr<Scheduler> stopping;
    {
      std::lock_guard lock(schedulerMutex);
      stopping = std::move(scheduler);
    }
  }

  void LogWire(std::uint16_t productId, const WireRecord& record) {
    std::lock_guard lock(wireFileMutex);
    if (wireFile >= 0) WriteWireRecord(wireFile, productId, record);
  }
};

namespace detail {

class Device {
 public:
  Device(Simulator::Impl& sim, std::size_t index, std::uint16_t productId, PrinterSettings settings)
      : sim_(sim), index_(index), productId_(productId), engine_(std::move(settings)) {
    const unsigned port = static_cast<unsigned>(index + 1);
    const unsigned devnum = static_cast<unsigned>(index + 2);  // 1 is the root hub
    char text[128];
    std::snprintf(text, sizeof text, "1-%u", port);
    portPath_ = text;
    bus_.name = portPath_;
    bus_.devpath = "/devices/pci0000:00/usb1/" + portPath_;
    std::snprintf(text, sizeof text, "/dev/bus/usb/001/%03u", devnum);
    devnode_ = text;
    bus_.devnode = devnode_;
    std::snprintf(text, sizeof text, "%03u", devnum);
    const std::string devnumText = text;
    std::snprintf(text, sizeof text, "%x/%x/100", kVendorId, productId);
    bus_.properties = {{"SUBSYSTEM", "usb"}, {"DEVTYPE", "usb_device"}, {"DRIVER", "usb"},
                       {"BUSNUM", "001"},    {"DEVNUM", devnumText},    {"DEVNAME", devnode_},
                       {"PRODUCT", text}};
    bus_.attributes = {{"busnum", "1\n"},
                       {"devnum", std::to_string(devnum) + "\n"},
                       {"bConfigurationValue", "1\n"},
                       {"speed", "12\n"}};
    bus_.descriptors = Descriptors(productId);

    handler_ = umockdev_ioctl_base_new();
    g_signal_connect(handler_, "handle-ioctl", reinterpret_cast<GCallback>(&OnIoctl), this);
    g_signal_connect(handler_, "client-connected", reinterpret_cast<GCallback>(&OnConnected), this);
    GError* error = nullptr;
    std::lock_guard testbed(sim_.testbedMutex);
    // Before the device exists, so that an open racing the add already finds the handler.
    if (!umockdev_testbed_attach_ioctl(sim_.testbed, devnode_.c_str(), handler_, &error)) {
      const std::string message = error != nullptr ? error->message : "unknown error";
      g_clear_error(&error);
      g_object_unref(handler_);
      throw std::runtime_error("printer_sim: cannot emulate " + devnode_ + ": " + message);
    }
  }

  ~Device() {
    g_signal_handlers_disconnect_by_data(handler_, this);
    std::lock_guard lock(mutex_);  // an ioctl still being answered finishes first
    for (const Urb& urb : waiting_) Release(urb);
    for (const Urb& urb : finished_) Release(urb);
    for (const ParkedReap& reap : parked_) {
      g_object_unref(reap.place);
      g_object_unref(reap.client);
    }
    SetClaimedBy(nullptr);
    g_object_unref(handler_);
  }

  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  std::uint16_t productId() const { return productId_; }
  const std::string& portPath() const { return portPath_; }

  // Plugging and unplugging by hand: also ends a restart in progress.
  void Plug() {
    std::lock_guard testbed(sim_.testbedMutex);
    std::unique_lock lock(mutex_);
    ++token_;
    resetPending_ = false;
    if (attached_) return;
    if (restartIncomplete_) PowerCycle();
    AttachLocked(lock);
  }

  void Unplug() {
    std::lock_guard testbed(sim_.testbedMutex);
    std::unique_lock lock(mutex_);
    ++token_;
    resetPending_ = false;
    if (!attached_) return;
    DetachLocked(lock);
  }

  bool attached() const {
    std::lock_guard lock(mutex_);
    return attached_;
  }
  bool restarting() const {
    std::lock_guard lock(mutex_);
    return resetPending_ || restartIncomplete_;
  }

  PrinterSettings current() const {
    std::lock_guard lock(mutex_);
    return engine_.current();
  }
  PrinterSettings stored() const {
    std::lock_guard lock(mutex_);
    return engine_.stored();
  }
  void SetSettings(const PrinterSettings& settings) {
    std::lock_guard lock(mutex_);
    engine_.SetCurrent(settings);
    engine_.SetStored(settings);
  }
  void SetStoredSettings(const PrinterSettings& settings) {
    std::lock_guard lock(mutex_);
    engine_.SetStored(settings);
  }
  void SetSettingsAfterReset(std::optional<PrinterSettings> settings) {
    std::lock_guard lock(mutex_);
    afterReset_ = std::move(settings);
  }
  void AddFault(Fault fault) {
    std::lock_guard lock(mutex_);
    faults_.push_back(std::move(fault));
  }
  void ClearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
  }
  void SendUnasked(std::vector<Bytes> packets) {
    std::lock_guard lock(mutex_);
    Bytes sent;
    for (Bytes& packet : packets) {
      sent.insert(sent.end(), packet.begin(), packet.end());
      outgoing_.push_back(std::move(packet));
    }
    if (!sent.empty()) Log(false, std::move(sent));
  }
  void SetClaimRefused(bool refused) {
    std::lock_guard lock(mutex_);
    claimRefused_ = refused;
  }
  void SetKernelDriverBound(bool bound) {
    std::lock_guard lock(mutex_);
    kernelDriver_ = bound;
    driverBound_ = bound && claimedBy_ == nullptr;
  }
  void SetResetDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    resetDelay_ = delay;
  }
  std::vector<WireRecord> wireLog() const {
    std::lock_guard lock(mutex_);
    return wireLog_;
  }
  void ClearWireLog() {
    std::lock_guard lock(mutex_);
    wireLog_.clear();
  }
  std::size_t transfersInFlight() {
    std::lock_guard lock(mutex_);
    ForgetClosedFiles();
    return waiting_.size() + finished_.size();
  }

 private:
  // A URB keeps a reference to its data and to the open file it came from until it is handed
  // back, or until that file is closed.
  struct Urb {
    UMockdevIoctlData* data;
    UMockdevIoctlClient* client;
  };
  static void Release(const Urb& urb) {
    g_object_unref(urb.data);
    g_object_unref(urb.client);
  }

  struct Outcome {
    long result;
    int error;
    bool later;  // answered when the reap ends
  };

  static constexpr Outcome kDone{0, 0, false};
  static constexpr Outcome kLater{0, 0, true};
  static constexpr Outcome Failed(int error) { return {-1, error, false}; }

  // --- Bus presence: entered with the testbed lock and the printer lock held; the printer lock
  // is let go while the testbed changes. The printer answers from before it appears until it
  // starts to leave; attached() turns once programs see the change. ---

  void AttachLocked(std::unique_lock<std::mutex>& lock) {
    live_ = true;
    ++generation_;
    driverBound_ = kernelDriver_;
    SetClaimedBy(nullptr);
    assembler_.Clear();
    outgoing_.clear();
    lock.unlock();
    std::string error;
    const bool added = sim_.bus->Add(
        bus_, [this] { SetAttached(true); }, error);
    lock.lock();
    if (!added) {
      std::fprintf(stderr, "printer_sim: cannot plug in %s: %s\n", devnode_.c_str(), error.c_str());
      live_ = false;
    }
  }

  void DetachLocked(std::unique_lock<std::mutex>& lock) {
    live_ = false;
    SetClaimedBy(nullptr);
    assembler_.Clear();
    outgoing_.clear();
    // The kernel ends what is in flight; the programs reap it afterwards.
    for (Urb& urb : waiting_) {
      Finish(urb, -ENODEV, 0);
      finished_.push_back(urb);
    }
    waiting_.clear();
    ServeParked();
    lock.unlock();
    sim_.bus->Remove(bus_, [this] { SetAttached(false); });
    lock.lock();
  }

  void SetAttached(bool attached) {
    std::lock_guard lock(mutex_);
    attached_ = attached;
  }

  void PowerCycle() {
    if (afterReset_) {
      engine_.SetStored(*afterReset_);
    }
    engine_.PowerCycle();
    restartIncomplete_ = false;
  }

  // --- Restart and unplug on the scheduler thread. ---

  void ScheduleLeaveForReset(Clock::time_point when) {
    const std::uint64_t token = token_;
    sim_.At(when, [this, token] { LeaveForReset(token); });
  }

  void LeaveForReset(std::uint64_t token) {
    std::lock_guard testbed(sim_.testbedMutex);
    std::unique_lock lock(mutex_);
    if (token != token_ || !resetPending_ || !attached_) return;
    resetPending_ = false;
    restartIncomplete_ = true;
    const auto back = Clock::now() + resetDelay_;
    sim_.At(back, [this, token] { ReturnFromReset(token); });
    DetachLocked(lock);
  }

  void ReturnFromReset(std::uint64_t token) {
    std::lock_guard testbed(sim_.testbedMutex);
    std::unique_lock lock(mutex_);
    if (token != token_ || attached_) return;
    PowerCycle();
    AttachLocked(lock);
  }

  void PullCable(std::uint64_t token) {
    std::lock_guard testbed(sim_.testbedMutex);
    std::unique_lock lock(mutex_);
    if (token != token_ || !attached_) return;
    ++token_;
    resetPending_ = false;
    DetachLocked(lock);
  }

  // --- The protocol, on the ioctl thread with the printer lock held. ---

  void Log(bool request, Bytes bytes) {
    WireRecord record{request, std::move(bytes)};
    sim_.LogWire(productId_, record);
    wireLog_.push_back(std::move(record));
  }

  void HandleFrame(Bytes frame) {
    Log(true, frame);
    PrinterEngine after = engine_;
    Answer answer = after.Handle(frame);
    const std::optional<Fault> fault = TakeFault(faults_, answer.key);
    if (fault && fault->kind == FaultKind::UnplugMidExchange) {
      const std::uint64_t token = token_;
      sim_.At(Clock::now(), [this, token] { PullCable(token); });
      return;
    }
    engine_ = std::move(after);

    std::vector<Bytes> chunks = ShapeAnswer(std::move(answer.bytes), fault);

    Bytes sent;
    for (Bytes& chunk : chunks) {
      sent.insert(sent.end(), chunk.begin(), chunk.end());
      outgoing_.push_back(std::move(chunk));
    }
    if (!sent.empty()) Log(false, std::move(sent));

    if (answer.reset) {
      resetPending_ = true;
      ++token_;  // a leave still scheduled for an earlier restart is not for this one
      ScheduleLeaveForReset(outgoing_.empty() ? Clock::now() : Clock::now() + kResetAnswerGrace);
    }
  }

  // --- URBs. ---

  static void Finish(const Urb& urb, int status, int actualLength) {
    auto* header = reinterpret_cast<usbdevfs_urb*>(urb.data->data);
    header->status = status;
    header->actual_length = actualLength;
  }

  // Hands the printer's queued bytes to the waiting IN URBs of this client, one chunk at most
  // per URB; what does not fit stays for the next one.
  void Deliver(const UMockdevIoctlClient* client) {
    bool delivered = false;
    for (auto urb = waiting_.begin(); urb != waiting_.end() && !outgoing_.empty();) {
      if (urb->client != client) {
        ++urb;
        continue;
      }
      auto* header = reinterpret_cast<usbdevfs_urb*>(urb->data->data);
      Bytes& chunk = outgoing_.front();
      const std::size_t room = header->buffer_length > 0 ? std::size_t(header->buffer_length) : 0;
      const std::size_t count = std::min(room, chunk.size());
      if (count > 0) std::memcpy(header->buffer, chunk.data(), count);
      Finish(*urb, 0, static_cast<int>(count));
      chunk.erase(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(count));
      if (chunk.empty()) outgoing_.pop_front();
      finished_.push_back(*urb);
      urb = waiting_.erase(urb);
      delivered = true;
    }
    if (delivered && resetPending_ && outgoing_.empty()) ScheduleLeaveForReset(Clock::now());
  }

  Outcome SubmitUrb(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    // A program that submits is not waiting in a loop: its next empty reap answers at once.
    g_object_set_data(G_OBJECT(client), kIdleReapsKey, nullptr);
    UMockdevIoctlData* data = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
    if (data == nullptr) return Failed(EFAULT);
    auto* header = reinterpret_cast<usbdevfs_urb*>(data->data);
    if (header->buffer_length < 0) {
      g_object_unref(data);
      return Failed(EINVAL);
    }
    if (header->buffer_length > 0) {
      UMockdevIoctlData* buffer = umockdev_ioctl_data_resolve(
          data, offsetof(usbdevfs_urb, buffer), std::size_t(header->buffer_length), nullptr);
      if (buffer == nullptr) {
        g_object_unref(data);
        return Failed(EFAULT);
      }
      g_object_unref(buffer);  // the URB's data keeps it
    }
    Urb urb{data, static_cast<UMockdevIoctlClient*>(g_object_ref(client))};

    if (header->type == USBDEVFS_URB_TYPE_CONTROL) {
      // No control requests beyond enumeration: the printer stalls them.
      Finish(urb, -EPIPE, 0);
      finished_.push_back(urb);
      return kDone;
    }
    if (header->type != USBDEVFS_URB_TYPE_BULK ||
        (header->endpoint != kEndpointIn && header->endpoint != kEndpointOut)) {
      Release(urb);
      return Failed(ENOENT);
    }
    if (header->endpoint == kEndpointIn) {
      waiting_.push_back(urb);
      // Bytes the printer already holds go out at once, as from a device whose buffer is full;
      // they do not wait for the program's next reap, which may come after its time-out.
      Deliver(client);
      return kDone;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(header->buffer);
    const std::size_t length = std::size_t(header->buffer_length);
    Finish(urb, 0, header->buffer_length);
    finished_.push_back(urb);
    for (Bytes& frame : assembler_.Feed(std::span(bytes, length))) HandleFrame(std::move(frame));
    return kDone;
  }

  // The first finished URB of this client, after handing it what the printer has to send.
  std::deque<Urb>::iterator FinishedUrb(const UMockdevIoctlClient* client, bool live) {
    if (live) Deliver(client);
    return std::find_if(finished_.begin(), finished_.end(),
                        [&](const Urb& candidate) { return candidate.client == client; });
  }

  // Writes the URB's address where the program's reap wants it: place, resolved from its arg.
  Outcome HandBack(UMockdevIoctlClient* client, UMockdevIoctlData* place,
                   const std::deque<Urb>::iterator& urb) {
    umockdev_ioctl_data_set_ptr(place, 0, urb->data);
    Release(*urb);
    finished_.erase(urb);
    g_object_set_data(G_OBJECT(client), kIdleReapsKey, nullptr);
    return kDone;
  }

  Outcome ReapUrb(UMockdevIoctlClient* client, UMockdevIoctlData* arg, bool live) {
    const auto urb = FinishedUrb(client, live);
    const auto idle =
        reinterpret_cast<std::uintptr_t>(g_object_get_data(G_OBJECT(client), kIdleReapsKey));
    if (urb == finished_.end()) {
      if (!live) return Failed(ENODEV);
      g_object_set_data(G_OBJECT(client), kIdleReapsKey, reinterpret_cast<gpointer>(idle + 1));
      // The first empty reap answers at once: libusb reaps until empty after every success.
      if (idle == 0) return Failed(EAGAIN);
    }
    // Resolved now, while the program waits for the answer: later it may be stopped.
    UMockdevIoctlData* place = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), nullptr);
    if (place == nullptr) return Failed(EFAULT);
    if (urb != finished_.end()) {
      const Outcome done = HandBack(client, place, urb);
      g_object_unref(place);
      return done;
    }
    const auto until = Clock::now() + ReapPause(idle);
    parked_.push_back({static_cast<UMockdevIoctlClient*>(g_object_ref(client)), place, until});
    sim_.At(until, [this] {
      std::lock_guard lock(mutex_);
      ServeParked();
    });
    return kLater;
  }

  // Answers the reaps that wait: with a finished URB where there is one, EAGAIN once their time
  // is up, ENODEV once the printer is gone. Those of closed files go unanswered.
  void ServeParked() {
    const auto now = Clock::now();
    for (auto reap = parked_.begin(); reap != parked_.end();) {
      if (umockdev_ioctl_client_get_connected(reap->client)) {
        const bool live = LiveFor(reap->client);
        const auto urb = FinishedUrb(reap->client, live);
        Outcome outcome = Failed(EAGAIN);
        if (urb != finished_.end()) {
          outcome = HandBack(reap->client, reap->place, urb);
        } else if (!live) {
          outcome = Failed(ENODEV);
        } else if (now < reap->until) {
          ++reap;
          continue;
        }
        umockdev_ioctl_client_complete(reap->client, outcome.result, outcome.error);
      }
      g_object_unref(reap->place);
      g_object_unref(reap->client);
      reap = parked_.erase(reap);
    }
  }

  Outcome DiscardUrb(const UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    gulong address = 0;
    std::memcpy(&address, arg->data, std::min(sizeof address, std::size_t(arg->data_len)));
    const auto urb = std::find_if(waiting_.begin(), waiting_.end(), [&](const Urb& candidate) {
      return candidate.client == client && candidate.data->client_addr == address;
    });
    if (urb == waiting_.end()) return Failed(EINVAL);  // already done: libusb reaps it
    Finish(*urb, -ENOENT, 0);
    finished_.push_back(*urb);
    waiting_.erase(urb);
    return kDone;
  }

  void SetClaimedBy(UMockdevIoctlClient* client) {
    if (client != nullptr) g_object_ref(client);
    if (claimedBy_ != nullptr) g_object_unref(claimedBy_);
    claimedBy_ = client;
  }

  Outcome ClaimInterface(UMockdevIoctlClient* client, unsigned interface) {
    if (interface != 0) return Failed(EINVAL);
    if (claimRefused_ || driverBound_ || (claimedBy_ != nullptr && claimedBy_ != client)) {
      return Failed(EBUSY);
    }
    if (claimedBy_ != client) {
      // A new session: nothing left over from an earlier one is sent.
      assembler_.Clear();
      outgoing_.clear();
    }
    SetClaimedBy(client);
    return kDone;
  }

  template <typename T>
  T* Resolve(UMockdevIoctlData* arg) {
    UMockdevIoctlData* data = umockdev_ioctl_data_resolve(arg, 0, sizeof(T), nullptr);
    if (data == nullptr) return nullptr;
    T* value = reinterpret_cast<T*>(data->data);
    g_object_unref(data);  // the argument keeps it until the ioctl completes
    return value;
  }

  std::optional<Outcome> Ioctl(UMockdevIoctlClient* client, gulong request,
                               UMockdevIoctlData* arg) {
    const bool live = LiveFor(client);
    ForgetClosedFiles();
    switch (request) {
      case USBDEVFS_REAPURB:
      case USBDEVFS_REAPURBNDELAY:
        return ReapUrb(client, arg, live);
      case USBDEVFS_DISCARDURB:
        return DiscardUrb(client, arg);
      default:
        break;
    }
    if (!live) return Failed(ENODEV);

    switch (request) {
      case USBDEVFS_GET_CAPABILITIES: {
        auto* capabilities = Resolve<std::uint32_t>(arg);
        if (capabilities == nullptr) return Failed(EFAULT);
        *capabilities = kCapabilities;
        return kDone;
      }
      case USBDEVFS_SUBMITURB:
        return SubmitUrb(client, arg);
      case USBDEVFS_CLAIMINTERFACE: {
        const auto* interface = Resolve<unsigned>(arg);
        if (interface == nullptr) return Failed(EFAULT);
        return ClaimInterface(client, *interface);
      }
      case USBDEVFS_RELEASEINTERFACE: {
        const auto* interface = Resolve<unsigned>(arg);
        if (interface == nullptr) return Failed(EFAULT);
        if (*interface != 0 || claimedBy_ != client) return Failed(EINVAL);
        SetClaimedBy(nullptr);
        return kDone;
      }
      case USBDEVFS_GETDRIVER: {
        auto* driver = Resolve<usbdevfs_getdriver>(arg);
        if (driver == nullptr) return Failed(EFAULT);
        if (driver->interface != 0) return Failed(EINVAL);
        const char* name = driverBound_ ? kKernelDriver : claimedBy_ != nullptr ? "usbfs" : nullptr;
        if (name == nullptr) return Failed(ENODATA);
        std::snprintf(driver->driver, sizeof driver->driver, "%s", name);
        return kDone;
      }
      case USBDEVFS_DISCONNECT_CLAIM: {
        auto* claim = Resolve<usbdevfs_disconnect_claim>(arg);
        if (claim == nullptr) return Failed(EFAULT);
        if (claim->interface != 0) return Failed(EINVAL);
        if (claimRefused_) return Failed(EBUSY);
        driverBound_ = false;
        return ClaimInterface(client, claim->interface);
      }
      case USBDEVFS_IOCTL: {
        auto* command = Resolve<usbdevfs_ioctl>(arg);
        if (command == nullptr) return Failed(EFAULT);
        if (command->ifno != 0) return Failed(EINVAL);
        if (command->ioctl_code == static_cast<int>(USBDEVFS_DISCONNECT)) {
          if (!driverBound_) return Failed(ENODATA);
          driverBound_ = false;
          return kDone;
        }
        if (command->ioctl_code == static_cast<int>(USBDEVFS_CONNECT)) {
          if (driverBound_) return Failed(EBUSY);
          driverBound_ = kernelDriver_ && claimedBy_ == nullptr;
          return Outcome{driverBound_ ? 1 : 0, 0, false};
        }
        return Failed(ENOTTY);
      }
      case USBDEVFS_CONNECTINFO: {
        auto* info = Resolve<usbdevfs_connectinfo>(arg);
        if (info == nullptr) return Failed(EFAULT);
        info->devnum = static_cast<unsigned>(index_ + 2);
        info->slow = 0;
        return kDone;
      }
      case USBDEVFS_SETCONFIGURATION:
      case USBDEVFS_SETINTERFACE:
      case USBDEVFS_CLEAR_HALT:
      case USBDEVFS_RESET:
      case USBDEVFS_RESETEP:
        return kDone;
      default:
        return std::nullopt;  // umockdev reports it as unsupported
    }
  }

  // Whether requests on this open file reach the printer: it is on the bus, and the file was
  // opened since it was last plugged in.
  bool LiveFor(UMockdevIoctlClient* client) const {
    const auto generation =
        reinterpret_cast<std::uintptr_t>(g_object_get_data(G_OBJECT(client), kGenerationKey));
    return live_ && generation == generation_;
  }

  // The kernel drops the URBs of a file that is closed; so does the printer, when it next looks.
  void ForgetClosedFiles() {
    const auto closed = [](const Urb& urb) {
      if (umockdev_ioctl_client_get_connected(urb.client)) return false;
      Release(urb);
      return true;
    };
    std::erase_if(waiting_, closed);
    std::erase_if(finished_, closed);
    if (claimedBy_ != nullptr && !umockdev_ioctl_client_get_connected(claimedBy_)) {
      SetClaimedBy(nullptr);
    }
  }

  static gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    auto* device = static_cast<Device*>(self);
    std::optional<Outcome> outcome;
    {
      std::lock_guard lock(device->mutex_);
      outcome = device->Ioctl(client, umockdev_ioctl_client_get_request(client),
                              umockdev_ioctl_client_get_arg(client));
      device->ServeParked();  // this request may have finished what another one waits for
    }
    if (!outcome) return FALSE;
    if (!outcome->later) umockdev_ioctl_client_complete(client, outcome->result, outcome->error);
    return TRUE;
  }

  static void OnConnected(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    auto* device = static_cast<Device*>(self);
    {
      std::lock_guard lock(device->mutex_);
      g_object_set_data(G_OBJECT(client), kGenerationKey,
                        reinterpret_cast<gpointer>(std::uintptr_t{device->generation_}));
    }
  }

  Simulator::Impl& sim_;
  const std::size_t index_;
  const std::uint16_t productId_;
  std::string devnode_;
  std::string portPath_;
  BusDevice bus_;
  UMockdevIoctlBase* handler_ = nullptr;

  mutable std::mutex mutex_;
  PrinterEngine engine_;
  std::optional<PrinterSettings> afterReset_;
  FrameAssembler assembler_;
  std::deque<Bytes> outgoing_;  // answers not yet read, as chunks
  std::vector<Fault> faults_;
  std::vector<WireRecord> wireLog_;
  std::deque<Urb> waiting_;   // IN URBs waiting for bytes
  std::deque<Urb> finished_;  // URBs ready to be reaped
  struct ParkedReap {
    UMockdevIoctlClient* client;  // holds a reference
    UMockdevIoctlData* place;     // where the URB's address goes; holds a reference
    Clock::time_point until;
  };
  std::deque<ParkedReap> parked_;             // reaps that wait for a URB to finish
  UMockdevIoctlClient* claimedBy_ = nullptr;  // holds a reference

  bool attached_ = false;          // as programs see the bus
  bool live_ = false;              // answers requests
  std::uintptr_t generation_ = 0;  // one per plug-in: files opened before it are dead
  std::uint64_t token_ = 0;        // changes cancel restarts and unplugs still scheduled
  bool resetPending_ = false;      // restart once the answer to "power_reset" is read
  bool restartIncomplete_ = false;
  bool claimRefused_ = false;
  bool kernelDriver_ = false;
  bool driverBound_ = false;
  std::chrono::milliseconds resetDelay_ = kDefaultResetDelay;
};

}  // namespace detail

Printer::Printer(std::unique_ptr<detail::Device> device) : device_(std::move(device)) {}
Printer::~Printer() = default;

std::uint16_t Printer::productId() const {
  return device_->productId();
}
std::string Printer::portPath() const {
  return device_->portPath();
}
bool Printer::attached() const {
  return device_->attached();
}
bool Printer::restarting() const {
  return device_->restarting();
}
void Printer::Plug() {
  device_->Plug();
}
void Printer::Unplug() {
  device_->Unplug();
}
PrinterSettings Printer::current() const {
  return device_->current();
}
PrinterSettings Printer::stored() const {
  return device_->stored();
}
void Printer::SetSettings(const PrinterSettings& settings) {
  device_->SetSettings(settings);
}
void Printer::SetStoredSettings(const PrinterSettings& settings) {
  device_->SetStoredSettings(settings);
}
void Printer::SetSettingsAfterReset(std::optional<PrinterSettings> settings) {
  device_->SetSettingsAfterReset(std::move(settings));
}
void Printer::AddFault(Fault fault) {
  device_->AddFault(std::move(fault));
}
void Printer::SendUnasked(std::vector<std::vector<std::uint8_t>> packets) {
  device_->SendUnasked(std::move(packets));
}
void Printer::ClearFaults() {
  device_->ClearFaults();
}
void Printer::SetClaimRefused(bool refused) {
  device_->SetClaimRefused(refused);
}
void Printer::SetKernelDriverBound(bool bound) {
  device_->SetKernelDriverBound(bound);
}
void Printer::SetResetDelay(std::chrono::milliseconds delay) {
  device_->SetResetDelay(delay);
}
std::vector<WireRecord> Printer::wireLog() const {
  return device_->wireLog();
}
std::vector<std::vector<std::uint8_t>> Printer::requests() const {
  std::vector<std::vector<std::uint8_t>> frames;
  for (WireRecord& record : device_->wireLog()) {
    if (record.request) frames.push_back(std::move(record.bytes));
  }
  return frames;
}
void Printer::ClearWireLog() {
  device_->ClearWireLog();
}
std::size_t Printer::transfersInFlight() const {
  return device_->transfersInFlight();
}

Simulator::Simulator() : impl_(std::make_unique<Impl>()) {
  impl_->testbed = umockdev_testbed_new();
  // Only a testbed in place tells whether the preload library redirects this process.
  if (!umockdev_in_mock_environment()) {
    g_object_unref(impl_->testbed);
    throw std::runtime_error(
        "printer_sim::Simulator needs the umockdev preload library: run under umockdev-wrapper");
  }
  gchar* root = umockdev_testbed_get_root_dir(impl_->testbed);
  impl_->directory = root;
  g_free(root);
  impl_->bus = std::make_unique<EmulatedBus>(impl_->directory);
  impl_->scheduler = std::make_unique<Scheduler>();
}

Simulator::~Simulator() {
  impl_->StopScheduler();
  // The testbed goes first: once it is gone no ioctl reaches the printers.
  g_object_unref(impl_->testbed);
  impl_->printers.clear();
  if (impl_->wireFile >= 0) close(impl_->wireFile);
}

Printer& Simulator::AddPrinter(std::uint16_t productId, PrinterSettings settings, bool attached) {
  Printer* added = nullptr;
  {
    std::lock_guard lock(impl_->printersMutex);
    auto device = std::make_unique<detail::Device>(*impl_, impl_->printers.size(), productId,
                                                   std::move(settings));
    added = impl_->printers.emplace_back(std::make_unique<Printer>(std::move(device))).get();
  }
  if (attached) added->Plug();
  return *added;
}

const std::string& Simulator::directory() const {
  return impl_->directory;
}

std::vector<Printer*> Simulator::printers() const {
  std::lock_guard lock(impl_->printersMutex);
  std::vector<Printer*> all;
  for (const auto& printer : impl_->printers) all.push_back(printer.get());
  return all;
}

void Simulator::WriteWireLogTo(int fd) {
  std::lock_guard lock(impl_->wireFileMutex);
  if (impl_->wireFile >= 0) close(impl_->wireFile);
  impl_->wireFile = fd;
}

}  // namespace printer_sim
