/*
 * Serves printer engines on raw pseudo-terminals and makes them show up in a Wine prefix as USB
 * printers. One server thread sleeps in poll until bytes, a due event or a wake-up arrive. Bytes
 * run through the frame assembler to the engine, and the answer is queued as chunks that go out
 * one at a time as the program reads them. A restart moves through three optional times in turn:
 * leaveAt_, lingerTo_ and returnAt_. The bus's one mutex guards the changing state of all its
 * printers; the server drops it while it waits, so plugging and unplugging from another thread
 * must wake it afterwards.
 */
#include "wine_bus.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "answer_faults.h"

extern char** environ;

namespace printer_sim {
namespace {

using Clock = std::chrono::steady_clock;

// Every USB device's interface class, the last part of its device-interface path.
constexpr char kUsbDeviceInterface[] = "{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
constexpr char kRecordsKey[] = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\USB";
// How often a printer with a chunk or a restart waiting looks whether its answer was read.
constexpr std::chrono::milliseconds kReadLookInterval{2};
// Longer than bytes written to a terminal take to reach its other side.
constexpr std::chrono::milliseconds kDeliveryTime{20};

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char may hold.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Counts from one: index 0 gives "SIM1". The registry key uses this spelling, the link and
// interface path its lower-case form.
std::string InstanceName(std::size_t index) {
  return "SIM" + std::to_string(index + 1);
}

// Where Device Manager would show printer number index: its own port of hub 1.
std::string LocationName(std::size_t index) {
  char location[40];
  // Index 2 gives "Port_#0003.Hub_#0001", matching instance "SIM3".
  std::snprintf(location, sizeof location, "Port_#%04zu.Hub_#0001", index + 1);
  return location;
}

// "usb#vid_0483&pid_5740#sim1#{…}": the interface path without "\\?\", as Wine looks it up.
std::string DeviceName(std::uint16_t productId, const std::string& instance) {
  char head[32];
  std::snprintf(head, sizeof head, "usb#vid_%04x&pid_%04x#", kVendorId, productId);
  return head + Lower(instance) + "#" + kUsbDeviceInterface;
}

// wine64 from PATH, else where Debian keeps it.
std::string WineLoader() {
  if (const char* path = std::getenv("PATH")) {
    std::string folders = path;
    // Start moves past each colon, and end > start skips empty entries: in "/usr/bin::/bin" the
    // middle one is passed over rather than tried as "/wine64".
    for (std::size_t start = 0; start <= folders.size();) {
      std::size_t end = folders.find(':', start);
      if (end == std::string::npos) end = folders.size();
      std::string candidate = folders.substr(start, end - start) + "/wine64";
      if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
      start = end + 1;
    }
  }
  return "/usr/lib/wine/wine64";
}

// Runs wine64 ARGS in prefix, its output dropped; true when it exited with 0.
bool RunWine(const std::string& prefix, std::vector<std::string> args) {
  const std::string loader = WineLoader();
  args.insert(args.begin(), loader);
  // The argv and envp entries point into the strings of args and environment, so neither vector
  // may change once its pointers are taken.
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment{"WINEPREFIX=" + prefix, "WINEDEBUG=-all"};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // The caller's own values are left out, so that each name occurs once in the child's
    // environment and the prefix given here is the one in force.
    if (std::strncmp(*entry, "WINEPREFIX=", 11) != 0 && std::strncmp(*entry, "WINEDEBUG=", 10) != 0)
      environment.emplace_back(*entry);
  }
  std::vector<char*> envp;
  envp.reserve(environment.size() + 1);
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned =
      posix_spawn(&child, loader.c_str(), &files, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  // posix_spawn returns its error number instead of setting errno; no child exists then, so there
  // is nothing to wait for.
  if (spawned != 0) return false;
  int status = 0;
  // A signal may interrupt the wait; trying again keeps the child from being left unreaped.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Resets the descriptor to -1, so closing twice does nothing and cannot hit a number that was
// reused since.
void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

// --- WinePrinter ---

WinePrinter::WinePrinter(WineBus& bus, std::size_t index, std::uint16_t productId,
                         PrinterSettings settings)
    : bus_(bus),
      productId_(productId),
      instance_(InstanceName(index)),
      location_(LocationName(index)),
      interfacePath_("\\\\?\\" + DeviceName(productId, instance_)),
      linkPath_(bus.prefix() + "/dosdevices/" + DeviceName(productId, instance_)),
      engine_(std::move(settings)) {}

// Closes no descriptors itself: the bus calls UnplugLocked on each printer before its list of
// printers is destroyed.
WinePrinter::~WinePrinter() = default;

bool WinePrinter::attached() const {
  std::lock_guard lock(bus_.mutex_);
  return master_ >= 0;
}

// True from the reset's answer until the printer is back. It is still attached during the first
// two stages and off the bus in the third.
bool WinePrinter::restarting() const {
  std::lock_guard lock(bus_.mutex_);
  return leaveAt_.has_value() || lingerTo_.has_value() || returnAt_.has_value();
}

void WinePrinter::Plug() {
  std::string error;
  {
    std::lock_guard lock(bus_.mutex_);
    leaveAt_.reset();
    lingerTo_.reset();
    returnAt_.reset();
    // Already plugged in: the restart is cancelled above, but the terminal and the programs that
    // have it open stay undisturbed.
    if (master_ >= 0) return;
    if (!PlugLocked(error)) std::fprintf(stderr, "printer-sim: %s\n", error.c_str());
  }
  // The server may be asleep in a poll that does not include the new terminal; waking it makes it
  // build its list again.
  bus_.Wake();
}

void WinePrinter::Unplug() {
  {
    std::lock_guard lock(bus_.mutex_);
    leaveAt_.reset();
    lingerTo_.reset();
    returnAt_.reset();
    UnplugLocked();
  }
  bus_.Wake();
}

PrinterSettings WinePrinter::current() const {
  std::lock_guard lock(bus_.mutex_);
  return engine_.current();
}

PrinterSettings WinePrinter::stored() const {
  std::lock_guard lock(bus_.mutex_);
  return engine_.stored();
}

void WinePrinter::SetSettings(const PrinterSettings& settings) {
  std::lock_guard lock(bus_.mutex_);
  engine_.SetCurrent(settings);
  engine_.SetStored(settings);
}

void WinePrinter::SetStoredSettings(const PrinterSettings& settings) {
  std::lock_guard lock(bus_.mutex_);
  engine_.SetStored(settings);
}

void WinePrinter::SetSettingsAfterReset(std::optional<PrinterSettings> settings) {
  std::lock_guard lock(bus_.mutex_);
  afterReset_ = std::move(settings);
}

void WinePrinter::AddFault(Fault fault) {
  std::lock_guard lock(bus_.mutex_);
  faults_.push_back(std::move(fault));
}

void WinePrinter::ClearFaults() {
  std::lock_guard lock(bus_.mutex_);
  faults_.clear();
}

void WinePrinter::SetResetDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(bus_.mutex_);
  resetDelay_ = delay;
}

void WinePrinter::SetResetLinger(std::chrono::milliseconds linger) {
  std::lock_guard lock(bus_.mutex_);
  resetLinger_ = linger;
}

void WinePrinter::SetIgnoresReset(bool ignores) {
  std::lock_guard lock(bus_.mutex_);
  ignoresReset_ = ignores;
}

std::vector<WireRecord> WinePrinter::wireLog() const {
  std::lock_guard lock(bus_.mutex_);
  return wireLog_;
}

// Takes no lock itself, since wireLog() does and the mutex is not recursive. It hands back a copy,
// so the bytes can be moved out without touching the log.
std::vector<std::vector<std::uint8_t>> WinePrinter::requests() const {
  std::vector<std::vector<std::uint8_t>> frames;
  for (WireRecord& record : wireLog()) {
    if (record.request) frames.push_back(std::move(record.bytes));
  }
  return frames;
}

void WinePrinter::ClearWireLog() {
  std::lock_guard lock(bus_.mutex_);
  wireLog_.clear();
}

// Needs master_ to be -1 on entry, or the open terminal's descriptor would be lost. On failure
// both descriptors are closed again and error tells the step that failed.
bool WinePrinter::PlugLocked(std::string& error) {
  const auto fail = [&](const std::string& what) {
    // The message is made before the descriptors are closed, because close may change errno.
    error = what + ": " + std::strerror(errno);
    CloseFd(slave_);
    CloseFd(master_);
    return false;
  };
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_ < 0) return fail("cannot make a pseudo-terminal");
  char name[64];
  if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0)
    return fail("cannot make a pseudo-terminal");
  slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) return fail(std::string("cannot open ") + name);
  // Bytes pass unchanged in both directions, and nothing comes back as an echo.
  termios raw{};
  if (tcgetattr(slave_, &raw) != 0) return fail("cannot read the terminal's mode");
  cfmakeraw(&raw);
  if (tcsetattr(slave_, TCSANOW, &raw) != 0) return fail("cannot make the terminal raw");
  // A link left by an earlier run would make symlink fail with EEXIST.
  unlink(linkPath_.c_str());
  if (symlink(name, linkPath_.c_str()) != 0) return fail("cannot link " + linkPath_);
  // Half a frame or unsent chunks from before must not run into the new connection.
  assembler_.Clear();
  outgoing_.clear();
  return true;
}

void WinePrinter::UnplugLocked() {
  if (master_ < 0) return;
  // The link goes first, so that no program finds the name while the terminal behind it is being
  // closed.
  unlink(linkPath_.c_str());
  CloseFd(slave_);
  CloseFd(master_);
  assembler_.Clear();
  outgoing_.clear();
}

void WinePrinter::Log(bool request, Bytes bytes) {
  WireRecord record{request, std::move(bytes)};
  // Written to the shared log before the record is moved into the printer's own.
  bus_.LogWire(productId_, record);
  wireLog_.push_back(std::move(record));
}

void WinePrinter::TakeBytes() {
  std::uint8_t buffer[512];
  // Reads until the non-blocking terminal has no more. The condition is checked again each time
  // because a frame may have unplugged the printer.
  while (master_ >= 0) {
    const ssize_t count = read(master_, buffer, sizeof buffer);
    if (count <= 0) return;
    for (const Bytes& frame : assembler_.Feed({buffer, static_cast<std::size_t>(count)})) {
      HandleFrame(frame);
    }
  }
}

void WinePrinter::HandleFrame(const Bytes& frame) {
  Log(true, frame);
  std::optional<Reply> reply = AnswerFrame(engine_, faults_, frame);
  // No reply at all means the printer drops off the bus. A pending restart is cancelled too, so it
  // stays away until Plug is called.
  if (!reply) {
    leaveAt_.reset();
    lingerTo_.reset();
    returnAt_.reset();
    UnplugLocked();
    return;
  }
  const bool idle = outgoing_.empty();
  Bytes sent;
  for (Bytes& chunk : reply->chunks) {
    sent.insert(sent.end(), chunk.begin(), chunk.end());
    outgoing_.push_back(std::move(chunk));
  }
  // The whole answer is logged as one record now, even if its later chunks are still waiting.
  if (!sent.empty()) Log(false, std::move(sent));
  // An answer starts at once; its further chunks wait until the one before was read.
  if (idle && !outgoing_.empty()) SendChunk();
  if (reply->reset && !ignoresReset_) {
    // A further reset during a restart starts the sequence over from its first stage.
    returnAt_.reset();
    lingerTo_.reset();
    leaveAt_ = Clock::now() + kResetAnswerGrace;
  }
}

// Whether the program has read everything sent to it so far. What the printer writes reaches
// the program's side of the terminal a moment later, so a queue that is still empty right after
// a write is not taken for read.
bool WinePrinter::AnswerRead() const {
  int unread = 0;
  if (slave_ < 0) return true;
  return Clock::now() - sentAt_ >= kDeliveryTime && ioctl(slave_, FIONREAD, &unread) == 0 &&
         unread == 0;
}

// The next chunk goes once the program has read the one before, so that each comes to its own
// read.
void WinePrinter::SendDueChunks() {
  while (master_ >= 0 && !outgoing_.empty() && AnswerRead()) SendChunk();
}

void WinePrinter::SendChunk() {
  const Bytes& chunk = outgoing_.front();
  for (std::size_t done = 0; done < chunk.size();) {
    const ssize_t written = write(master_, chunk.data() + done, chunk.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;  // the terminal is full: the program does not read
    done += static_cast<std::size_t>(written);
  }
  // The chunk leaves the queue even when only part of it fitted, so a program that does not read
  // cannot hold up the server thread.
  outgoing_.pop_front();
  sentAt_ = Clock::now();
}

// Each stage sets the time for the next. With a linger of 0 the second check already holds in the
// same pass, so the printer leaves at once; the else keeps its return for a later pass even when
// the delay is 0.
void WinePrinter::RunDueEvents(Clock::time_point now) {
  SendDueChunks();
  // Leaves as soon as the whole answer was read, or when the grace time is over if the program
  // never reads it.
  if (leaveAt_ && (now >= *leaveAt_ || (outgoing_.empty() && AnswerRead()))) {
    leaveAt_.reset();
    lingerTo_ = now + resetLinger_;
  }
  if (lingerTo_ && now >= *lingerTo_) {
    lingerTo_.reset();
    UnplugLocked();
    returnAt_ = now + resetDelay_;
  } else if (returnAt_ && now >= *returnAt_) {
    returnAt_.reset();
    // Stored before the power cycle, so the engine has them when it starts again. They are kept
    // for later restarts too.
    if (afterReset_) engine_.SetStored(*afterReset_);
    engine_.PowerCycle();
    std::string error;
    if (!PlugLocked(error)) std::fprintf(stderr, "printer-sim: %s\n", error.c_str());
  }
}

std::optional<WinePrinter::Clock::time_point> WinePrinter::NextEvent() const {
  // Nothing signals that the program has read, so the server has to look again and again. After a
  // chunk sent at 0 ms it looks about every 2 ms, and the next can go from 20 ms on.
  if (!outgoing_.empty() || leaveAt_) return Clock::now() + kReadLookInterval;
  return lingerTo_ ? lingerTo_ : returnAt_;
}

// --- WineBus ---

WineBus::WineBus(std::string prefix) : prefix_(std::move(prefix)) {
  // Made before the thread starts, since the server polls it from its first round.
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0) throw std::runtime_error(std::string("eventfd: ") + std::strerror(errno));
  server_ = std::thread([this] { Serve(); });
}

// The thread must be joined before the printers are unplugged: after that nothing else uses them,
// so no lock is taken.
WineBus::~WineBus() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  Wake();
  server_.join();
  for (auto& printer : printers_) printer->UnplugLocked();
  CloseFd(wake_);
  CloseFd(wireFile_);
}

WinePrinter& WineBus::AddPrinter(std::uint16_t productId, PrinterSettings settings, bool attached) {
  WinePrinter* printer = nullptr;
  {
    std::lock_guard lock(mutex_);
    printers_.push_back(
        std::make_unique<WinePrinter>(*this, printers_.size(), productId, std::move(settings)));
    printer = printers_.back().get();
  }
  // Run without the mutex, as starting Wine can take long and the other printers must be answered
  // meanwhile. The record is made before the link appears.
  Record(*printer);
  if (attached) printer->Plug();
  return *printer;
}

std::vector<WinePrinter*> WineBus::printers() const {
  std::lock_guard lock(mutex_);
  std::vector<WinePrinter*> all;
  for (const auto& printer : printers_) all.push_back(printer.get());
  return all;
}

void WineBus::WriteWireLogTo(int fd, bool times) {
  std::lock_guard lock(mutex_);
  CloseFd(wireFile_);
  wireFile_ = fd;
  wireStart_.reset();
  if (times) wireStart_ = Clock::now();
}

// The record Windows makes when a device is first plugged in: a key for its instance under its
// vendor and product IDs, with the port and hub it was found at ("SIM3" on port 3 of hub 1).
void WineBus::Record(const WinePrinter& printer) {
  char key[160];
  std::snprintf(key, sizeof key, "%s\\VID_%04X&PID_%04X\\%s", kRecordsKey, kVendorId,
                printer.productId(), printer.instance().c_str());
  if (!RunWine(prefix_, {"reg", "add", key, "/v", "LocationInformation", "/t", "REG_SZ", "/d",
                         printer.location(), "/f"})) {
    std::fprintf(stderr, "printer-sim: cannot record %s in the registry of %s\n", key,
                 prefix_.c_str());
  }
}

void WineBus::Wake() {
  const std::uint64_t one = 1;
  if (write(wake_, &one, sizeof one) < 0) {
    // Already woken: the counter is non-zero.
  }
}

void WineBus::LogWire(std::uint16_t productId, const WireRecord& record) {
  if (wireFile_ >= 0) WriteWireRecord(wireFile_, productId, record, wireStart_);
}

// The two lists run in step: owners[i] belongs to watched[i], with a null owner for the wake-up at
// 0. Unplugged printers are not watched, but their return still counts towards the timeout.
int WineBus::Watch(std::vector<pollfd>& watched, std::vector<WinePrinter*>& owners) {
  int timeout = -1;
  watched.assign(1, pollfd{wake_, POLLIN, 0});
  owners.assign(1, nullptr);
  const auto now = Clock::now();
  for (const auto& printer : printers_) {
    if (printer->master_ >= 0) {
      watched.push_back(pollfd{printer->master_, POLLIN, 0});
      owners.push_back(printer.get());
    }
    if (const auto next = printer->NextEvent()) {
      // Rounded up, so that 1.2 ms waits 2 ms; rounding down would wake the server early and make
      // it spin until the event is due. Overdue events give 0, and a wait cut to 60000 ms just
      // leads to another look.
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - now).count();
      const int waitMs = static_cast<int>(std::clamp<decltype(wait)>(wait, 0, 60000));
      timeout = timeout < 0 ? waitMs : std::min(timeout, waitMs);
    }
  }
  return timeout;
}

void WineBus::TakeWatched(const std::vector<pollfd>& watched,
                          const std::vector<WinePrinter*>& owners) {
  if ((watched[0].revents & POLLIN) != 0) {
    std::uint64_t count = 0;
    // Reading sets the counter back to zero; otherwise poll would return at once in every round.
    if (read(wake_, &count, sizeof count) < 0) {
      // Nothing was pending.
    }
  }
  for (std::size_t i = 1; i < watched.size(); ++i) {
    // The printer may have been unplugged or plugged in again while poll ran without the lock, so
    // its terminal must still be the one watched.
    if ((watched[i].revents & POLLIN) != 0 && owners[i]->master_ == watched[i].fd) {
      owners[i]->TakeBytes();
    }
  }
  const auto now = Clock::now();
  for (const auto& printer : printers_) printer->RunDueEvents(now);
}

// Answers every printer's requests and runs their restarts, until the bus goes.
void WineBus::Serve() {
  std::vector<pollfd> watched;
  std::vector<WinePrinter*> owners;
  while (true) {
    int timeout = -1;
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
      timeout = Watch(watched, owners);
    }
    // A printer unplugged meanwhile may leave a closed or reused descriptor here: its reads are
    // non-blocking and find nothing, and the next round watches the new one.
    poll(watched.data(), watched.size(), timeout);

    std::lock_guard lock(mutex_);
    // Checked again because the bus may have begun to go during the wait.
    if (stop_) return;
    TakeWatched(watched, owners);
  }
}

}  // namespace printer_sim
