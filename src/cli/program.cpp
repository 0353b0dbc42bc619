// printer-wifi: the command-line companion of the window, for scripted and batch set-up. Each
// system's entry (main.cpp, main_windows.cpp) readies the process and reads the arguments.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/password_input.h"
#include "cli/startup.h"

int pwc::RunProgram(const std::vector<std::string>& arguments) {
  if (arguments.size() >= 2 && arguments[1] == "--version") {
    if (std::puts("printer-wifi " PWC_VERSION) < 0 || std::fflush(stdout) != 0) {
      std::fprintf(stderr, "printer-wifi: cannot write standard output: %s\n",
                   std::strerror(errno));
      return 1;
    }
    return 0;
  }
  const pwc::StandardOutputs outputs = pwc::OpenStandardOutputs();
  std::ostream out(outputs.out.get());
  std::ostream err(outputs.err.get());
  pwc::CliIo io{out, err, pwc::ReadPasswordLine, pwc::StandardErrorIsTerminal()};
  const int code = pwc::RunPrinterWifi(arguments, io);
  err.flush();
  return code;
}
