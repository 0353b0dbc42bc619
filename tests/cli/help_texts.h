#pragma once

// Every help printer-wifi prints, as the program prints it: the overview and each command's.

#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace pwc {

inline std::vector<std::string> EveryHelp() {
  std::vector<std::string> texts{HelpText()};
  for (const char* command : {"list", "read", "write", "export", "apply"}) {
    std::ostringstream out;
    std::ostringstream err;
    CliIo io{out, err, [] { return std::nullopt; }};
    RunPrinterWifi({"printer-wifi", command, "--help"}, io);
    texts.push_back(out.str());
  }
  return texts;
}

}  // namespace pwc
