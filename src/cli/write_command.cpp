// write and apply: a change, or a profile, written to one printer or to every attached one.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <thread>

#include "cli/atomic_file.h"
#include "cli/command_line.h"
#include "cli/failure_report.h"
#include "cli/interrupt.h"
#include "cli/messages.h"
#include "cli/output.h"
#include "cli/printer_access.h"
#include "cli/restart_wait.h"
#include "cli/settings_text.h"
#include "config/config_protocol.h"
#include "link/prn_channel.h"

namespace pwc {
namespace {

constexpr std::size_t kMaxProfileBytes = std::size_t{64} * 1024;

struct WriteOptions {
  SettingsChange change;
  Restart restart = Restart::Yes;
  bool verify = false;
  bool check = false;  // read and compare only
  bool force = false;  // write even what the printer already holds
};

// What the printer holds after a save that stopped at step: values count once committed.
const char* AfterFailedStep(std::string_view failed) {
  if (failed == kCommandReset) {
    return " (the values are stored; the printer may not have restarted)";
  }
  if (failed == kCommandCommit) return " (the values may not be stored)";
  return " (nothing was stored)";
}

// A printer that leaves the bus right after the restart request, without answering it, went
// to restart.
bool LeftToRestart(UsbPrn& prn, const std::string& path, const Result& written) {
  if (written.step != kCommandReset) return false;
  switch (written.failure) {
    case Failure::Gone:
    case Failure::NoPrinter:
      return true;
    case Failure::NoAnswer:
    case Failure::Incomplete:
    case Failure::Io: {
      const std::vector<std::string> attached = prn.AttachedPaths();
      return std::find(attached.begin(), attached.end(), path) == attached.end();
    }
    default:
      return false;
  }
}

// Reads the printer, puts the change over its values and writes them when they differ (or
// with force). A restarted printer is left for AwaitRestarts to verify.
WriteResult WriteOne(UsbPrn& prn, const std::string& path, const WriteOptions& options, CliIo& io) {
  WriteResult result;
  result.path = path;
  const auto failed = [&](Problem problem) {
    prn.Close();
    result.problem = std::move(problem);
    return result;
  };
  if (auto problem = OpenAt(prn, path)) return failed(*problem);
  if (auto problem = ReadFrom(prn, path, result.held)) return failed(*problem);
  WifiSettings settings = result.held;
  std::vector<std::string> notes;
  if (auto error = ApplyChange(options.change, settings, &notes)) {
    return failed({kExitUsage, path + ": " + *error});
  }
  for (const std::string& note : notes) Note(io, path + ": note: " += note);
  result.written = settings;
  result.changed = settings != result.held || options.force;
  if (options.check || !result.changed) {
    prn.Close();
    // The values just read are those asked for.
    result.verified = !options.check && options.verify;
    return result;
  }
  if (const int signal = InterruptGuard::Pending(); signal != 0) {
    return failed(
        {kExitSignal + signal, path + ": interrupted before the save: nothing was written"});
  }
  PrnChannel channel(prn);
  result.departuresBefore = prn.Departures(path);
  Result written;
  {
    const SaveInProgress saving;
    written = WriteSettings(channel, settings, options.restart);
  }
  if (!written) {
    if (!LeftToRestart(prn, path, written)) {
      Problem problem = ExchangeProblem(path, written);
      problem.message += AfterFailedStep(written.step);
      return failed(problem);
    }
    Note(io, path + ": note: the printer left the bus without answering " + kCommandReset +
                 ", as it does when it restarts" +
                 (options.verify ? "" : "; --verify would confirm the restart"));
  }
  result.saved = true;
  result.restarted = options.restart == Restart::Yes;
  result.restartedAt = std::chrono::steady_clock::now();
  if (result.restarted || !options.verify) {
    prn.Close();
    return result;
  }
  if (const int signal = InterruptGuard::Pending(); signal != 0) {
    prn.Close();
    result.problem = Interrupted(result, signal);
  } else if (auto problem = VerifyOpen(prn, path, settings)) {
    result.problem = *problem;
  } else {
    result.verified = true;
  }
  return result;
}

// "from -> to", a text in quotes so that spaces and an empty SSID show.
std::string Shown(const FieldChange& change) {
  const char* quote = change.text ? "\"" : "";
  return quote + change.from + quote + " -> " + quote + change.to + quote;
}

// check: what the write would change, one field a line; the password by name only.
std::string CheckSummary(const WriteResult& result) {
  const std::vector<FieldChange> changes = Changes(result.held, result.written);
  if (changes.empty()) return "unchanged\n";
  std::string text = "would change " + std::to_string(changes.size()) +
                     (changes.size() == 1 ? " value\n" : " values\n");
  for (const FieldChange& change : changes) {
    std::string label = change.field + ':';
    label.resize(std::max<std::size_t>(label.size(), 11), ' ');
    text += "  " + label + ' ' +
            (change.password ? std::string("changed") : Printable(Shown(change))) + '\n';
  }
  return text;
}

nlohmann::json ResultJson(const WriteResult& result, const WriteOptions& options) {
  nlohmann::json json{{"device", result.path},
                      {"ok", result.problem.code == kExitOk},
                      {"exitCode", result.problem.code},
                      {"changed", result.changed}};
  if (result.problem.code != kExitOk) json["error"] = result.problem.message;
  if (result.problem.code != kExitOk && !result.saved) {
    // Nothing more to say.
  } else if (options.check) {
    nlohmann::json changes = nlohmann::json::object();
    for (const FieldChange& change : Changes(result.held, result.written)) {
      // The password says only that it changes.
      changes[change.field] = change.password
                                  ? nlohmann::json{{"changed", true}}
                                  : nlohmann::json{{"from", change.from}, {"to", change.to}};
    }
    json["changes"] = changes;
  } else {
    json["restarted"] = result.restarted;
    json["verified"] = result.verified;
    json["settings"] = SettingsJson(result.written, PasswordShown::Masked);
  }
  return json;
}

std::optional<Problem> LoadProfile(const std::string& fileName, GivenChange& change) {
  // A profile is a few hundred bytes; /dev/zero or a wrong file must not fill the memory.
  std::string json;
  if (const auto error = ReadFileStart(fileName, kMaxProfileBytes + 1, json)) {
    return Problem{kExitUsage, "cannot read " + fileName + ": " + *error};
  }
  if (json.size() > kMaxProfileBytes) {
    return Problem{kExitUsage, fileName + ": larger than " +
                                   std::to_string(kMaxProfileBytes / 1024) + " KiB: not a profile"};
  }
  if (std::string error; !ParseProfile(json, change, error)) {
    return Problem{kExitUsage, fileName + ": " + error};
  }
  return std::nullopt;
}

// The change the options of write ask for, over the profile when one is given, checked
// completely before any printer is opened.
std::optional<Problem> ChangeFromOptions(const Arguments& arguments, const std::string& profile,
                                         CliIo& io, SettingsChange& change,
                                         std::vector<std::string>& notes) {
  GivenChange base;
  if (!profile.empty()) {
    if (auto problem = LoadProfile(profile, base)) return problem;
  }
  GivenChange given;
  if (arguments.Has(Option::Mode)) {
    given.mode = ModeFromName(arguments.Value(Option::Mode));
    if (!given.mode) return Problem{kExitUsage, "--mode takes sta or ap"};
  }
  if (arguments.Has(Option::Ssid)) given.ssid = arguments.Value(Option::Ssid);
  if (arguments.Has(Option::Encryption)) {
    given.encryption = EncryptionFromName(arguments.Value(Option::Encryption));
    if (!given.encryption) {
      return Problem{kExitUsage, "unknown encryption \"" + arguments.Value(Option::Encryption) +
                                     "\": AUTO, WEP, WPA_PSK, WPA2_PSK, WPA_WPA2_PSK or "
                                     "WPA2_ENTERPRISE"};
    }
  }
  given.dynamic = arguments.Has(Option::Dynamic);
  if (given.dynamic && (arguments.Has(Option::IpAddress) || arguments.Has(Option::Netmask) ||
                        arguments.Has(Option::Gateway))) {
    return Problem{kExitUsage, "--dynamic goes without --ip, --netmask and --gateway"};
  }
  if (arguments.Has(Option::IpAddress)) SetIpText(given, arguments.Value(Option::IpAddress));
  if (arguments.Has(Option::Netmask)) given.netmask = arguments.Value(Option::Netmask);
  if (arguments.Has(Option::Gateway)) given.gateway = arguments.Value(Option::Gateway);
  if (arguments.Has(Option::PasswordStdin)) {
    given.password = io.readPassword ? io.readPassword() : std::nullopt;
    if (!given.password) return Problem{kExitUsage, "no password on standard input"};
    if (given.password->find('\n') != std::string::npos) {
      return Problem{kExitUsage,
                     "standard input holds more than one line, and a password is one line: give "
                     "the password alone"};
    }
    if (given.password->starts_with("\xEF\xBB\xBF")) {
      return Problem{kExitUsage,
                     "standard input starts with a byte order mark (EF BB BF), which is no part "
                     "of a password: save the file without it"};
    }
  }
  MergeChange(base, given);
  if (auto error = CheckGiven(base, change, notes)) return Problem{kExitUsage, *error};
  return std::nullopt;
}

// Writes one printer and, with --verify after its restart, waits for it to come back: each
// printer is followed from the moment its restart request is answered.
WriteResult WriteAndVerify(UsbPrn& prn, const std::string& path, const WriteOptions& options,
                           CliIo& io) {
  WriteResult result = WriteOne(prn, path, options, io);
  if (options.verify && result.restarted && result.problem.code == kExitOk) {
    AwaitRestarts(prn, {&result}, io);
  }
  return result;
}

// A stream buffer for one printer's thread: what it writes goes to the shared stream at each
// flush, whole, under the lock that the threads share.
class SharedLines : public std::stringbuf {
 public:
  SharedLines(std::ostream& target, std::mutex& lock) : target_(target), lock_(lock) {}

 protected:
  int sync() override {
    const std::lock_guard hold(lock_);
    target_ << str() << std::flush;
    str({});
    return 0;
  }

 private:
  std::ostream& target_;
  std::mutex& lock_;
};

// The printers of one command, written side by side: each on a thread of its own with a
// connection of its own, so that its exchanges stay in order and no printer waits for another.
// What a printer has to say on the way (a note) is written as it happens, so that a closed
// standard error stops its save as it would stop one printer's.
class SideBySide {
 public:
  SideBySide(const std::vector<std::string>& paths, const WriteOptions& options, CliIo& io)
      : runs_(paths.size()), connections_(paths.size()) {
    for (std::size_t i = 0; i < paths.size(); ++i) {
      threads_.emplace_back([this, i, &paths, &options, &io] {
        std::ostringstream unused;
        SharedLines lines(io.err, outputLock_);
        std::ostream err(&lines);
        CliIo own{unused, err, nullptr, false, io.restartWait};
        own.quiet = io.quiet;
        connections_[i] = std::make_unique<UsbPrn>();
        WriteResult result = WriteAndVerify(*connections_[i], paths[i], options, own);
        err.flush();
        const std::lock_guard lock(mutex_);
        runs_[i].result = std::move(result);
        runs_[i].done = true;
        changed_.notify_one();
      });
    }
  }
  ~SideBySide() {
    for (std::thread& thread : threads_) thread.join();
  }
  SideBySide(const SideBySide&) = delete;
  SideBySide& operator=(const SideBySide&) = delete;

  // Hands each result to show as it is known: in list order, or with inCompletionOrder as each
  // printer ends. Returns the results in list order once all have ended.
  template <typename Show>
  std::vector<WriteResult> Collect(bool inCompletionOrder, Show show) {
    std::vector<bool> shown(runs_.size(), false);
    std::size_t nextInOrder = 0;
    const auto showable = [&](std::size_t i) {
      return runs_[i].done && !shown[i] && (inCompletionOrder || i == nextInOrder);
    };
    std::unique_lock lock(mutex_);
    for (std::size_t left = runs_.size(); left > 0;) {
      changed_.wait(lock, [&] {
        for (std::size_t i = 0; i < runs_.size(); ++i) {
          if (showable(i)) return true;
        }
        return false;
      });
      for (std::size_t i = 0; i < runs_.size(); ++i) {
        if (!showable(i)) continue;
        shown[i] = true;
        --left;
        while (nextInOrder < runs_.size() && shown[nextInOrder]) ++nextInOrder;
        const std::lock_guard output(outputLock_);
        show(runs_[i].result);
      }
    }
    std::vector<WriteResult> results;
    for (Run& run : runs_) results.push_back(std::move(run.result));
    return results;
  }

 private:
  struct Run {
    WriteResult result;
    bool done = false;
  };
  std::mutex mutex_;
  std::mutex outputLock_;  // standard output and error
  std::condition_variable changed_;
  std::vector<Run> runs_;
  // Each libusb ends only once every printer is done: libusb can lose a device that leaves or
  // joins the bus while it ends, and the others may still be restarting.
  std::vector<std::unique_ptr<UsbPrn>> connections_;
  std::vector<std::thread> threads_;
};

// write and apply: one printer, or with all every attached printer side by side.
int RunWrites(const Arguments& arguments, const std::string& profile, bool all, bool arrayJson,
              CliIo& io) {
  // From here a signal, or a closed standard output or error, lets the save under way end and
  // stops at the next safe point.
  const InterruptGuard interrupts;
  const bool json = arguments.Has(Option::Json);
  if (all && arguments.Has(Option::Device)) {
    return Fails(io, {kExitUsage, "--all goes without --device"}, json);
  }
  if (arguments.Has(Option::Check) && arguments.Has(Option::Force)) {
    return Fails(io, {kExitUsage, "--check goes without --force"}, json);
  }
  WriteOptions options;
  std::vector<std::string> notes;
  if (auto problem = ChangeFromOptions(arguments, profile, io, options.change, notes)) {
    return Fails(io, *problem, json);
  }
  options.restart = arguments.Has(Option::NoRestart) ? Restart::No : Restart::Yes;
  options.verify = arguments.Has(Option::Verify);
  options.check = arguments.Has(Option::Check);
  options.force = arguments.Has(Option::Force);
  for (const std::string& note : notes) Note(io, "note: " + note);

  std::vector<std::string> paths;
  {
    UsbPrn prn;
    if (auto problem = Choose(prn, arguments.Value(Option::Device), all, paths)) {
      return Fails(io, *problem, json);
    }
  }
  int exitCode = kExitOk;
  int failures = 0;
  std::vector<std::string> succeeded;  // as standard output shows them
  std::vector<std::string> notWritten;
  bool stopShown = false;
  const auto show = [&](const WriteResult& result) {
    // The first printer that a signal or a closed output stopped before its save says so; the
    // others it stopped there are named once at the end, as printers not written.
    const bool stopped = !result.saved && result.problem.code > kExitSignal;
    if (stopped && stopShown) {
      notWritten.push_back(result.path);
      return;
    }
    stopShown = stopShown || stopped;
    if (result.problem.code != kExitOk) {
      Account(io, result.problem.message);
      ++failures;
      return;
    }
    if (io.quiet) return;
    succeeded.push_back(result.path + ": " +
                        (options.check ? CheckSummary(result) : Summary(result) + '\n'));
    if (!json) io.out << succeeded.back() << std::flush;
  };
  std::vector<WriteResult> results;
  if (paths.size() == 1) {
    UsbPrn prn;
    results.push_back(WriteAndVerify(prn, paths.front(), options, io));
    show(results.front());
  } else {
    SideBySide writes(paths, options, io);
    results = writes.Collect(io.outTerminal, show);
  }

  nlohmann::json array = nlohmann::json::array();
  for (const WriteResult& result : results) {
    array.push_back(ResultJson(result, options));
    if (result.problem.code != kExitOk && exitCode == kExitOk) exitCode = result.problem.code;
  }
  if (json && (arrayJson || !array.empty())) {
    io.out << JsonText(arrayJson ? array : array.front());
  }
  // What a closed standard output did not take goes to standard error.
  if (OutputError(io.out)) {
    for (const std::string& lines : succeeded) {
      for (std::size_t start = 0, end; (end = lines.find('\n', start)) != std::string::npos;
           start = end + 1) {
        Complain(io, lines.substr(start, end - start));
      }
    }
  }
  if (paths.size() > 1 && failures > 0) {
    Account(io,
            std::to_string(failures) + " of " + std::to_string(paths.size()) + " printers failed");
  }
  if (const int signal = InterruptGuard::Pending(); signal != 0) {
    std::string message = IsClosedOutput(signal)
                              ? "stopped: standard output or error was closed (SIGPIPE)"
                              : "interrupted by " + SignalName(signal);
    if (paths.size() > 1 && !notWritten.empty()) {
      message += "; " + std::to_string(notWritten.size()) + " of " + std::to_string(paths.size()) +
                 " printers not written:";
      for (std::size_t i = 0; i < notWritten.size(); ++i) {
        message += (i == 0 ? " " : ", ") + notWritten[i];
      }
    }
    Account(io, message);
    return kExitSignal + signal;
  }
  return exitCode;
}

int Write(const Arguments& arguments, CliIo& io) {
  return RunWrites(arguments, arguments.Value(Option::From), false, false, io);
}

int Apply(const Arguments& arguments, CliIo& io) {
  return RunWrites(arguments, arguments.files.front(), arguments.Has(Option::All), true, io);
}

}  // namespace

const Command kWriteCommand{
    "write",
    "write [--device PATH] [--mode sta|ap] [--ssid SSID] [--encryption NAME] [--password-stdin]\n"
    "        [--dynamic | --ip A --netmask M --gateway G] [--from FILE] [--no-restart] "
    "[--verify]\n"
    "        [--check | --force] [--json] [--quiet]",
    "reads the values, changes those given (options over the profile FILE), writes all seven,\n"
    "stores them and restarts the printer, unless it holds these values already; what is\n"
    "given is checked by the rules of write --help (SSID, addresses, a password that fits\n"
    "the encryption) before any printer is opened",
    "printer-wifi write --ssid Office --encryption WPA2_PSK --password-stdin --verify",
    {Option::Device, Option::Mode, Option::Ssid, Option::Encryption, Option::PasswordStdin,
     Option::Dynamic, Option::IpAddress, Option::Netmask, Option::Gateway, Option::From,
     Option::NoRestart, Option::Verify, Option::Check, Option::Force, Option::Json, Option::Quiet},
    {},
    false,
    Write};

const Command kApplyCommand{
    "apply",
    "apply FILE [--device PATH | --all] [--password-stdin] [--no-restart] [--verify]\n"
    "        [--check | --force] [--json] [--quiet]",
    "writes the profile, as write --from FILE does; with --all to every attached printer,\n"
    "one result line each",
    "printer-wifi apply shop.json --all --password-stdin --verify < shop-password.txt",
    {Option::Device, Option::All, Option::PasswordStdin, Option::NoRestart, Option::Verify,
     Option::Check, Option::Force, Option::Json, Option::Quiet},
    // The values of write, over those of the profile.
    {Option::Mode, Option::Ssid, Option::Encryption, Option::Dynamic, Option::IpAddress,
     Option::Netmask, Option::Gateway},
    true,
    Apply};

}  // namespace pwc
