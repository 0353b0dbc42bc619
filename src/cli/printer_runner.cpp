#include "cli/printer_runner.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "cli/failure_report.h"
#include "cli/interrupt.h"
#include "cli/output.h"
#include "cli/printer_access.h"
#include "cli/settings_model.h"

namespace pwc {
namespace {

struct Ran {
  std::size_t index = 0;  // in list order
  std::string path;
  PrinterOutcome outcome;
};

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

// The printers of one command, side by side: each on a thread of its own with a connection of
// its own over the run's one bus, so that its exchanges stay in order and no printer waits for
// another, and the bus is listed once for all of them. What a printer has to say on the way (a
// note) is written as it happens, so that a closed standard error stops its job as it would stop
// one printer's.
class SideBySide {
 public:
  SideBySide(UsbBus& bus, const std::vector<std::string>& paths, const PrinterJob& job, CliIo& io,
             PrinterAccounts& accounts)
      : runs_(paths.size()), connections_(paths.size()) {
    for (std::size_t i = 0; i < paths.size(); ++i) {
      threads_.emplace_back([this, i, &bus, &paths, &job, &io, &accounts] {
        std::ostringstream unused;
        SharedLines lines(io.err, outputLock_);
        std::ostream err(&lines);
        CliIo own{unused, err, nullptr, false, io.restartWait};
        own.quiet = io.quiet;
        connections_[i] = std::make_unique<UsbPrn>(bus);
        const PrinterAccounts::Working working(accounts, i);
        Ran ran{i, paths[i], job(*connections_[i], paths[i], own)};
        err.flush();
        const std::lock_guard lock(mutex_);
        runs_[i] = std::move(ran);
        changed_.notify_one();
      });
    }
  }
  ~SideBySide() {
    for (std::thread& thread : threads_) thread.join();
  }
  SideBySide(const SideBySide&) = delete;
  SideBySide& operator=(const SideBySide&) = delete;

  // Hands each result to show as soon as it is known, so that a printer done is told of while
  // others still work. Returns the results in list order once all have ended.
  std::vector<Ran> Collect(const std::function<void(const Ran&)>& show) {
    std::vector<bool> shown(runs_.size(), false);
    const auto showable = [&](std::size_t i) { return runs_[i].has_value() && !shown[i]; };
    const auto anyShowable = [&] {
      for (std::size_t i = 0; i < runs_.size(); ++i) {
        if (showable(i)) return true;
      }
      return false;
    };
    std::unique_lock lock(mutex_);
    for (std::size_t left = runs_.size(); left > 0;) {
      changed_.wait(lock, anyShowable);
      for (std::size_t i = 0; i < runs_.size(); ++i) {
        if (!showable(i)) continue;
        shown[i] = true;
        --left;
        const std::lock_guard output(outputLock_);
        show(*runs_[i]);
      }
    }
    std::vector<Ran> results;
    for (std::optional<Ran>& run : runs_) results.push_back(std::move(*run));
    return results;
  }

 private:
  std::mutex mutex_;
  std::mutex outputLock_;  // standard output and error
  std::condition_variable changed_;
  std::vector<std::optional<Ran>> runs_;  // each printer's, once it has ended
  std::vector<std::unique_ptr<UsbPrn>> connections_;
  std::vector<std::thread> threads_;
};

// What the command says of its printers: each result as it is known, then what they come to.
class Report {
 public:
  Report(const Printers& printers, std::size_t count, CliIo& io, PrinterAccounts& accounts)
      : printers_(printers), count_(count), io_(io), accounts_(accounts) {}

  void Show(const Ran& ran) {
    const PrinterOutcome& outcome = ran.outcome;
    // The first printer that a signal or a closed output stopped before it acted says so; the
    // others it stopped there are named once at the end.
    const bool stopped = !outcome.acted && outcome.problem.code > kExitSignal;
    if (stopped && stopShown_) {
      notDone_.push_back(ran.index);
      return;
    }
    stopShown_ = stopShown_ || stopped;
    if (outcome.problem.code != kExitOk) {
      Account(io_, outcome.problem.message);
      accounts_.Accounted(ran.index);
      ++failures_;
      return;
    }
    if (io_.quiet) return;
    succeeded_.push_back(ran.path + ": " + outcome.shown);
    if (printers_.json) return;  // told of in the JSON at the end
    io_.out << succeeded_.back() << std::flush;
    accounts_.Accounted(ran.index);
  }

  // The JSON, what a closed standard output did not take, the count of failures and the stop;
  // gives the exit code.
  int Finish(const std::vector<Ran>& results) {
    int exitCode = kExitOk;
    nlohmann::json array = nlohmann::json::array();
    for (const Ran& ran : results) {
      array.push_back(ran.outcome.json);
      if (exitCode == kExitOk) exitCode = ran.outcome.problem.code;
    }
    if (printers_.json && (printers_.jsonArray || !array.empty())) {
      io_.out << JsonText(printers_.jsonArray ? array : array.front()) << std::flush;
      for (const Ran& ran : results) accounts_.Accounted(ran.index);
    }
    if (OutputError(io_.out)) RelaySucceeded();
    if (count_ > 1 && failures_ > 0) {
      Account(io_,
              std::to_string(failures_) + " of " + std::to_string(count_) + " printers failed");
    }
    if (const int signal = InterruptGuard::Pending(); signal != 0) {
      Account(io_, StopMessage(signal, results));
      for (const std::size_t index : notDone_) accounts_.Accounted(index);
      return kExitSignal + signal;
    }
    return exitCode;
  }

 private:
  // What standard output did not take goes to standard error, line by line.
  void RelaySucceeded() {
    for (const std::string& lines : succeeded_) {
      for (std::size_t start = 0, end; (end = lines.find('\n', start)) != std::string::npos;
           start = end + 1) {
        Complain(io_, lines.substr(start, end - start));
      }
    }
  }

  std::string StopMessage(int signal, const std::vector<Ran>& results) const {
    std::string message = IsClosedOutput(signal)
                              ? "stopped: standard output or error was closed (SIGPIPE)"
                              : "interrupted by " + SignalName(signal);
    if (count_ > 1 && !notDone_.empty()) {
      message += "; " + std::to_string(notDone_.size()) + " of " + std::to_string(count_) +
                 " printers not " + printers_.done + ":";
      std::vector<std::size_t> inListOrder = notDone_;
      std::sort(inListOrder.begin(), inListOrder.end());
      for (std::size_t i = 0; i < inListOrder.size(); ++i) {
        message += (i == 0 ? " " : ", ") + results[inListOrder[i]].path;
      }
    }
    return message;
  }

  const Printers& printers_;
  std::size_t count_;
  CliIo& io_;
  int failures_ = 0;
  PrinterAccounts& accounts_;
  std::vector<std::string> succeeded_;  // as standard output shows them
  std::vector<std::size_t> notDone_;    // by index
  bool stopShown_ = false;
};

}  // namespace

int RunOnPrinters(const Printers& printers, const PrinterJob& job, CliIo& io) {
  // One libusb for the whole run, which ends once every printer is done: libusb can lose a
  // device that leaves or joins the bus while it ends, and some printers may still be restarting.
  UsbBus bus;
  std::vector<std::string> paths;
  {
    UsbPrn prn(bus);
    if (auto problem = Choose(prn, printers.device, printers.all, paths)) {
      return Fails(io, *problem, printers.json);
    }
  }
  PrinterAccounts accounts(paths);
  Report report(printers, paths.size(), io, accounts);
  std::vector<Ran> results;
  if (paths.size() == 1) {
    UsbPrn prn(bus);
    {
      const PrinterAccounts::Working working(accounts, 0);
      results.push_back({0, paths.front(), job(prn, paths.front(), io)});
    }
    report.Show(results.front());
  } else {
    SideBySide runs(bus, paths, job, io, accounts);
    results = runs.Collect([&report](const Ran& ran) { report.Show(ran); });
  }
  return report.Finish(results);
}

}  // namespace pwc
