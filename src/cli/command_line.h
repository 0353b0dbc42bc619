#pragma once

// The commands of printer-wifi as data: each command's name, help and options, read by the help,
// the parser and the dispatch alike.

#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace pwc {

// Every option of every command, in the order the help lists them.
enum class Option : std::size_t {
  Device,
  All,
  Mode,
  Ssid,
  Encryption,
  PasswordStdin,
  Dynamic,
  IpAddress,
  Netmask,
  Gateway,
  From,
  NoRestart,
  Verify,
  Check,
  Force,
  ShowPassword,
  IncludePassword,
  Json,
  Quiet,
};
inline constexpr std::size_t kOptionCount = static_cast<std::size_t>(Option::Quiet) + 1;

// What the command line gave one command.
struct Arguments {
  std::array<std::optional<std::string>, kOptionCount> given;  // a flag given holds ""
  std::vector<std::string> files;                              // the words besides options

  bool Has(Option option) const { return given[static_cast<std::size_t>(option)].has_value(); }
  // The option's value; empty when it was not given.
  std::string Value(Option option) const {
    return given[static_cast<std::size_t>(option)].value_or(std::string());
  }
};

struct Command {
  const char* name;
  const char* usage;                        // after "printer-wifi "
  const char* description;                  // indented by six
  const char* example;                      // one typical command line, for the global help
  std::initializer_list<Option> options;    // taken and shown in the command's help
  std::initializer_list<Option> alsoTakes;  // taken, but left out of the command's help
  bool takesFile;                           // one FILE besides the options, else none
  int (*run)(const Arguments& arguments, CliIo& io);
};

// The commands, each defined beside its run function.
extern const Command kListCommand;
extern const Command kReadCommand;
extern const Command kWriteCommand;
extern const Command kExportCommand;
extern const Command kApplyCommand;

}  // namespace pwc
