#include "cli/password_input.h"

#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace pwc {
namespace {

// Longer than any password a request carries; a longer line is refused as too long.
constexpr std::size_t kMaxLine = 1024;

termios savedTerminal{};
termios silentTerminal{};

// Signals whose default ends the program (the real-time ones too, below), and those that stop
// it (Ctrl-Z, a background read or write). SIGKILL cannot be caught.
constexpr std::array kEnding{SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                             SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,
                             SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
                             SIGPROF, SIGIO,   SIGPWR,    SIGSYS};
constexpr std::array kStopping{SIGTSTP, SIGTTIN, SIGTTOU};
std::array<struct sigaction, NSIG> previous{};  // by signal number

template <typename Handle>
void ForEachEndingSignal(Handle handle) {
  for (const int signal : kEnding) handle(signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) handle(signal);
}

void SetAction(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

// The terminal as it was, then the signal's own effect.
void RestoreAndEnd(int signal) {
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
  SetAction(signal, SIG_DFL);
  std::raise(signal);  // delivered once this handler returns
}

constexpr char kPrompt[] = "Wi-Fi password: ";

// Echo back on while stopped; hidden again once continued (fg), and the prompt again: the
// terminal dropped the part of the line typed before the stop.
void RestoreAndStop(int signal) {
  const int savedErrno = errno;
  tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  SetAction(signal, SIG_DFL);
  sigset_t only{};
  sigemptyset(&only);
  sigaddset(&only, signal);
  std::raise(signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);  // stops here until SIGCONT
  SetAction(signal, RestoreAndStop);
  tcsetattr(STDIN_FILENO, TCSANOW, &silentTerminal);
  if (write(STDERR_FILENO, kPrompt, sizeof kPrompt - 1) < 0) {
    // nothing to be done about a prompt that cannot be shown
  }
  errno = savedErrno;
}

// Takes over each signal but those ignored, which stay ignored.
void Handle(int signal, void (*handler)(int)) {
  auto& before = previous[static_cast<std::size_t>(signal)];
  if (sigaction(signal, nullptr, &before) != 0) return;
  if ((before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler == SIG_IGN) return;
  SetAction(signal, handler);
}

void HideInput() {
  ForEachEndingSignal([](int signal) { Handle(signal, RestoreAndEnd); });
  for (const int signal : kStopping) Handle(signal, RestoreAndStop);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &silentTerminal);
}

void ShowInput() {
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
  const auto restore = [](int signal) {
    sigaction(signal, &previous[static_cast<std::size_t>(signal)], nullptr);
  };
  ForEachEndingSignal(restore);
  for (const int signal : kStopping) restore(signal);
}

// Standard input byte by byte, so that the password sits in one buffer that is cleared
// afterwards, not in stdio's. A terminal gives the line typed; anything else is read to its end,
// so that a line followed by more input reaches the caller whole instead of cut at its line end.
bool ReadInput(std::string& line, bool oneLine) {
  bool any = false;
  char byte = 0;
  while (line.size() <= kMaxLine) {
    const ssize_t got = read(STDIN_FILENO, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return any;
    any = true;
    if (oneLine && byte == '\n') return true;
    line.push_back(byte);
  }
  return true;
}

}  // namespace

std::optional<std::string> ReadPasswordLine() {
  const bool terminal = isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &savedTerminal) == 0;
  if (terminal) {
    silentTerminal = savedTerminal;
    silentTerminal.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    HideInput();
    // Only once the echo is off, so that nothing typed at the prompt is ever shown.
    std::fputs(kPrompt, stderr);
    std::fflush(stderr);
  }
  std::string line;
  line.reserve(kMaxLine + 1);  // no reallocation leaves a copy behind
  const bool got = ReadInput(line, terminal);
  if (terminal) {
    ShowInput();
    std::fputs("\n", stderr);
  }
  std::optional<std::string> password;
  if (got) {
    for (const char end : {'\n', '\r'}) {
      if (!line.empty() && line.back() == end) line.pop_back();
    }
    password = line;
  }
  line.resize(line.capacity());  // within the reserved buffer: the whole of it cleared
  explicit_bzero(line.data(), line.size());
  return password;
}

}  // namespace pwc
