// printer-wifi at its hidden password prompt on a real (pseudo-)terminal, as job control stops,
// continues and ends it: the echo comes back whenever the program leaves the prompt.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

template <typename Condition>
bool WaitFor(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The program on the slave side of master, in a session of its own, its foreground job. The
// session leader stands for the shell: it waits for the program and exits with its status.
struct Session {
  int master = -1;
  pid_t shell = -1;
  pid_t program = -1;

  bool Echo() const {
    termios settings{};
    return tcgetattr(master, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
  }
  char State() const {
    std::ifstream stat("/proc/" + std::to_string(program) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto end = line.rfind(") ");
    return end == std::string::npos ? '?' : line[end + 2];
  }
  void Type(const char* keys) const {
    ASSERT_GT(write(master, keys, std::char_traits<char>::length(keys)), 0);
  }
  // The shell's exit status: the program's, 128 + N when signal N ended it.
  int Finish() const {
    int status = 0;
    while (waitpid(shell, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

Session StartAtThePrompt() {
  Session session;
  session.master = posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(session.master, 0);
  EXPECT_EQ(grantpt(session.master), 0);
  EXPECT_EQ(unlockpt(session.master), 0);
  const std::string slave = ptsname(session.master);
  int pid[2];
  EXPECT_EQ(pipe(pid), 0);
  session.shell = fork();
  if (session.shell == 0) {
    setsid();
    const int tty = open(slave.c_str(), O_RDWR);  // becomes the controlling terminal
    const pid_t program = fork();
    if (program == 0) {
      setpgid(0, 0);
      signal(SIGTTOU, SIG_IGN);
      tcsetpgrp(tty, getpid());
      signal(SIGTTOU, SIG_DFL);
      dup2(tty, STDIN_FILENO);
      dup2(tty, STDOUT_FILENO);
      dup2(tty, STDERR_FILENO);
      execl(PRINTER_WIFI, PRINTER_WIFI, "write", "--password-stdin", nullptr);
      _exit(127);
    }
    setpgid(program, program);
    static_cast<void>(write(pid[1], &program, sizeof program));
    int status = 0;
    while (waitpid(program, &status, 0) < 0 && errno == EINTR) {
    }
    _exit(WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status));
  }
  EXPECT_EQ(read(pid[0], &session.program, sizeof session.program),
            ssize_t{sizeof session.program});
  close(pid[0]);
  close(pid[1]);
  // The prompt is out and the echo off.
  std::string shown;
  EXPECT_TRUE(WaitFor([&] {
    char buffer[256];
    const int flags = fcntl(session.master, F_GETFL);
    fcntl(session.master, F_SETFL, flags | O_NONBLOCK);
    const ssize_t got = read(session.master, buffer, sizeof buffer);
    fcntl(session.master, F_SETFL, flags);
    if (got > 0) shown.append(buffer, static_cast<std::size_t>(got));
    return shown.find("Wi-Fi password: ") != std::string::npos && !session.Echo();
  })) << shown;
  return session;
}

TEST(PasswordPrompt, EndingTheProgramThereGivesTheEchoBack) {
  const struct {
    const char* name;
    const char* keys;  // typed, else signal is sent
    int signal;
  } cases[] = {
      {"Ctrl-C", "\x03", SIGINT},
      {"Ctrl-\\", "\x1c", SIGQUIT},
      {"hang-up", nullptr, SIGHUP},
      {"kill", nullptr, SIGTERM},
      {"alarm", nullptr, SIGALRM},
      {"user signal", nullptr, SIGUSR1},
      {"closed pipe", nullptr, SIGPIPE},
      {"processor time limit", nullptr, SIGXCPU},
      {"real-time signal", nullptr, SIGRTMIN + 2},
  };
  for (const auto& [name, keys, signal] : cases) {
    SCOPED_TRACE(name);
    const Session session = StartAtThePrompt();
    if (keys != nullptr) {
      session.Type(keys);
    } else {
      kill(session.program, signal);
    }
    EXPECT_EQ(session.Finish(), 128 + signal);
    EXPECT_TRUE(session.Echo());
    close(session.master);
  }
}

// Ctrl-Z shows the echo to the shell; fg hides it again for the rest of the password.
TEST(PasswordPrompt, StopAndContinueShowAndHideTheEcho) {
  const Session session = StartAtThePrompt();
  session.Type("sec");
  session.Type("\x1a");
  EXPECT_TRUE(WaitFor([&] { return session.State() == 'T'; }));
  EXPECT_TRUE(session.Echo());
  kill(session.program, SIGCONT);
  EXPECT_TRUE(WaitFor([&] { return session.State() != 'T' && !session.Echo(); }));
  session.Type("ret\n");
  const int status = session.Finish();
  EXPECT_LT(status, 128);  // went on past the prompt, not ended by a signal
  EXPECT_TRUE(session.Echo());
  close(session.master);
}

}  // namespace
