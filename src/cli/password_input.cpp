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

// Signals that end the program, and those that stop it (Ctrl-Z, a background read or write).
constexpr std::array<int, 4> kEnding{SIGINT, SIGTERM, SIGQUIT, SIGHUP};
constexpr std::array<int, 3> kStopping{SIGTSTP, SIGTTIN, SIGTTOU};
std::array<struct sigaction, kEnding.size() + kStopping.size()> previous{};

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

// Echo back on while stopped; hidden again once continued (fg).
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
  errno = savedErrno;
}

void HideInput() {
  std::size_t i = 0;
  for (const int signal : kEnding) sigaction(signal, nullptr, &previous[i++]);
  for (const int signal : kStopping) sigaction(signal, nullptr, &previous[i++]);
  for (const int signal : kEnding) SetAction(signal, RestoreAndEnd);
  for (const int signal : kStopping) SetAction(signal, RestoreAndStop);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &silentTerminal);
}

void ShowInput() {
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
  std::size_t i = 0;
  for (const int signal : kEnding) sigaction(signal, &previous[i++], nullptr);
  for (const int signal : kStopping) sigaction(signal, &previous[i++], nullptr);
}

// One line from standard input, byte by byte: nothing of the input after it is taken, and the
// password sits in one buffer that is cleared afterwards, not in stdio's.
bool ReadLine(std::string& line) {
  char byte = 0;
  while (line.size() <= kMaxLine) {
    const ssize_t got = read(STDIN_FILENO, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return !line.empty();
    if (byte == '\n') return true;
    line.push_back(byte);
  }
  return true;
}

}  // namespace

std::optional<QString> ReadPasswordLine() {
  const bool terminal = isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &savedTerminal) == 0;
  if (terminal) {
    std::fputs("Wi-Fi password: ", stderr);
    std::fflush(stderr);
    silentTerminal = savedTerminal;
    silentTerminal.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    HideInput();
  }
  std::string line;
  line.reserve(kMaxLine + 1);  // no reallocation leaves a copy behind
  const bool got = ReadLine(line);
  if (terminal) {
    ShowInput();
    std::fputs("\n", stderr);
  }
  std::optional<QString> password;
  if (got) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    password = QString::fromLocal8Bit(line);
  }
  line.resize(line.capacity());  // within the reserved buffer: the whole of it cleared
  explicit_bzero(line.data(), line.size());
  return password;
}

}  // namespace pwc
