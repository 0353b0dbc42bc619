#pragma once

// The command line of printer-sim and the value and fault syntax it shares with the
// interactive commands.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "simulated_printer.h"

namespace printer_sim {

struct PrinterOptions {
  std::uint16_t productId = 0x5740;
  PrinterSettings settings;
  std::optional<PrinterSettings> afterReset;
  bool detached = false;
  bool claimRefused = false;
  bool kernelDriver = false;
  std::chrono::milliseconds resetDelay = kDefaultResetDelay;
  std::chrono::milliseconds resetLinger{0};
  bool ignoresReset = false;
  std::vector<Fault> faults;
};

struct LauncherOptions {
  std::vector<PrinterOptions> printers;  // at least one after a successful parse
  std::string wireLog;                   // empty: none
  bool wireTimes = false;                // each wire-log line starts with its time
  std::string winePrefix;                // the printers are for Wine programs in this prefix
  bool interactive = false;
  bool help = false;
  std::vector<std::string> command;  // what follows "--"
};

// Parses the arguments after the program name. On failure the text says what is wrong.
struct ParsedOptions {
  LauncherOptions options;
  std::string error;  // empty on success
};
ParsedOptions ParseLauncherOptions(const std::vector<std::string>& args);

std::string UsageText();
std::string InteractiveHelpText();

// KEY=VALUE as in "--set": KEY is mode, ssid, encryption, password, ip, netmask, gateway or the
// printer's own key name. False, with a reason, when either part is unusable.
bool ApplySetting(PrinterSettings& settings, std::string_view assignment, std::string& error);

// KIND[=ARG][@KEY]: no-answer, wrong-echo, extra-byte, over-announced, unplug, chunked=2,5,
// raw=HEX, unasked=HEX. Nothing, with a reason, when the text is no fault.
std::optional<Fault> ParseFault(std::string_view text, bool persistent, std::string& error);

// The values in the syntax that ApplySetting reads, one KEY=VALUE per field, space-separated.
std::string FormatSettings(const PrinterSettings& settings);

}  // namespace printer_sim
