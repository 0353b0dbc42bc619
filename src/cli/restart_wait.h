#pragma once

// The wait for a printer that restarts after its restart request was answered.

#include <chrono>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/messages.h"
#include "link/usb_prn.h"

namespace pwc {

// A restart under way: the printer's path, when it answered the request, and how often it had
// left the bus before.
struct RestartAsked {
  std::string path;
  std::chrono::steady_clock::time_point answeredAt;
  int departuresBefore = 0;
};

// How the wait ended: the printer back and open, a signal, or why the printer is not open.
struct RestartWaited {
  int signal = 0;                  // the signal that stopped the wait, 0 for none
  std::optional<Problem> problem;  // not back within io.restartWait, or back but not to be opened
};

// After "power_reset" the printer leaves the bus and comes back. Waits for that, woken by the
// bus's reports of the printer leaving and arriving (where the system has none, by a look at the
// device list every few milliseconds), and opens the printer as soon as it is back; one still
// listed after a few seconds is taken as back. Looks for a signal at least every 100 ms and shows
// the wait on a terminal.
RestartWaited AwaitRestart(UsbPrn& prn, const RestartAsked& restart, CliIo& io);

}  // namespace pwc
