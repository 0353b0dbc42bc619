#pragma once

// What main needs of the system it runs on: the arguments as UTF-8, and standard output and error
// as streams of UTF-8 text whose failures are kept.

#include <memory>
#include <string>
#include <vector>

#include "cli/output.h"

namespace pwc {

// Readies the process for a command that holds a password, and gives the arguments as UTF-8,
// the program's name first: main's on Linux, wmain's UTF-16 words on Windows.
std::vector<std::string> StartProgram(int argc, char** argv);
std::vector<std::string> StartProgram(int argc, wchar_t** argv);

// printer-wifi itself (program.cpp), run with the arguments StartProgram gave; the exit code.
int RunProgram(const std::vector<std::string>& arguments);

struct StandardOutputs {
  std::unique_ptr<FileOutput> out;
  std::unique_ptr<FileOutput> err;
};
StandardOutputs OpenStandardOutputs();

// Whether standard error goes to a terminal (a console), where a progress line may be shown.
bool StandardErrorIsTerminal();

}  // namespace pwc
