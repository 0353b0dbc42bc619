#include "cli/startup.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace pwc {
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

std::vector<std::string> StartProgram(int argc, char** argv) {
  HoldClosedStandardDescriptors();
  // Nearly every command holds the Wi-Fi password at some point (read from the printer, typed,
  // from a profile): no core dump of it, no other process of this user reading its memory.
  prctl(PR_SET_DUMPABLE, 0);
  // The terminal's words are UTF-8 already.
  return {argv, argv + argc};
}

StandardOutputs OpenStandardOutputs() {
  return {std::make_unique<FileOutput>(stdout), std::make_unique<FileOutput>(stderr)};
}

bool StandardErrorIsTerminal() {
  return isatty(STDERR_FILENO) == 1;
}

}  // namespace pwc
