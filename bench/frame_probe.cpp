// Starts a command under X11, waits until its first top-level window shows a painted frame, and
// prints what the window bench compares:
//   first_frame_ms=…  time from the start of the command to the first painted pixels
//   peak_rss_kb=…     the command's peak resident memory, read once the window has settled
//   idle_cpu_percent=…  with --idle SECONDS: CPU time used over that idle time, in % of one core
// Then it ends the command. The X server's root window must be black (Xvfb -br): the window
// counts as painted once one of a few points inside it is no longer black.
//
//   frame_probe [--settle MS] [--idle SECONDS] -- COMMAND [ARGUMENTS…]

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr auto kTimeout = std::chrono::seconds(20);

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "frame_probe: %s\n", what);
  std::exit(1);
}

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Waits for the next X event up to deadline; false on time-out.
bool NextEvent(Display* display, XEvent& event, Clock::time_point deadline) {
  while (XPending(display) == 0) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return false;
    const int fd = ConnectionNumber(display);
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    timeval wait{0,
                 static_cast<suseconds_t>(std::min<long long>(
                     std::chrono::duration_cast<std::chrono::microseconds>(left).count(), 100000))};
    select(fd + 1, &readable, nullptr, nullptr, &wait);
  }
  XNextEvent(display, &event);
  return true;
}

bool Painted(Display* display, Window window, int width, int height) {
  const int points[][2] = {{width / 2, height / 2},
                           {width / 4, height / 4},
                           {3 * width / 4, height / 4},
                           {width / 4, 3 * height / 4},
                           {3 * width / 4, 3 * height / 4}};
  for (const auto& point : points) {
    XImage* image = XGetImage(display, window, point[0], point[1], 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) continue;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    if ((pixel & 0xFFFFFF) != 0) return true;
  }
  return false;
}

long StatusKilobytes(pid_t pid, const char* field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0)
      return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
  }
  return -1;
}

// utime + stime in clock ticks.
long long CpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto end = text.rfind(')');  // the command name may hold blanks
  if (end == std::string::npos) return -1;
  std::istringstream fields(text.substr(end + 2));
  std::string field;
  long long utime = 0;
  long long stime = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) utime = std::stoll(field);
    if (index == 15) {
      stime = std::stoll(field);
      break;
    }
  }
  return utime + stime;
}

}  // namespace

int main(int argc, char* argv[]) {
  milliseconds settle{1000};
  int idleSeconds = 0;
  int first = 1;
  for (; first < argc && std::strcmp(argv[first], "--") != 0; ++first) {
    if (std::strcmp(argv[first], "--settle") == 0 && first + 1 < argc) {
      settle = milliseconds(std::atoi(argv[++first]));
    } else if (std::strcmp(argv[first], "--idle") == 0 && first + 1 < argc) {
      idleSeconds = std::atoi(argv[++first]);
    } else {
      Fail("usage: frame_probe [--settle MS] [--idle SECONDS] -- COMMAND [ARGUMENTS...]");
    }
  }
  if (first + 1 >= argc) Fail("no command after --");

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) Fail("cannot open the X display");
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);

  const auto start = Clock::now();
  const pid_t child = fork();
  if (child < 0) Fail("fork failed");
  if (child == 0) {
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDOUT_FILENO);
    dup2(quiet, STDERR_FILENO);
    execvp(argv[first + 1], argv + first + 1);
    _exit(127);
  }

  const auto deadline = start + kTimeout;
  Window window = 0;
  XEvent event;
  while (window == 0) {
    if (!NextEvent(display, event, deadline)) Fail("no window was mapped");
    if (event.type == MapNotify && !event.xmap.override_redirect) window = event.xmap.window;
  }
  XWindowAttributes attributes;
  XGetWindowAttributes(display, window, &attributes);
  while (!Painted(display, window, attributes.width, attributes.height)) {
    if (Clock::now() > deadline) Fail("the window was never painted");
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  const auto frame = Clock::now();
  std::printf("first_frame_ms=%.1f\n", Milliseconds(frame - start));

  std::this_thread::sleep_for(settle);
  std::printf("peak_rss_kb=%ld\n", StatusKilobytes(child, "VmHWM:"));

  if (idleSeconds > 0) {
    const long long before = CpuTicks(child);
    const auto from = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    const long long after = CpuTicks(child);
    const double seconds = Milliseconds(Clock::now() - from) / 1000.0;
    std::printf("idle_cpu_percent=%.3f\n", 100.0 * static_cast<double>(after - before) /
                                               static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds);
  }

  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  XCloseDisplay(display);
  return 0;
}
