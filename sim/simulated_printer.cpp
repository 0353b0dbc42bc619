/*
 * Simulates USB printers that programs reach through umockdev testbeds, from plugging in through
 * answering requests to restarting. Bytes a program sends pass from the usbdevfs device to the
 * frame assembler, then to HandleFrame, which logs each frame, has it answered and queues the
 * reply chunks for reading. Plugging, unplugging and restarts take testbedMutex first and the
 * printer's mutex_ second. Work that follows from a frame but needs testbedMutex is therefore put
 * on the scheduler. Each such task carries the value token_ had when it was planned and does
 * nothing once token_ has moved on.
 */
#include "simulated_printer.h"

#include <umockdev.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "answer_faults.h"
#include "usbdevfs_device.h"

namespace printer_sim {

namespace {

// Testbeds whose threads answer the printers' ioctls.
constexpr unsigned kWorkers = 16;

// Device descriptor, then the configuration: one interface, class 7 (printer, bidirectional),
// bulk IN 0x81 and bulk OUT 0x01 with 64-byte packets, full speed.
Bytes Descriptors(std::uint16_t productId) {
  // USB descriptors store words low byte first: 0x1234 goes out as 0x34, 0x12.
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
  // Two hex digits and the terminating NUL.
  char text[3];
  std::snprintf(text, sizeof text, "%02X", byte);
  return text;
}

// Where the preload library looks for the ioctl socket of devnode in the testbed at directory.
std::string IoctlSocket(const std::string& directory, const std::string& devnode) {
  // The leading slash of devnode is the separator: "/tmp/t" and "/dev/bus/usb/001/002" give
  // "/tmp/t/ioctl/dev/bus/usb/001/002".
  return directory + "/ioctl" + devnode;
}

// The ioctl socket of devnode that a worker testbed serves, made visible in the testbed that
// programs see.
void LinkIoctlSocket(const std::string& worker, const std::string& seen,
                     const std::string& devnode) {
  const std::string link = IoctlSocket(seen, devnode);
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(link).parent_path(), error);
  // create_symlink fails on an existing path, so an old link has to go first. Each call overwrites
  // error, so only the outcome of the last one decides whether this throws.
  std::filesystem::remove(link, error);
  std::filesystem::create_symlink(IoctlSocket(worker, devnode), link, error);
  if (error) throw std::runtime_error("printer_sim: cannot link " + link + ": " + error.message());
}

}  // namespace

// Product 0x0a1b with the request bytes 1B 40 becomes "0a1b > 1B 40"; an answer has '<' in place
// of '>'. There is no newline at the end.
std::string FormatWireRecord(std::uint16_t productId, const WireRecord& record) {
  char head[16];
  std::snprintf(head, sizeof head, "%04x %c", productId, record.request ? '>' : '<');
  std::string line = head;
  for (std::uint8_t byte : record.bytes) line += " " + HexByte(byte);
  return line;
}

// Builds the whole line, time included, before the first write. The caller serialises calls, since
// one line may take several writes.
void WriteWireRecord(int fd, std::uint16_t productId, const WireRecord& record,
                     std::optional<Clock::time_point> since) {
  std::string line = FormatWireRecord(productId, record) + '\n';
  if (since) {
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - *since).count();
    char time[32];
    // Six padded digits keep the fraction right: 1000042 microseconds print as "1.000042".
    std::snprintf(time, sizeof time, "%lld.%06lld ", static_cast<long long>(micros / 1000000),
                  static_cast<long long>(micros % 1000000));
    line.insert(0, time);
  }
  // write may take only part of the line, so done advances by what was accepted. An interrupted
  // call is repeated; any other failure ends the line where it stands.
  for (std::size_t done = 0; done < line.size();) {
    const ssize_t written = write(fd, line.data() + done, line.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    done += static_cast<std::size_t>(written);
  }
}

// State shared by the printers and the simulator. The mutexes here other than testbedMutex are
// held only briefly, and At and LogWire may be called with a printer's mutex_ held.
struct Simulator::Impl {
  UMockdevTestbed* testbed = nullptr;
  // Testbeds that only answer ioctls, each on a worker thread of its own, so that printers answer
  // side by side; a printer's node in the testbed above links to its socket in one of them.
  std::vector<UMockdevTestbed*> workers;
  // Root directory of each worker, at the same index as in workers.
  std::vector<std::string> workerDirectories;
  // Serialises every change of the testbed (plug, unplug) and the printer state that goes with it.
  std::mutex testbedMutex;
  std::unique_ptr<EmulatedBus> bus;
  mutable std::mutex printersMutex;
  // Entries are only appended until the simulator is destroyed, so a Printer pointer stays valid
  // and an index is never reused.
  std::deque<std::unique_ptr<Printer>> printers;

  std::string directory;

  std::mutex wireFileMutex;
  // Owned here; -1 means that no wire log is written.
  int wireFile = -1;
  std::optional<Clock::time_point> wireStart;  // the lines' times count from here

  std::mutex schedulerMutex;
  // Null once stopped, after which At drops its task.
  std::unique_ptr<Scheduler> scheduler;

  void At(Clock::time_point when, std::function<void()> task) {
    std::lock_guard lock(schedulerMutex);
    if (scheduler) scheduler->At(when, std::move(task));
  }

  void StopScheduler() {
    // Declared outside the locked block so that the scheduler is destroyed after schedulerMutex is
    // released. Its destructor waits for a running task, and that task may itself call At;
    // destroying it under the lock would deadlock.
    std::unique_ptr<Scheduler> stopping;
    {
      std::lock_guard lock(schedulerMutex);
      stopping = std::move(scheduler);
    }
  }

  // The files open on the printers, by the process id of their program as program-shim.so tells
  // it; each holds a reference to its file until the file is closed.
  std::mutex programsMutex;
  std::vector<std::pair<long, UMockdevIoctlClient*>> programFiles;

  // Drops the reference along with the entry. The caller holds programsMutex.
  void ForgetClosedFiles() {
    std::erase_if(programFiles, [](const std::pair<long, UMockdevIoctlClient*>& file) {
      if (umockdev_ioctl_client_get_connected(file.second)) return false;
      g_object_unref(file.second);
      return true;
    });
  }

  void Opened(UMockdevIoctlClient* client, long program) {
    std::lock_guard lock(programsMutex);
    ForgetClosedFiles();
    programFiles.emplace_back(program, static_cast<UMockdevIoctlClient*>(g_object_ref(client)));
  }

  // Tells whether the program that has client open also has another file open on any printer. With
  // files (100, A), (100, B) and (200, C), A gives true and C false; an unrecorded client gives
  // false.
  bool SharesProgram(const UMockdevIoctlClient* client) {
    std::lock_guard lock(programsMutex);
    ForgetClosedFiles();
    const auto own = std::find_if(programFiles.begin(), programFiles.end(),
                                  [client](const auto& file) { return file.second == client; });
    if (own == programFiles.end()) return false;
    return std::any_of(programFiles.begin(), programFiles.end(), [&](const auto& file) {
      return file.first == own->first && file.second != client;
    });
  }

  void LogWire(std::uint16_t productId, const WireRecord& record) {
    std::lock_guard lock(wireFileMutex);
    if (wireFile >= 0) WriteWireRecord(wireFile, productId, record, wireStart);
  }
};

// Index 0 becomes port "1-1" with device number 2 and node /dev/bus/usb/001/002. The device is
// only described and made ready to answer here; it appears on the bus with Plug.
Printer::Printer(Simulator::Impl& sim, std::size_t index, std::uint16_t productId,
                 PrinterSettings settings)
    : sim_(sim), productId_(productId), engine_(std::move(settings)) {
  const unsigned port = static_cast<unsigned>(index + 1);
  const unsigned devnum = static_cast<unsigned>(index + 2);  // 1 is the root hub
  char text[128];
  std::snprintf(text, sizeof text, "1-%u", port);
  bus_.name = text;
  bus_.devpath = "/devices/pci0000:00/usb1/" + bus_.name;
  std::snprintf(text, sizeof text, "/dev/bus/usb/001/%03u", devnum);
  bus_.devnode = text;
  std::snprintf(text, sizeof text, "%03u", devnum);
  // Copied because text is overwritten by the next snprintf.
  const std::string devnumText = text;
  std::snprintf(text, sizeof text, "%x/%x/100", kVendorId, productId);
  bus_.properties = {{"SUBSYSTEM", "usb"}, {"DEVTYPE", "usb_device"}, {"DRIVER", "usb"},
                     {"BUSNUM", "001"},    {"DEVNUM", devnumText},    {"DEVNAME", bus_.devnode},
                     {"PRODUCT", text}};
  // Contents of sysfs files, hence the newlines. The number is unpadded here ("2") but padded in
  // DEVNUM ("002").
  bus_.attributes = {{"busnum", "1\n"},
                     {"devnum", std::to_string(devnum) + "\n"},
                     {"bConfigurationValue", "1\n"},
                     {"speed", "12\n"}};
  bus_.descriptors = Descriptors(productId);

  UsbdevfsDevice::Hooks hooks;
  // One transfer may complete no frame, one or several; the assembler keeps an unfinished rest for
  // the next.
  hooks.received = [this](std::span<const std::uint8_t> bytes) {
    for (Bytes& frame : assembler_.Feed(bytes)) HandleFrame(std::move(frame));
  };
  hooks.newSession = [this] { assembler_.Clear(); };
  // Plans the leave from this moment without changing token_, so the one planned in HandleFrame
  // stays valid too. Whichever runs first clears resetPending_, and the other then does nothing.
  hooks.drained = [this] {
    if (resetPending_) ScheduleLeaveForReset(Clock::now() + resetLinger_);
  };
  hooks.at = [this](Clock::time_point when, std::function<void()> task) {
    sim_.At(when, std::move(task));
  };
  hooks.opened = [this](UMockdevIoctlClient* client, long program) {
    sim_.Opened(client, program);
  };
  hooks.sharesProgram = [this](UMockdevIoctlClient* client) { return sim_.SharesProgram(client); };
  // The device shares this printer's mutex_, so one lock covers both its state and the printer's.
  usb_ = std::make_unique<UsbdevfsDevice>(mutex_, devnum, std::move(hooks));
  std::lock_guard testbed(sim_.testbedMutex);
  // Before the device exists, so that an open racing the add already finds the handler.
  const std::size_t worker = index % sim_.workers.size();
  // Printers are spread in turn: with 16 workers, indexes 0 and 16 share worker 0.
  usb_->AttachTo(sim_.workers[worker], bus_.devnode);
  LinkIoctlSocket(sim_.workerDirectories[worker], sim_.directory, bus_.devnode);
}

Printer::~Printer() = default;

// The new token cancels any leave or return still planned, even when the printer is already
// attached; a pending restart is then called off.
void Printer::Plug() {
  std::lock_guard testbed(sim_.testbedMutex);
  std::unique_lock lock(mutex_);
  ++token_;
  resetPending_ = false;
  if (attached_) return;
  // The printer was unplugged while away for a restart, so its planned return was cancelled and
  // the power cycle is made up here.
  if (restartIncomplete_) PowerCycle();
  AttachLocked(lock);
}

// Leaves restartIncomplete_ alone: unplugging during a restart puts the power cycle off until the
// next Plug.
void Printer::Unplug() {
  std::lock_guard testbed(sim_.testbedMutex);
  std::unique_lock lock(mutex_);
  ++token_;
  resetPending_ = false;
  if (!attached_) return;
  DetachLocked(lock);
}

bool Printer::attached() const {
  std::lock_guard lock(mutex_);
  return attached_;
}
// resetPending_ covers the time until the printer leaves the bus, restartIncomplete_ the time from
// then until its power cycle.
bool Printer::restarting() const {
  std::lock_guard lock(mutex_);
  return resetPending_ || restartIncomplete_;
}

PrinterSettings Printer::current() const {
  std::lock_guard lock(mutex_);
  return engine_.current();
}
PrinterSettings Printer::stored() const {
  std::lock_guard lock(mutex_);
  return engine_.stored();
}
void Printer::SetSettings(const PrinterSettings& settings) {
  std::lock_guard lock(mutex_);
  engine_.SetCurrent(settings);
  engine_.SetStored(settings);
}
void Printer::SetStoredSettings(const PrinterSettings& settings) {
  std::lock_guard lock(mutex_);
  engine_.SetStored(settings);
}
// The value is kept after use, so it applies to each later power cycle until replaced; nullopt
// turns it off.
void Printer::SetSettingsAfterReset(std::optional<PrinterSettings> settings) {
  std::lock_guard lock(mutex_);
  afterReset_ = std::move(settings);
}
void Printer::AddFault(Fault fault) {
  std::lock_guard lock(mutex_);
  faults_.push_back(std::move(fault));
}
void Printer::ClearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}
void Printer::SendUnasked(std::vector<std::vector<std::uint8_t>> packets) {
  std::lock_guard lock(mutex_);
  Queue(std::move(packets));
}
void Printer::SetClaimRefused(bool refused) {
  std::lock_guard lock(mutex_);
  usb_->SetClaimRefused(refused);
}
void Printer::SetKernelDriverBound(bool bound) {
  std::lock_guard lock(mutex_);
  usb_->SetKernelDriverBound(bound);
}
// Read when the printer leaves, so a change still affects a restart that is pending.
void Printer::SetResetDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  resetDelay_ = delay;
}
void Printer::SetResetLinger(std::chrono::milliseconds linger) {
  std::lock_guard lock(mutex_);
  resetLinger_ = linger;
}
// A reset request is still logged and answered; only the restart is left out.
void Printer::SetIgnoresReset(bool ignores) {
  std::lock_guard lock(mutex_);
  ignoresReset_ = ignores;
}
std::vector<WireRecord> Printer::wireLog() const {
  std::lock_guard lock(mutex_);
  return wireLog_;
}
// wireLog() returns a copy, so moving the bytes out leaves the log intact.
std::vector<std::vector<std::uint8_t>> Printer::requests() const {
  std::vector<std::vector<std::uint8_t>> frames;
  for (WireRecord& record : wireLog()) {
    if (record.request) frames.push_back(std::move(record.bytes));
  }
  return frames;
}
void Printer::ClearWireLog() {
  std::lock_guard lock(mutex_);
  wireLog_.clear();
}
std::size_t Printer::transfersInFlight() const {
  std::lock_guard lock(mutex_);
  return usb_->transfersInFlight();
}

// Called with testbedMutex and lock held, and returns with both held. lock is released around Add
// because the callback, SetAttached, takes mutex_ itself; testbedMutex keeps other plugs and
// unplugs out meanwhile.
void Printer::AttachLocked(std::unique_lock<std::mutex>& lock) {
  // Before Add, so that the device is connected by the time a program can find it.
  usb_->Connect();
  assembler_.Clear();
  lock.unlock();
  std::string error;
  const bool added = sim_.bus->Add(
      bus_, [this] { SetAttached(true); }, error);
  lock.lock();
  if (!added) {
    std::fprintf(stderr, "printer_sim: cannot plug in %s: %s\n", bus_.devnode.c_str(),
                 error.c_str());
    usb_->StopAnswering();
  }
}

// The same locking as AttachLocked, in the opposite order: the device is disconnected first and
// then taken off the bus.
void Printer::DetachLocked(std::unique_lock<std::mutex>& lock) {
  assembler_.Clear();
  usb_->Disconnect();
  lock.unlock();
  sim_.bus->Remove(bus_, [this] { SetAttached(false); });
  lock.lock();
}

void Printer::SetAttached(bool attached) {
  std::lock_guard lock(mutex_);
  attached_ = attached;
}

void Printer::PowerCycle() {
  if (afterReset_) {
    // Before the engine's power cycle, so that it already finds these settings stored.
    engine_.SetStored(*afterReset_);
  }
  engine_.PowerCycle();
  restartIncomplete_ = false;
}

void Printer::ScheduleLeaveForReset(Clock::time_point when) {
  const std::uint64_t token = token_;
  sim_.At(when, [this, token] { LeaveForReset(token); });
}

void Printer::LeaveForReset(std::uint64_t token) {
  std::lock_guard testbed(sim_.testbedMutex);
  std::unique_lock lock(mutex_);
  // Stale when the printer was plugged, unplugged or asked to reset again since, when an earlier
  // leave already ran, or when it is off the bus.
  if (token != token_ || !resetPending_ || !attached_) return;
  resetPending_ = false;
  restartIncomplete_ = true;
  const auto back = Clock::now() + resetDelay_;
  // Even with a zero delay the return cannot overtake the detach below, as it needs testbedMutex,
  // which is held until this method ends.
  sim_.At(back, [this, token] { ReturnFromReset(token); });
  DetachLocked(lock);
}

// Carries the token of its leave. If that was 5 and Unplug has made it 6, nothing happens and
// restartIncomplete_ stays set for the next Plug.
void Printer::ReturnFromReset(std::uint64_t token) {
  std::lock_guard testbed(sim_.testbedMutex);
  std::unique_lock lock(mutex_);
  if (token != token_ || attached_) return;
  PowerCycle();
  AttachLocked(lock);
}

void Printer::PullCable(std::uint64_t token) {
  std::lock_guard testbed(sim_.testbedMutex);
  std::unique_lock lock(mutex_);
  if (token != token_ || !attached_) return;
  // Cancels a leave that was planned for a restart, as an unplug by hand does.
  ++token_;
  resetPending_ = false;
  DetachLocked(lock);
}

void Printer::Log(bool request, Bytes bytes) {
  WireRecord record{request, std::move(bytes)};
  // Before the move below, which empties record.
  sim_.LogWire(productId_, record);
  wireLog_.push_back(std::move(record));
}

// Queues chunks for the IN endpoint and logs them as one answer.
void Printer::Queue(std::vector<Bytes> chunks) {
  Bytes sent;
  for (Bytes& chunk : chunks) {
    sent.insert(sent.end(), chunk.begin(), chunk.end());
    usb_->Queue(std::move(chunk));
  }
  if (!sent.empty()) Log(false, std::move(sent));
}

// Takes no lock itself and relies on the caller holding mutex_, which guards the engine, faults,
// log and token used here.
void Printer::HandleFrame(Bytes frame) {
  Log(true, frame);
  std::optional<Reply> reply = AnswerFrame(engine_, faults_, frame);
  // No reply means the cable is pulled. That needs testbedMutex, which must come before mutex_, so
  // it is left to the scheduler, due at once.
  if (!reply) {
    const std::uint64_t token = token_;
    sim_.At(Clock::now(), [this, token] { PullCable(token); });
    return;
  }
  Queue(std::move(reply->chunks));

  if (reply->reset && !ignoresReset_) {
    resetPending_ = true;
    ++token_;  // a leave still scheduled for an earlier restart is not for this one
    // While the answer is still being sent, the program gets kResetAnswerGrace to read it. This
    // bounds the wait if it never does; the drained hook can bring the leave forward.
    const auto read = usb_->sending() ? Clock::now() + kResetAnswerGrace : Clock::now();
    ScheduleLeaveForReset(read + resetLinger_);
  }
}

// Starts the workers, the visible testbed, the bus on its directory and last the scheduler. Throws
// when the process does not run under the preload library.
Simulator::Simulator() : impl_(std::make_unique<Impl>()) {
  // Each testbed names itself in UMOCKDEV_DIR as it starts: the one that programs see goes last.
  for (unsigned i = 0; i < kWorkers; ++i) {
    impl_->workers.push_back(umockdev_testbed_new());
    gchar* root = umockdev_testbed_get_root_dir(impl_->workers.back());
    impl_->workerDirectories.emplace_back(root);
    g_free(root);
  }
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

// The scheduler stops first because its tasks hold plain Printer pointers.
Simulator::~Simulator() {
  impl_->StopScheduler();
  // The testbed goes first: once it is gone no ioctl reaches the printers.
  g_object_unref(impl_->testbed);
  for (UMockdevTestbed* worker : impl_->workers) g_object_unref(worker);
  for (const auto& file : impl_->programFiles) g_object_unref(file.second);
  // Cleared by hand while the rest of Impl still exists, because printers refer back to it.
  impl_->printers.clear();
  if (impl_->wireFile >= 0) close(impl_->wireFile);
}

Printer& Simulator::AddPrinter(std::uint16_t productId, PrinterSettings settings, bool attached) {
  Printer* added = nullptr;
  {
    // Held from reading the size to appending, so that two simultaneous calls cannot get the same
    // index.
    std::lock_guard lock(impl_->printersMutex);
    // The constructor is private: only the simulator makes printers.
    std::unique_ptr<Printer> printer(
        new Printer(*impl_, impl_->printers.size(), productId, std::move(settings)));
    added = impl_->printers.emplace_back(std::move(printer)).get();
  }
  // Outside printersMutex, so that plugging in does not hold up printers().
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

// Takes ownership of fd and closes the previous one; a negative fd turns the log off. With times,
// lines count from this call.
void Simulator::WriteWireLogTo(int fd, bool times) {
  std::lock_guard lock(impl_->wireFileMutex);
  if (impl_->wireFile >= 0) close(impl_->wireFile);
  impl_->wireFile = fd;
  impl_->wireStart.reset();
  if (times) impl_->wireStart = Clock::now();
}

}  // namespace printer_sim
