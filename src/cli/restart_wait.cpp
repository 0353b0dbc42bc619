/*
 * Follows printers through a restart and checks that they hold the values written to them.
 * AwaitRestarts polls one device list for all of them; a printer must first count as gone and then
 * be listed before OpenAt and VerifyOpen run on it. Outcomes go through the pointers into the
 * caller's WriteResults, which must therefore outlive the call. A printer leaves the pending list
 * once its outcome is known, and the loop ends when none is left or a signal arrives.
 */
#include "cli/restart_wait.h"

#include <algorithm>
#include <ostream>
#include <thread>

#include "cli/failure_report.h"
#include "cli/interrupt.h"
#include "cli/settings_text.h"
#include "link/prn_channel.h"

namespace pwc {
namespace {

using Clock = std::chrono::steady_clock;

// A printer told to restart leaves the bus within this time; one still there has not restarted.
constexpr std::chrono::seconds kLeaveWait{5};
// Often enough to see a printer that restarts within a tenth of a second off the bus.
constexpr std::chrono::milliseconds kPollInterval{10};

std::string Seconds(std::chrono::milliseconds wait) {
  // Whole seconds go out without decimals: 2000 gives "2". Below, 1500 becomes "1.500000" and is
  // trimmed to "1.5"; as some digit after the point is not zero there, the trimming never reaches
  // the point.
  if (wait.count() % 1000 == 0) return std::to_string(wait.count() / 1000);
  std::string text = std::to_string(static_cast<double>(wait.count()) / 1000.0);
  text.erase(text.find_last_not_of('0') + 1);
  return text;
}

std::string Joined(const std::vector<std::string>& parts, const char* separator) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
  return text;
}

}  // namespace

std::string Summary(const WriteResult& result) {
  if (!result.changed) return "unchanged";
  std::string summary = result.restarted ? "saved, restarted" : "saved, not restarted";
  if (result.verified) summary += ", verified";
  return summary;
}

Problem Interrupted(const WriteResult& result, int signal) {
  return {kExitSignal + signal, result.path + ": " + Summary(result) + "; interrupted by " +
                                    SignalName(signal) + " before --verify read the values back"};
}

std::optional<Problem> VerifyOpen(UsbPrn& prn, const std::string& path,
                                  const WifiSettings& written) {
  PrnChannel channel(prn);
  SettingsRead read = ReadSettings(channel);
  // Closed before either outcome is looked at, so that AwaitRestarts can open the next printer
  // with the same prn.
  prn.Close();
  // The values went in; only the check failed, which is not a failed write.
  if (!read.result) {
    return Problem{kExitMismatch, path + ": verify failed: cannot read the values back: " +
                                      ExchangeFailureMessage(read.result)};
  }
  const std::vector<std::string> differences =
      Differences(written, read.settings, PasswordShown::Masked);
  if (differences.empty()) return std::nullopt;
  return Problem{kExitMismatch, path + ": verify failed: " + Joined(differences, "; ")};
}

void AwaitRestarts(UsbPrn& prn, const std::vector<WriteResult*>& waiting, CliIo& io) {
  struct Waiting {
    WriteResult* result = nullptr;
    bool left = false;  // seen off the bus, or listed for too long to be restarting
  };
  std::vector<Waiting> pending(waiting.size());
  std::transform(waiting.begin(), waiting.end(), pending.begin(),
                 [](WriteResult* result) { return Waiting{result}; });
  const auto start = Clock::now();
  int shown = -1;
  while (!pending.empty()) {
    if (const int signal = InterruptGuard::Pending(); signal != 0) {
      // Printers that already have an outcome are off this list and keep it.
      for (const Waiting& restart : pending) {
        restart.result->problem = Interrupted(*restart.result, signal);
      }
      break;
    }
    const std::vector<std::string> attached = prn.AttachedPaths();
    const auto now = Clock::now();
    for (auto restart = pending.begin(); restart != pending.end();) {
      WriteResult& result = *restart->result;
      const bool listed =
          std::find(attached.begin(), attached.end(), result.path) != attached.end();
      const auto since = now - result.restartedAt;
      if (!restart->left) {
        // A growing departure count reveals a printer that left and came back between two polls.
        // The time limit is the shorter of the two waits: with a restartWait of 3 s, a printer
        // listed throughout is tried at 3 s instead of 5, and so before it is given up.
        restart->left = !listed || prn.Departures(result.path) > result.departuresBefore ||
                        since >= std::min<Clock::duration>(kLeaveWait, io.restartWait);
      }
      const bool late = since >= io.restartWait;
      bool done = false;
      if (restart->left && listed) {
        if (auto problem = OpenAt(prn, result.path)) {
          // A printer just back may not open yet, so a failure is dropped and tried again at the
          // next poll until the wait is over.
          if (late) {
            result.problem = *problem;
            done = true;
          }
        } else {
          if (auto mismatch = VerifyOpen(prn, result.path, result.written)) {
            result.problem = *mismatch;
          } else {
            result.verified = true;
          }
          done = true;
        }
      } else if (late) {
        // Once late, left is true as well, because its own limit is no longer than restartWait; so
        // this branch means the printer is not listed.
        result.problem = {kExitNoPrinter, result.path + " did not come back within " +
                                              Seconds(io.restartWait) + " s after the restart"};
        done = true;
      }
      restart = done ? pending.erase(restart) : restart + 1;
    }
    if (pending.empty()) break;
    const auto seconds = static_cast<int>(
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count());
    // Redrawn when the second changes, not at each poll; shown starts at -1 so that second 0 is
    // drawn too.
    if (io.progress && seconds != shown) {
      shown = seconds;
      io.err << "\rwaiting for " << pending.size()
             << (pending.size() == 1 ? " printer" : " printers") << " to restart: " << seconds
             << " s " << std::flush;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  // Ends the progress line, if one was drawn, so that later messages start on a line of their own.
  if (shown >= 0) io.err << std::endl;
}

}  // namespace pwc
