#include "cli/interrupt.h"

#include <unistd.h>

#include <array>
#include <csignal>

namespace pwc {
namespace {

constexpr std::array<int, 4> kHeld{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

volatile std::sig_atomic_t pending = 0;
volatile std::sig_atomic_t saving = 0;
std::array<struct sigaction, kHeld.size()> previous{};

void Hold(int signal) {
  if (pending == 0) {
    pending = signal;
    return;
  }
  // The second one: the user means it.
  if (saving != 0) {
    constexpr char kLine[] =
        "printer-wifi: interrupted again during a save: the printer may hold values sent but "
        "not stored; read it to see what it holds\n";
    // A line that cannot be written changes nothing: the signal ends the program all the same.
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kLine, sizeof kLine - 1);
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);  // delivered, and fatal, once this handler returns
}

}  // namespace

InterruptGuard::InterruptGuard() {
  pending = 0;
  struct sigaction action {};
  action.sa_handler = Hold;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kHeld.size(); ++i) sigaction(kHeld[i], &action, &previous[i]);
}

InterruptGuard::~InterruptGuard() {
  for (std::size_t i = 0; i < kHeld.size(); ++i) sigaction(kHeld[i], &previous[i], nullptr);
}

int InterruptGuard::Pending() {
  return pending;
}

SaveInProgress::SaveInProgress() {
  saving = 1;
}

SaveInProgress::~SaveInProgress() {
  saving = 0;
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
    default:
      return "signal " + std::to_string(signal);
  }
}

}  // namespace pwc
