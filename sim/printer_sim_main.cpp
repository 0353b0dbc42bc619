// printer-sim: runs a command with simulated printers attached.

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "launcher_options.h"
#include "simulated_printer.h"
#include "wine_bus.h"
#include "wire_log_file.h"

extern char** environ;

namespace printer_sim {
// program_shim.c built as a shared object (embed_file.cmake).
extern const std::span<const unsigned char> kProgramShim;
}  // namespace printer_sim

namespace {

using printer_sim::Printer;
using printer_sim::Simulator;
using printer_sim::WineBus;
using printer_sim::WinePrinter;

constexpr int kUsageError = 2;
constexpr int kSetupError = 1;
constexpr int kCannotRun = 127;
constexpr char kWrapper[] = "umockdev-wrapper";
// Set when this process re-ran itself through the wrapper, so that it does not loop.
constexpr char kWrappedMarker[] = "PRINTER_SIM_WRAPPED";

std::atomic<pid_t> childPid{0};

// The signal dispositions and mask this process was given, for COMMAND: a signal ignored then
// stays ignored, every other one has its default action. Taken before anything changes them
// (GLib ignores SIGPIPE).
struct GivenSignals {
  sigset_t defaults;
  sigset_t mask;
};

GivenSignals SignalsAsGiven() {
  GivenSignals given{};
  sigemptyset(&given.defaults);
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction action {};
    if (sigaction(signal, nullptr, &action) != 0) continue;
    const bool ignored = (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
    if (!ignored) sigaddset(&given.defaults, signal);  // refuses the C library's own signals
  }
  pthread_sigmask(SIG_SETMASK, nullptr, &given.mask);
  return given;
}

void ForwardSignal(int signal) {
  const pid_t child = childPid.load();
  if (child > 0) kill(child, signal);
}

// Whether umockdev's preload library is in this process. Asked before anything starts a thread:
// a testbed starts some, and a thread that starts while another runs execve fails with EAGAIN,
// which GLib answers by aborting the process.
bool PreloadInPlace() {
  void* preload = dlopen("libumockdev-preload.so.0", RTLD_LAZY | RTLD_NOLOAD);
  if (preload == nullptr) return false;
  dlclose(preload);
  return true;
}

// The preload library must be in place before the process starts: run again through the wrapper.
[[noreturn]] void RunThroughWrapper(int argc, char** argv) {
  std::error_code error;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
  std::vector<char*> args{const_cast<char*>(kWrapper), const_cast<char*>(self.c_str())};
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  setenv(kWrappedMarker, "1", 1);
#if defined(__SANITIZE_ADDRESS__)
  // The wrapper puts umockdev's library ahead of the ASan runtime.
  std::string asan = std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
  setenv("ASAN_OPTIONS", (asan + (asan.empty() ? "" : ":") + "verify_asan_link_order=0").c_str(),
         1);
#endif
  execvp(kWrapper, args.data());
  std::fprintf(stderr, "printer-sim: cannot run %s: %s\n", kWrapper, std::strerror(errno));
  std::exit(kSetupError);
}

template <typename SimulatedPrinter>
std::string Describe(std::size_t number, const SimulatedPrinter& printer) {
  char head[48];
  std::snprintf(head, sizeof head, "printer %zu: %04x at ", number, printer.productId());
  return head + printer.portPath() + (printer.attached() ? ", plugged in" : ", unplugged") +
         "\n  current: " + printer_sim::FormatSettings(printer.current()) +
         "\n  stored:  " + printer_sim::FormatSettings(printer.stored()) + "\n";
}

void Complain(const std::string& text) {
  std::fprintf(stderr, "printer-sim: %s\n", text.c_str());
}

// The number of the printer that the words of line name (1 when they name none), or nothing
// once it has said why line is no command.
std::optional<std::size_t> PrinterNumber(const std::string& line,
                                         const std::vector<std::string>& parts,
                                         std::size_t printers) {
  const std::string& command = parts[0];
  const bool takesValue = command == "set" || command == "fault" || command == "always-fault";
  const std::size_t numberAt = takesValue ? 2 : 1;
  if (parts.size() > numberAt + 1 || (takesValue && parts.size() < 2)) {
    Complain("'" + line + "': wrong number of words; 'help' lists the commands");
    return std::nullopt;
  }
  if (parts.size() <= numberAt) return 1;
  char* end = nullptr;
  const std::size_t number = std::strtoul(parts[numberAt].c_str(), &end, 10);
  if (*end != '\0' || number < 1 || number > printers) {
    Complain("no printer " + parts[numberAt] + " (there are " + std::to_string(printers) + ")");
    return std::nullopt;
  }
  return number;
}

// show: the printer named, or every printer.
template <typename SimulatedPrinter>
void Show(bool named, std::size_t number, const std::vector<SimulatedPrinter*>& printers) {
  if (named) {
    std::fputs(Describe(number, *printers[number - 1]).c_str(), stdout);
    return;
  }
  for (std::size_t n = 0; n < printers.size(); ++n) {
    std::fputs(Describe(n + 1, *printers[n]).c_str(), stdout);
  }
}

// One line of --interactive; answers on standard output, complaints on standard error.
template <typename SimulatedPrinter>
void RunCommand(const std::string& line, const std::vector<SimulatedPrinter*>& printers) {
  std::istringstream words(line);
  std::vector<std::string> parts;
  for (std::string word; words >> word;) parts.push_back(word);
  if (parts.empty()) return;
  const std::optional<std::size_t> number = PrinterNumber(line, parts, printers.size());
  if (!number) return;
  const std::string& command = parts[0];
  SimulatedPrinter& printer = *printers[*number - 1];

  std::string error;
  if (command == "help") {
    std::fputs(printer_sim::InteractiveHelpText().c_str(), stdout);
  } else if (command == "plug") {
    printer.Plug();
  } else if (command == "unplug") {
    printer.Unplug();
  } else if (command == "show") {
    Show(parts.size() > 1, *number, printers);
  } else if (command == "set") {
    printer_sim::PrinterSettings settings = printer.current();
    if (!printer_sim::ApplySetting(settings, parts[1], error)) return Complain(error);
    printer.SetSettings(settings);
  } else if (command == "fault" || command == "always-fault") {
    std::optional<printer_sim::Fault> fault =
        printer_sim::ParseFault(parts[1], command == "always-fault", error);
    if (!fault) return Complain(error);
    printer.AddFault(std::move(*fault));
  } else if (command == "clear-faults") {
    printer.ClearFaults();
  } else {
    return Complain("unknown command '" + command + "'; 'help' lists the commands");
  }
  std::fflush(stdout);
}

// Reads commands until standard input ends or stop is set.
template <typename SimulatedPrinter>
void ReadCommands(const std::vector<SimulatedPrinter*>& printers, const std::atomic<bool>& stop) {
  std::string pending;
  char buffer[512];
  while (!stop.load()) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&input, 1, 100);
    if (ready < 0 && errno != EINTR) return;
    if (ready <= 0) continue;
    const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
    if (count <= 0) return;
    pending.append(buffer, static_cast<std::size_t>(count));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      RunCommand(pending.substr(0, end), printers);
      pending.erase(0, end + 1);
    }
  }
}

// The programs run with the shim in front of umockdev's preload library (program_shim.c says
// why). It is written into the testbed, which only this user may enter and which goes when
// printer-sim ends. Without it they still run, as under umockdev-wrapper alone.
void PreloadShimForPrograms(const Simulator& simulator) {
  const std::string path = simulator.directory() + "/program-shim.so";
  const auto warn = [&path](const std::string& why) {
    std::fprintf(stderr, "printer-sim: cannot put %s in place: %s; programs run without it\n",
                 path.c_str(), why.c_str());
  };
  struct statvfs volume {};
  if (statvfs(simulator.directory().c_str(), &volume) == 0 && (volume.f_flag & ST_NOEXEC) != 0) {
    return warn("its file system does not allow running code");
  }
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0500);
  if (fd < 0) return warn(std::strerror(errno));
  std::span<const unsigned char> left = printer_sim::kProgramShim;
  while (!left.empty()) {
    const ssize_t written = write(fd, left.data(), left.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      const int error = errno;
      close(fd);
      unlink(path.c_str());
      return warn(std::strerror(error));
    }
    left = left.subspan(static_cast<std::size_t>(written));
  }
  close(fd);
  const char* current = std::getenv("LD_PRELOAD");
  const std::string preload = current != nullptr && *current != '\0' ? path + ":" + current : path;
  setenv("LD_PRELOAD", preload.c_str(), 1);
}

int ExitStatusOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return kSetupError;
}

void AddPrinters(const printer_sim::LauncherOptions& options, Simulator& simulator) {
  for (const printer_sim::PrinterOptions& wanted : options.printers) {
    Printer& printer = simulator.AddPrinter(wanted.productId, wanted.settings, false);
    printer.SetSettingsAfterReset(wanted.afterReset);
    printer.SetClaimRefused(wanted.claimRefused);
    printer.SetKernelDriverBound(wanted.kernelDriver);
    printer.SetResetDelay(wanted.resetDelay);
    printer.SetResetLinger(wanted.resetLinger);
    printer.SetIgnoresReset(wanted.ignoresReset);
    for (const printer_sim::Fault& fault : wanted.faults) printer.AddFault(fault);
    if (!wanted.detached) printer.Plug();
  }
  PreloadShimForPrograms(simulator);
}

// Under Wine the printers are terminals in the prefix, which COMMAND is given.
void AddPrinters(const printer_sim::LauncherOptions& options, WineBus& bus) {
  for (const printer_sim::PrinterOptions& wanted : options.printers) {
    WinePrinter& printer = bus.AddPrinter(wanted.productId, wanted.settings, false);
    printer.SetSettingsAfterReset(wanted.afterReset);
    printer.SetResetDelay(wanted.resetDelay);
    printer.SetResetLinger(wanted.resetLinger);
    printer.SetIgnoresReset(wanted.ignoresReset);
    for (const printer_sim::Fault& fault : wanted.faults) printer.AddFault(fault);
    if (!wanted.detached) printer.Plug();
  }
  setenv("WINEPREFIX", bus.prefix().c_str(), 1);
}

template <typename Bus>
int Run(const printer_sim::LauncherOptions& options, const GivenSignals& given, int wireLog,
        Bus& simulator) {
  if (wireLog >= 0) simulator.WriteWireLogTo(wireLog, options.wireTimes);
  AddPrinters(options, simulator);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  if (options.interactive) {
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setsigdefault(&attributes, &given.defaults);
  posix_spawnattr_setsigmask(&attributes, &given.mask);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::vector<char*> args;
  for (const std::string& arg : options.command) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  // A signal that this process was given ignored is meant for neither of us.
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    if (sigismember(&given.defaults, signal) == 1) std::signal(signal, ForwardSignal);
  }
  pid_t child = 0;
  // The child inherits this process's environment: the preload library and the testbed.
  const int spawned = posix_spawnp(&child, args[0], &files, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) {
    std::fprintf(stderr, "printer-sim: cannot run %s: %s\n", args[0], std::strerror(spawned));
    return spawned == ENOENT ? kCannotRun : kCannotRun - 1;
  }
  childPid.store(child);

  std::atomic<bool> stop{false};
  std::thread commands;
  if (options.interactive) {
    std::fputs("printer-sim: reading commands; 'help' lists them\n", stderr);
    commands =
        std::thread([&stop, printers = simulator.printers()] { ReadCommands(printers, stop); });
  }

  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      status = 0;
      break;
    }
  }
  childPid.store(0);
  stop.store(true);
  if (commands.joinable()) commands.join();
  return ExitStatusOf(status);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--version") {
    std::puts("printer-sim " PWC_VERSION);
    return 0;
  }
  const printer_sim::ParsedOptions parsed = printer_sim::ParseLauncherOptions(args);
  if (parsed.options.help) {
    std::fputs(printer_sim::UsageText().c_str(), stdout);
    return 0;
  }
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "printer-sim: %s\nTry 'printer-sim --help'.\n", parsed.error.c_str());
    return kUsageError;
  }

  const bool underWine = !parsed.options.winePrefix.empty();
  if (!underWine && !PreloadInPlace() && std::getenv(kWrappedMarker) == nullptr) {
    RunThroughWrapper(argc, argv);
  }
  const GivenSignals given = SignalsAsGiven();
  // A wire log reader that goes away ends the log, not the simulator.
  std::signal(SIGPIPE, SIG_IGN);
  // Before the testbed exists, so that the path means what it means outside the emulation.
  printer_sim::WireLogFile wireLog;
  if (!parsed.options.wireLog.empty()) {
    wireLog = printer_sim::OpenWireLog(parsed.options.wireLog);
    if (wireLog.fd < 0) {
      std::fprintf(stderr, "printer-sim: --wire-log %s\n", wireLog.error.c_str());
      return kUsageError;
    }
  }
  if (underWine) {
    WineBus bus(parsed.options.winePrefix);
    return Run(parsed.options, given, wireLog.fd, bus);
  }
  std::unique_ptr<Simulator> simulator;
  try {
    simulator = std::make_unique<Simulator>();
  } catch (const std::runtime_error& error) {
    std::fprintf(stderr, "printer-sim: %s\n", error.what());
    return kSetupError;
  }
  unsetenv(kWrappedMarker);  // not for COMMAND
  return Run(parsed.options, given, wireLog.fd, *simulator);
}
