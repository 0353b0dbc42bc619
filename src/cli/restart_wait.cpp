#include "cli/restart_wait.h"

#include <algorithm>
#include <ostream>
#include <vector>

#include "cli/failure_report.h"
#include "cli/interrupt.h"
#include "cli/printer_access.h"

namespace pwc {
namespace {

using Clock = std::chrono::steady_clock;

// A printer told to restart leaves the bus within this time; one still there has not restarted.
constexpr std::chrono::seconds kLeaveWait{5};
// The longest wait between two looks for a signal: a Ctrl-C ends the wait about this soon.
constexpr std::chrono::milliseconds kSignalLookInterval{100};
// A printer listed again but not yet to be opened is tried again this soon.
constexpr std::chrono::milliseconds kOpenRetryInterval{10};

std::string Seconds(std::chrono::milliseconds wait) {
  // Whole seconds go out without decimals: 2000 gives "2". Below, 1500 becomes "1.500000" and is
  // trimmed to "1.5"; as some digit after the point is not zero there, the trimming never reaches
  // the point.
  if (wait.count() % 1000 == 0) return std::to_string(wait.count() / 1000);
  std::string text = std::to_string(static_cast<double>(wait.count()) / 1000.0);
  text.erase(text.find_last_not_of('0') + 1);
  return text;
}

// "waiting for 1 printer to restart: 3 s" on a terminal, each time the seconds change.
void ShowProgress(CliIo& io, Clock::time_point start, int& shown) {
  const auto seconds = static_cast<int>(
      std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count());
  if (!io.progress || seconds == shown) return;
  shown = seconds;
  io.err << "\rwaiting for 1 printer to restart: " << seconds << " s " << std::flush;
}

// When to look at the bus again if it reports nothing of the printer before: the next deadline,
// the next second shown, or the next look for a signal.
Clock::time_point NextLook(const RestartAsked& restart, const CliIo& io, bool left, bool retrying,
                           Clock::time_point start, int shown) {
  const auto now = Clock::now();
  auto next = std::min(now + kSignalLookInterval, restart.answeredAt + io.restartWait);
  if (!left) next = std::min(next, restart.answeredAt + kLeaveWait);
  if (retrying) next = std::min(next, now + kOpenRetryInterval);
  if (io.progress) next = std::min(next, start + std::chrono::seconds(shown + 1));
  return next;
}

}  // namespace

RestartWaited AwaitRestart(UsbPrn& prn, const RestartAsked& restart, CliIo& io) {
  const auto start = Clock::now();
  const auto leaveWait = std::min<Clock::duration>(kLeaveWait, io.restartWait);
  bool left = false;  // seen off the bus, or listed for too long to be restarting
  int shown = -1;
  RestartWaited waited;
  while (true) {
    if (const int signal = InterruptGuard::Pending(); signal != 0) {
      waited.signal = signal;
      break;
    }
    // Counted before the listing: a change after it ends the wait below at once.
    const int changes = prn.BusChanges(restart.path);
    const std::vector<std::string> attached = prn.AttachedPaths();
    const bool listed = std::find(attached.begin(), attached.end(), restart.path) != attached.end();
    const auto since = Clock::now() - restart.answeredAt;
    left = left || !listed || prn.Departures(restart.path) > restart.departuresBefore ||
           since >= leaveWait;
    const bool late = since >= io.restartWait;
    const bool retrying = left && listed;
    if (retrying) {
      std::optional<Problem> problem = OpenAt(prn, restart.path);
      if (!problem) break;
      if (late) {
        waited.problem = std::move(problem);
        break;
      }
    } else if (late) {
      waited.problem =
          Problem{kExitNoPrinter, restart.path + " did not come back within " +
                                      Seconds(io.restartWait) + " s after the restart"};
      break;
    }
    ShowProgress(io, start, shown);
    prn.AwaitBusChange(restart.path, changes, NextLook(restart, io, left, retrying, start, shown));
  }
  if (shown >= 0) io.err << std::endl;
  return waited;
}

}  // namespace pwc
