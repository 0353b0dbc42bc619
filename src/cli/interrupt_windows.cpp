#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstddef>

#include "cli/interrupt.h"

namespace pwc {
namespace {

std::atomic<int> pending{0};
// Set once the command has said what each printer holds; a console that closes waits for it.
HANDLE reported = nullptr;
// Windows ends the process this long after a close, logoff or shutdown event at the latest.
constexpr DWORD kCloseWait = 4500;

// Console events as the signals the POSIX build holds: Ctrl-C SIGINT, Ctrl-Break SIGBREAK, a
// closed console, a logoff or a shutdown SIGTERM.
int SignalOf(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      return SIGINT;
    case CTRL_BREAK_EVENT:
      return SIGBREAK;
    default:
      return SIGTERM;
  }
}

void ToStandardError(const char* bytes, std::size_t count) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), bytes, static_cast<DWORD>(count), &written, nullptr);
}

// Runs on a thread of its own, while the main thread goes on.
BOOL WINAPI Hold(DWORD event) {
  int none = 0;
  if (pending.compare_exchange_strong(none, SignalOf(event))) {
    // The process ends when this returns from a close: first let the save and the report end.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
      WaitForSingleObject(reported, kCloseWait);
    } else {
      ToStandardError(kStoppingAfterSaves, sizeof kStoppingAfterSaves - 1);
    }
    return TRUE;
  }
  // The second one: the user means it.
  if (!WriteUnaccounted(ToStandardError) && SaveUnderWay()) {
    ToStandardError(kInterruptedDuringSave, sizeof kInterruptedDuringSave - 1);
  }
  return FALSE;  // the default: the process ends
}

}  // namespace

InterruptGuard::InterruptGuard() {
  pending = 0;
  if (reported == nullptr) reported = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ResetEvent(reported);
  SetConsoleCtrlHandler(Hold, TRUE);
}

InterruptGuard::~InterruptGuard() {
  SetEvent(reported);
  SetConsoleCtrlHandler(Hold, FALSE);
}

int InterruptGuard::Pending() {
  return pending;
}

std::string SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGBREAK:
      return "SIGBREAK";
    case SIGTERM:
      return "SIGTERM";
    default:
      return "signal " + std::to_string(signal);
  }
}

bool IsClosedOutput(int /*signal*/) {
  return false;
}

}  // namespace pwc
