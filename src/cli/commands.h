#pragma once

// The commands of printer-wifi, callable in-process: main() wires them to the process, tests to
// strings and a simulated printer.

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace pwc {

struct CliIo {
  std::ostream& out;
  std::ostream& err;
  // The password for --password-stdin: one line of standard input, asked for without echo on a
  // terminal. Nothing when the input has ended.
  std::function<std::optional<std::string>()> readPassword;
  bool progress = false;  // standard error is a terminal: show a line while waiting
  std::chrono::milliseconds restartWait{20000};  // how long --verify waits for a restart
  bool quiet = false;  // --quiet: failures only, no result lines, notes or progress
};

// Runs one command line of UTF-8 words; arguments[0] is the program name. Returns the exit code.
int RunPrinterWifi(const std::vector<std::string>& arguments, CliIo& io);

std::string HelpText();

}  // namespace pwc
