// printer-wifi at its hidden password prompt on a real (pseudo-)terminal, as job control stops,
// continues and ends it: the echo comes back whenever the program leaves the prompt.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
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
  struct JobState {
    int processes = 0;
    int stopped = 0;
  };
  // The processes of the job (the program's process group), and how many of them are stopped.
  JobState Job() const {
    JobState job;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      const auto end = line.rfind(") ");
      if (end == std::string::npos) continue;
      std::istringstream fields(line.substr(end + 2));
      char state = '?';
      pid_t parent = 0;
      pid_t group = 0;
      if (!(fields >> state >> parent >> group) || group != program) continue;
      ++job.processes;
      if (state == 'T') ++job.stopped;
    }
    return job;
  }
  // Stopped as a shell sees it before it takes the terminal back: every process of the job.
  bool Stopped() const {
    const JobState job = Job();
    return job.processes > 0 && job.stopped == job.processes;
  }
  bool Running() const { return Job().stopped == 0; }
  void Type(const char* keys) const {
    ASSERT_GT(write(master, keys, std::char_traits<char>::length(keys)), 0);
  }
  // Waits until the terminal shows text, among what the program writes from now on.
  bool Shows(const std::string& text) const {
    std::string shown;
    const bool found = WaitFor([&] {
      char buffer[256];
      const int flags = fcntl(master, F_GETFL);
      fcntl(master, F_SETFL, flags | O_NONBLOCK);
      const ssize_t got = read(master, buffer, sizeof buffer);
      fcntl(master, F_SETFL, flags);
      if (got > 0) shown.append(buffer, static_cast<std::size_t>(got));
      return shown.find(text) != std::string::npos;
    });
    EXPECT_TRUE(found) << "shown: " << shown;
    return found;
  }
  // The shell's exit status: the program's, 128 + N when signal N ended it.
  int Finish() const {
    int status = 0;
    while (waitpid(shell, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

// printer-wifi write --password-stdin; under printer-sim logging the wire to wireLog when one
// is given.
Session StartAtThePrompt(const std::string& wireLog = {}) {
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
      if (wireLog.empty()) {
        execl(PRINTER_WIFI, PRINTER_WIFI, "write", "--password-stdin", nullptr);
      } else {
        execl(PRINTER_SIM, PRINTER_SIM, "--wire-log", wireLog.c_str(), "--", PRINTER_WIFI, "write",
              "--password-stdin", nullptr);
      }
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
  EXPECT_TRUE(session.Shows("Wi-Fi password: "));
  EXPECT_FALSE(session.Echo());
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

// Ctrl-Z shows the echo to the shell; fg hides it again and asks again, since the terminal
// drops the part of the line typed before the stop; the printer gets the password typed then.
TEST(PasswordPrompt, StopAndContinueShowAndHideTheEcho) {
  char folder[] = "/tmp/terminal-test-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string wireLog = std::string(folder) + "/wire.log";
  const Session session = StartAtThePrompt(wireLog);
  session.Type("sec");
  session.Type("\x1a");
  EXPECT_TRUE(WaitFor([&] { return session.Stopped(); }));
  EXPECT_TRUE(session.Echo());
  kill(-session.program, SIGCONT);  // as fg does: the whole job
  EXPECT_TRUE(WaitFor([&] { return session.Running() && !session.Echo(); }));
  EXPECT_TRUE(session.Shows("Wi-Fi password: "));
  session.Type("secret-word\n");
  EXPECT_EQ(session.Finish(), 0);
  EXPECT_TRUE(session.Echo());
  close(session.master);

  std::ifstream log(wireLog);
  const std::string wire{std::istreambuf_iterator<char>(log), {}};
  // The set of WIFI_CONFIG_PASSWORD to "secret-word": its key, its NUL, the 11 letters and a NUL.
  EXPECT_NE(wire.find("5740 > 1F 52 27 00 30 01 15 00 0C 00 57 49 46 49 5F 43 4F 4E 46 49 47 5F "
                      "50 41 53 53 57 4F 52 44 00 73 65 63 72 65 74 2D 77 6F 72 64 00\n"),
            std::string::npos)
      << wire;
  std::remove(wireLog.c_str());
  rmdir(folder);
}

}  // namespace
