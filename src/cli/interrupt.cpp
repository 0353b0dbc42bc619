#include "cli/interrupt.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>

namespace pwc {
namespace {

constexpr std::array<int, 4> kHeld{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Set by the handlers, read by every printer's thread.
std::atomic<int> pending{0};
std::atomic<int> outputClosed{0};
static_assert(std::atomic<int>::is_always_lock_free, "read and written in a signal handler");
std::array<struct sigaction, kHeld.size()> previous{};
struct sigaction previousPipe {};

// Every write to the closed stream raises it again: never the second signal that ends the
// program, and no reason to end a save.
void NoteClosedOutput(int /*signal*/) {
  outputClosed = 1;
}

// A line that cannot be written changes nothing: the command stops all the same.
void ToStandardError(const char* bytes, std::size_t count) {
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, bytes, count);
}

void Hold(int signal) {
  if (pending == 0) {
    pending = signal;
    ToStandardError(kStoppingAfterSaves, sizeof kStoppingAfterSaves - 1);
    return;
  }
  // The second one: the user means it.
  if (!WriteUnaccounted(ToStandardError) && SaveUnderWay()) {
    ToStandardError(kInterruptedDuringSave, sizeof kInterruptedDuringSave - 1);
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);  // delivered, and fatal, once this handler returns
}

}  // namespace

InterruptGuard::InterruptGuard() {
  pending = 0;
  outputClosed = 0;
  struct sigaction action {};
  action.sa_handler = Hold;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kHeld.size(); ++i) sigaction(kHeld[i], &action, &previous[i]);
  action.sa_handler = NoteClosedOutput;
  sigaction(SIGPIPE, &action, &previousPipe);
}

InterruptGuard::~InterruptGuard() {
  for (std::size_t i = 0; i < kHeld.size(); ++i) sigaction(kHeld[i], &previous[i], nullptr);
  sigaction(SIGPIPE, &previousPipe, nullptr);
}

int InterruptGuard::Pending() {
  if (pending != 0) return pending;
  return outputClosed != 0 ? SIGPIPE : 0;
}

std::string SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGQUIT:
      return "SIGQUIT";
    case SIGPIPE:
      return "SIGPIPE";
    default:
      return "signal " + std::to_string(signal);
  }
}

bool IsClosedOutput(int signal) {
  return signal == SIGPIPE;
}

}  // namespace pwc
