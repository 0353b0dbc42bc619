#pragma once

// Ctrl-C, kill, a closed terminal while printer-wifi writes to printers: the save under way runs
// to its end, so that the printer is not left with values sent but not stored, and the command
// stops at the next safe point and says what each printer holds.

#include <string>

namespace pwc {

// Holds SIGINT, SIGTERM, SIGHUP and SIGQUIT while it lives; puts back what was there before.
// A closed standard output or error (SIGPIPE) is held too, and never ends the program: the
// write that met it fails, and the command stops at the next safe point as for the others.
class InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  // The signal that arrived, 0 for none.
  static int Pending();
};

// Marks a save in progress: a second signal during it ends the program at once, with a line
// that says the printer may hold part of the save.
class SaveInProgress {
 public:
  SaveInProgress();
  ~SaveInProgress();
  SaveInProgress(const SaveInProgress&) = delete;
  SaveInProgress& operator=(const SaveInProgress&) = delete;
};

// For the handlers of each system: whether a SaveInProgress lives (safe to ask in a signal
// handler), and the line they write when the second signal comes during it.
bool SaveUnderWay();
inline constexpr char kInterruptedDuringSave[] =
    "printer-wifi: interrupted again during a save: the printer may hold values sent but not "
    "stored; read it to see what it holds\n";

// "SIGINT" and the like.
std::string SignalName(int signal);

// Whether Pending's signal stands for a closed standard output or error (SIGPIPE). Never on
// Windows, where a write to a closed pipe fails without a signal.
bool IsClosedOutput(int signal);

}  // namespace pwc
