#pragma once

// What printer-wifi says on standard error, and a failure as a command returns it.

#include <string>

#include "cli/commands.h"

namespace pwc {

inline constexpr char kProgram[] = "printer-wifi";

// A failure: the exit code and the sentence that says why.
struct Problem {
  int code = 0;
  std::string message;
};

// Prints "printer-wifi: message" on standard error. Messages may quote values from the printer
// or a profile: printed escaped.
void Complain(CliIo& io, const std::string& message);
// As Complain, for what is no failure: left out under --quiet.
void Note(CliIo& io, const std::string& message);

// Complains, and when standard error takes nothing more (closed, full), says it on standard
// output: what a command leaves open must reach whichever of the two still works.
void Account(CliIo& io, const std::string& message);

// Complains and gives the code. With json, the failure is also an object on standard output, so
// that a script reading it learns why; path is empty when no printer was chosen yet.
int Fails(CliIo& io, const Problem& problem, bool json = false, const std::string& path = {});

}  // namespace pwc
