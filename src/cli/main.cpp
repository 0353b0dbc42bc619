// printer-wifi: the command-line companion of the window, for scripted and batch set-up.

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/output.h"
#include "cli/password_input.h"

namespace {

// A standard descriptor that was closed (printer-wifi read >&-) would be taken by the next file
// or socket opened, and the output would go there. Fill it with /dev/null opened for reading
// only: writes to it fail, and that failure is reported.
void HoldClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      // The lowest free descriptor, which is fd: those below it are open by now.
      static_cast<void>(open("/dev/null", O_RDONLY));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  HoldClosedStandardDescriptors();
  // Nearly every command holds the Wi-Fi password at some point (read from the printer, typed,
  // from a profile): no core dump of it, no other process of this user reading its memory.
  prctl(PR_SET_DUMPABLE, 0);
  if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
    if (std::puts("printer-wifi " PWC_VERSION) < 0 || std::fflush(stdout) != 0) {
      std::fprintf(stderr, "printer-wifi: cannot write standard output: %s\n",
                   std::strerror(errno));
      return 1;
    }
    return 0;
  }
  // Arguments, standard input and output are UTF-8.
  const std::vector<std::string> arguments(argv, argv + argc);
  pwc::FileOutput outBuffer(stdout);
  pwc::FileOutput errBuffer(stderr);
  std::ostream out(&outBuffer);
  std::ostream err(&errBuffer);
  pwc::CliIo io{out, err, pwc::ReadPasswordLine, isatty(STDERR_FILENO) == 1};
  io.outTerminal = isatty(STDOUT_FILENO) == 1;
  const int code = pwc::RunPrinterWifi(arguments, io);
  err.flush();
  return code;
}
