#include "cli/restart_wait.h"

#include <algorithm>
#include <ostream>
#include <thread>
#include <vector>

#include "cli/failure_report.h"
#include "cli/interrupt.h"
#include "cli/printer_access.h"

namespace pwc {
namespace {

using Clock = std::chrono::steady_clock;

// A printer told to restart leaves the bus within this time; one still there has not restarted.
constexpr std::chrono::seconds kLeaveWait{5};
// Often enough to see a printer that restarts within a tenth of a second off the bus.
constexpr std::chrono::milliseconds kPollInterval{10};

std::string Seconds(std::chrono::milliseconds wait) {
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
    const std::vector<std::string> attached = prn.AttachedPaths();
    const bool listed = std::find(attached.begin(), attached.end(), restart.path) != attached.end();
    const auto since = Clock::now() - restart.answeredAt;
    left = left || !listed || prn.Departures(restart.path) > restart.departuresBefore ||
           since >= leaveWait;
    const bool late = since >= io.restartWait;
    if (left && listed) {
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
    std::this_thread::sleep_for(kPollInterval);
  }
  if (shown >= 0) io.err << std::endl;
  return waited;
}

}  // namespace pwc
