#pragma once

// What every command that talks to printers shares: choosing them, opening and reading one, and
// saying why that failed.

#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "config/wifi_settings.h"
#include "link/result.h"
#include "link/usb_prn.h"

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

// The printers a command works on: the one at device, every one with all, or else the only one
// attached.
std::optional<Problem> Choose(UsbPrn& prn, const std::string& device, bool all,
                              std::vector<std::string>& paths);

std::optional<Problem> OpenAt(UsbPrn& prn, const std::string& path);

// "path: reason" of an exchange that failed.
Problem ExchangeProblem(const std::string& path, const Result& result);

// Reads the seven values from the open printer at path.
std::optional<Problem> ReadFrom(UsbPrn& prn, const std::string& path, WifiSettings& settings);

// Chooses, opens, reads and closes the one printer a command reads from; path is the one chosen.
std::optional<Problem> ReadChosen(const std::string& device, std::string& path,
                                  WifiSettings& settings);

}  // namespace pwc
