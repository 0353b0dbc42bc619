#pragma once

// Ctrl-C, kill, a closed terminal while printer-wifi writes to printers: the save under way runs
// to its end, so that the printer is not left with values sent but not stored, and the command
// stops at the next safe point and says what each printer holds.

#include <cstddef>
#include <string>
#include <vector>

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

// The printers of the command under way, for the second signal, which ends the program at once,
// to say what each printer holds whose own line has not been written: nothing written yet, part
// of a save, or the values stored. Lives while the command runs on its printers.
class PrinterAccounts {
 public:
  explicit PrinterAccounts(const std::vector<std::string>& paths);
  ~PrinterAccounts();
  PrinterAccounts(const PrinterAccounts&) = delete;
  PrinterAccounts& operator=(const PrinterAccounts&) = delete;

  // While it lives, the printer at index is the one this thread works on: SaveInProgress and
  // NoteStored speak of it.
  class Working {
   public:
    Working(PrinterAccounts& accounts, std::size_t index);
    ~Working();
    Working(const Working&) = delete;
    Working& operator=(const Working&) = delete;
  };

  // The line of the printer at index has been written: a second signal says no more of it.
  void Accounted(std::size_t index);

  struct Entry;

 private:
  Entry* entries_;
  std::size_t count_;
};

// The printer of this thread has stored the values (a save that ended, or one whose restart
// request took the printer off the bus).
void NoteStored();

// For the handlers of each system: whether a SaveInProgress lives (safe to ask in a signal
// handler), and the line they write when the second signal comes during it with no account of
// printers to give.
bool SaveUnderWay();
inline constexpr char kInterruptedDuringSave[] =
    "printer-wifi: interrupted again during a save: the printer may hold values sent but not "
    "stored; read it to see what it holds\n";

// Writes with write a line for each printer of the command under way that its own line has not
// accounted for; false when there is no such command. Safe in a signal handler: it only reads
// lines made beforehand.
bool WriteUnaccounted(void (*write)(const char* bytes, std::size_t count));

// What the first signal says at once, on standard error: the command does not stop at once,
// and a second signal makes it.
inline constexpr char kStoppingAfterSaves[] =
    "printer-wifi: interrupted: the saves under way end first, so that no printer keeps values "
    "sent but not stored; a second Ctrl-C (or signal) stops them at once\n";

// "SIGINT" and the like.
std::string SignalName(int signal);

// Whether Pending's signal stands for a closed standard output or error (SIGPIPE). Never on
// Windows, where a write to a closed pipe fails without a signal.
bool IsClosedOutput(int signal);

}  // namespace pwc
