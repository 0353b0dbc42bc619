// The table of commands and options, the help made from it, the parser and the dispatch.

#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <ostream>
#include <string_view>

#include "cli/failure_report.h"
#include "cli/messages.h"
#include "cli/output.h"
#include "cli/system_hints.h"

namespace pwc {
namespace {

// FindCommand searches this list and HelpText prints it in this order, so a command missing here
// can be neither run nor found in the help.
const Command* const kCommands[] = {&kListCommand, &kReadCommand, &kWriteCommand, &kExportCommand,
                                    &kApplyCommand};

// The value field is more than help text: Recognise and Parse take nullptr to mean a flag, and a
// non-null name to mean that a word must follow.
struct OptionName {
  const char* flag;
  const char* value;  // the value's name in the help; nullptr for an option without one
};

// By Option.
constexpr OptionName kOptionNames[kOptionCount] = {
    {"--device", "PATH"},
    {"--all", nullptr},
    {"--mode", "sta|ap"},
    {"--ssid", "SSID"},
    {"--encryption", "NAME"},
    {"--password-stdin", nullptr},
    {"--dynamic", nullptr},
    {"--ip", "A"},
    {"--netmask", "M"},
    {"--gateway", "G"},
    {"--from", "FILE"},
    {"--no-restart", nullptr},
    {"--verify", nullptr},
    {"--check", nullptr},
    {"--force", nullptr},
    {"--show-password", nullptr},
    {"--include-password", nullptr},
    {"--json", nullptr},
    {"--quiet", nullptr},
};

// The enum value is the index, so kOptionNames must list its entries in the order of Option. The
// compiler does not notice two swapped rows, and too short a list leaves null flags at its end.
const OptionName& NameOf(Option option) {
  return kOptionNames[static_cast<std::size_t>(option)];
}

struct OptionHelp {
  std::initializer_list<Option> options;  // several share one entry
  const char* text;                       // lines after the first indented to the column
};

const OptionHelp kOptionHelp[] = {
    {{Option::Device}, kDeviceOptionHelp},
    {{Option::All}, "every attached printer, in the order list shows them"},
    {{Option::Mode}, "station or access point mode"},
    {{Option::Ssid}, "the network name: A-Z a-z 0-9 - _ . only, at most 100 bytes"},
    {{Option::Encryption},
     "AUTO, WEP, WPA_PSK, WPA2_PSK, WPA_WPA2_PSK or WPA2_ENTERPRISE; AUTO\n"
     "without a new password empties it, as in the window"},
    {{Option::PasswordStdin},
     "the password as the one line of standard input (more input is refused,\n"
     "not cut), asked for without echo on a terminal. The password is never\n"
     "taken as an argument. It must fit the encryption: WPA_PSK, WPA2_PSK,\n"
     "WPA_WPA2_PSK 8-63 printable ASCII characters or 64 hex digits; WEP 5 or 13\n"
     "characters or 10 or 26 hex digits; WPA2_ENTERPRISE at least one\n"
     "character; AUTO none"},
    {{Option::Dynamic}, "the address 0.0.0.0: assigned by the network (station mode only)"},
    {{Option::IpAddress, Option::Netmask, Option::Gateway},
     "four decimal numbers 0-255 with dots (192.168.001.010 is taken as\n"
     "192.168.1.10, with a note); --ip also takes dynamic. The netmask must be\n"
     "contiguous; a gateway outside the subnet is a note"},
    {{Option::From}, "start from this profile; the options given override it"},
    {{Option::NoRestart}, "store the values without restarting the printer"},
    {{Option::Verify},
     "wait for the printer to come back (up to 20 s), read the values again and\n"
     "fail if they differ from those written; with --all the printers restart\n"
     "side by side"},
    {{Option::Check}, "read and show what a write would change, field by field; write nothing"},
    {{Option::Force},
     "write, store and restart even when the printer holds these values\n"
     "already (otherwise nothing is sent and the result says unchanged)"},
    {{Option::ShowPassword}, "show the password instead of a mask"},
    {{Option::IncludePassword},
     "put the password in the profile, which is then readable by you only"},
    {{Option::Json}, "machine-readable output on standard output, failures included"},
    {{Option::Quiet},
     "no result lines, notes or progress: only failures, on standard error, and the\n"
     "exit code tell how it went"},
};

constexpr char kExitCodesBefore[] = R"(Exit codes:
  0  success
  1  any other failure (USB not available, a file that cannot be written)
  2  usage: bad command line, invalid value or profile, several printers and no --device
  3  no printer: none attached, not the one asked for, unplugged, not back after the restart
     (the values are then stored: "stored; did not come back")
)";
// 4 and 5 name the system's own remedies (system_hints).
constexpr char kExitCodesAfter[] =
    R"(  6  protocol failure: no answer, the printer refused a value, malformed answer,
     bytes sent unasked
  7  --verify read back other values than those written, or could not read them back
  128+N  stopped by signal N (Ctrl-C: 130) once the save under way had ended, or by a
         closed standard output or error (141)
  With --all the exit code is that of the first printer that failed.
)";

std::string ExitCodes() {
  return std::string(kExitCodesBefore) + kPermissionExitHelp + kBusyExitHelp + kExitCodesAfter;
}

// HelpOf spells out its "-h, --help" line by hand with the text starting at this column, so that
// literal has to change along with the number.
constexpr std::size_t kHelpColumn = 21;

// The first line is left alone because the caller has already placed it: with column 6, "a\nb"
// becomes "a", a line break, six spaces and "b".
std::string Indented(std::string_view text, std::size_t column) {
  std::string indented;
  for (const char character : text) {
    indented.push_back(character);
    if (character == '\n') indented.append(column, ' ');
  }
  return indented;
}

// "--device PATH" for one option, "--ip, --netmask, --gateway" for several.
std::string Label(const OptionHelp& help) {
  if (help.options.size() == 1) {
    const OptionName& name = NameOf(*help.options.begin());
    return name.value != nullptr ? std::string(name.flag) + ' ' + name.value : name.flag;
  }
  std::string label;
  for (const Option option : help.options) {
    label += (label.empty() ? "" : ", ") + std::string(NameOf(option).flag);
  }
  return label;
}

std::string OptionLines(const OptionHelp& help) {
  std::string line = "  " + Label(help);
  // A name too long for its column goes on a line of its own.
  if (line.size() > kHelpColumn) line += '\n' + std::string(kHelpColumn, ' ');
  // Pads short names and leaves longer lines uncut. "  --password-stdin" has 18 characters and
  // gets 3 spaces; "  --ip, --netmask, --gateway" has 28, so it was given a new line of 21 spaces
  // above and stays as it is.
  line.resize(std::max(line.size(), kHelpColumn), ' ');
  return line + Indented(help.text, kHelpColumn) + '\n';
}

// One option in common is enough, so an entry shared by several shows all their names. Options in
// alsoTakes are not looked at: the parser accepts them, but the help does not list them.
bool Offers(const Command& command, const OptionHelp& help) {
  return std::any_of(help.options.begin(), help.options.end(), [&](Option option) {
    return std::find(command.options.begin(), command.options.end(), option) !=
           command.options.end();
  });
}

std::string HelpOf(const Command& command) {
  std::string text = std::string("Usage: printer-wifi ") + command.usage + "\n\n      " +
                     Indented(command.description, 6) + "\n\nOptions:\n";
  for (const OptionHelp& help : kOptionHelp) {
    if (Offers(command, help)) text += OptionLines(help);
  }
  return text + "  -h, --help         this text\n\n" + ExitCodes();
}

const Command* FindCommand(const std::string& name) {
  for (const Command* command : kCommands) {
    if (name == command->name) return command;
  }
  return nullptr;
}

// --- Parsing ---

enum class Parsed { Run, Help, Refused };

constexpr char kHelpFlags[] = "-h,--help";
// Declared only to refuse it without repeating the value.
constexpr char kPasswordFlag[] = "--password";

// What the parser sees of an option word: known to this command, and whether it takes a value.
struct Known {
  bool known = false;
  bool takesValue = false;
};

// Expects the name without "=" and what follows. The password flag counts as taking a value so
// that the word after it is consumed along with it instead of being left over as a file name.
Known Recognise(const Command& command, std::string_view name) {
  if (name == "-h" || name == "--help") return {true, false};
  if (name == kPasswordFlag) return {true, true};
  for (const auto& options : {command.options, command.alsoTakes}) {
    for (const Option option : options) {
      if (name == NameOf(option).flag) return {true, NameOf(option).value != nullptr};
    }
  }
  return {};
}

// Words in the form CLI11 reads them, and the first complaint about an option's value. A single
// dash before a word is a mistyped double one ("-jsn" is --jsn, not -j -s -n), and each value is
// a word of its own ("--ssid=" gives the empty SSID, not the next word). The words after "--"
// go to afterOptions.
std::vector<std::string> Normalised(const Command& command, const std::vector<std::string>& words,
                                    std::vector<std::string>& afterOptions,
                                    std::string& complaint) {
  std::vector<std::string> normal;
  bool positionalOnly = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& typed = words[i];
    // A lone "-" and an empty word are too short to be options and pass as ordinary words.
    if (positionalOnly || typed.size() < 2 || typed[0] != '-') {
      (positionalOnly ? afterOptions : normal).push_back(typed);
      continue;
    }
    if (typed == "--") {
      positionalOnly = true;
      continue;
    }
    // Measured up to the "=", so that "-jsn" (4 characters) gains a dash and becomes "--jsn",
    // while "-h" or "-x=1" (2 before the sign) stays short.
    const bool longName = typed.substr(0, typed.find('=')).size() > 2;
    const std::string word = typed[1] != '-' && longName ? '-' + typed : typed;
    const std::size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    const Known known = Recognise(command, name);
    if (!known.known) {
      normal.push_back(word);  // CLI11 keeps it among the unknown
    } else if (!known.takesValue) {
      if (equals == std::string::npos) {
        normal.push_back(name);
      } else if (complaint.empty()) {
        // The first complaint is kept, and it names the option without what was typed after the
        // "=".
        complaint = typed.substr(0, typed.find('=')) + " takes no value";
      }
    } else if (equals != std::string::npos) {
      normal.push_back(name);
      // Only the first "=" separates, so "--ssid=a=b" yields the value "a=b".
      normal.push_back(word.substr(equals + 1));
    } else if (i + 1 < words.size()) {
      normal.push_back(name);
      // The next word is the value even if it starts with a dash; stepping i past it keeps the
      // loop from reading it as an option.
      normal.push_back(words[++i]);
    } else if (complaint.empty()) {
      complaint = typed + " needs a value";
    }
  }
  return normal;
}

// Cuts each word at its "=", so that a value given to a mistyped option is not repeated on the
// screen: "--pasword=abc" is reported as "--pasword".
std::string UnknownMessage(const std::vector<std::string>& unknown) {
  std::string names;
  for (const std::string& word : unknown) {
    names += (names.empty() ? "" : ", ") + word.substr(0, word.find('='));
  }
  return (unknown.size() == 1 ? "unknown option " : "unknown options ") + names;
}

// An option that takes one value, given twice, would leave one of the two unused: "--ssid is
// given more than once", as a profile that gives a field twice is refused.
std::string RepeatedValueMessage(const std::array<CLI::Option*, kOptionCount>& added) {
  for (std::size_t index = 0; index < kOptionCount; ++index) {
    const OptionName& name = kOptionNames[index];
    if (added[index] != nullptr && name.value != nullptr && added[index]->count() > 1) {
      return std::string(name.flag) + " is given more than once";
    }
  }
  return {};
}

// Whether the words ask for JSON, before any "--": a command line refused as a whole still
// answers a script in the form it reads.
bool AsksForJson(const std::vector<std::string>& words) {
  // Compares bare words without parsing them, so "--json" standing as the value of another option
  // counts too. That affects only the form in which a refusal is reported.
  for (const std::string& word : words) {
    if (word == "--") return false;
    if (word == "--json") return true;
  }
  return false;
}

// Parses the options of one command and checks the count of its other words.
Parsed Parse(const Command& command, const std::vector<std::string>& words, Arguments& arguments,
             CliIo& io) {
  const bool json = AsksForJson(words) && std::find(command.options.begin(), command.options.end(),
                                                    Option::Json) != command.options.end();
  const auto refuse = [&](const std::string& message) {
    Fails(io, {kExitUsage, message}, json);
    return Parsed::Refused;
  };
  std::string complaint;
  std::vector<std::string> afterOptions;
  std::vector<std::string> normal = Normalised(command, words, afterOptions, complaint);
  CLI::App app;
  app.set_help_flag();
  app.allow_extras();
  std::array<std::string, kOptionCount> values;
  std::array<CLI::Option*, kOptionCount> added{};
  for (const auto& options : {command.options, command.alsoTakes}) {
    for (const Option option : options) {
      const auto index = static_cast<std::size_t>(option);
      added[index] = NameOf(option).value != nullptr
                         ? app.add_option(NameOf(option).flag, values[index])
                         : app.add_flag(NameOf(option).flag);
      added[index]->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    }
  }
  const CLI::Option* help = app.add_flag(kHelpFlags);
  std::string refusedPassword;
  const CLI::Option* password = app.add_option(kPasswordFlag, refusedPassword)
                                    ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_option("file", arguments.files)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  std::reverse(normal.begin(), normal.end());
  try {
    app.parse(normal);
  } catch (const CLI::ParseError& error) {
    complaint = error.what();
  }
  arguments.files.insert(arguments.files.end(), afterOptions.begin(), afterOptions.end());
  const std::vector<std::string> unknown = app.remaining();
  if (!unknown.empty()) complaint = UnknownMessage(unknown);
  if (complaint.empty()) complaint = RepeatedValueMessage(added);
  if (!complaint.empty()) {
    return refuse(complaint + " (see printer-wifi " + command.name + " --help)");
  }
  if (help->count() > 0) {
    io.out << HelpOf(command) << std::flush;
    return Parsed::Help;
  }
  if (password->count() > 0) {
    return refuse(
        "the password is not taken on the command line, where other users can read it: use "
        "--password-stdin or a profile");
  }
  // Not repeated: a stray word may be a password typed in the wrong place.
  if (arguments.files.size() != (command.takesFile ? 1u : 0u)) {
    return refuse(command.takesFile ? "this command takes one FILE"
                                    : "this command takes no arguments besides options");
  }
  for (std::size_t index = 0; index < kOptionCount; ++index) {
    if (added[index] != nullptr && added[index]->count() > 0) {
      arguments.given[index] = std::move(values[index]);
    }
  }
  // Left empty, it would pick the only printer attached, whichever that is.
  if (arguments.Has(Option::Device) && arguments.Value(Option::Device).empty()) {
    return refuse("--device needs a device path (printer-wifi list shows them)");
  }
  return Parsed::Run;
}

int RunCommand(const std::vector<std::string>& arguments, CliIo& io) {
  // The first element is the program's own name, so fewer than two means no command was typed. The
  // help then goes to standard error with a usage code, as nobody asked for it.
  if (arguments.size() < 2) {
    io.err << HelpText() << std::flush;
    return kExitUsage;
  }
  const std::string& name = arguments[1];
  if (name == "help" || name == "--help" || name == "-h") {
    // Only the word "help" looks at a command name after it; "--help write" prints the general
    // text. Words beyond that name are ignored.
    if (name == "help" && arguments.size() > 2) {
      const Command* command = FindCommand(arguments[2]);
      if (command == nullptr) {
        return Fails(io,
                     {kExitUsage, "no command \"" + arguments[2] + "\" (see printer-wifi --help)"});
      }
      io.out << HelpOf(*command) << std::flush;
      return kExitOk;
    }
    io.out << HelpText() << std::flush;
    return kExitOk;
  }
  const Command* command = FindCommand(name);
  if (command == nullptr) {
    return Fails(io, {kExitUsage, "unknown command \"" + name + "\" (see printer-wifi --help)"},
                 AsksForJson({arguments.begin() + 2, arguments.end()}));
  }
  Arguments parsed;
  switch (Parse(*command, {arguments.begin() + 2, arguments.end()}, parsed, io)) {
    case Parsed::Run:
      // Set before the command runs, since it reports through the same io. Quiet can switch
      // progress off, but its absence does not switch on what the caller had turned off.
      io.quiet = parsed.Has(Option::Quiet);
      io.progress = io.progress && !io.quiet;
      return command->run(parsed, io);
    case Parsed::Help:
      return kExitOk;
    // Parse has already reported the reason, so only the exit code is left to give.
    case Parsed::Refused:
      break;
  }
  return kExitUsage;
}

}  // namespace

std::string HelpText() {
  std::string text =
      "Usage: printer-wifi COMMAND [OPTIONS]\n\n"
      "Sets up the Wi-Fi side of USB printers (vendor 0483, products 5740 to 574F).\n\n"
      "Commands:\n";
  for (const Command* command : kCommands) {
    text += std::string("  ") + command->usage + "\n      " + Indented(command->description, 6) +
            "\n      e.g. " + command->example + '\n';
  }
  // The options of each command are in its own help.
  text +=
      "\nOptions:\n"
      "  -h, --help         this text; after a command (printer-wifi write --help) or as\n"
      "                     printer-wifi help COMMAND, that command's help and options\n"
      "  --version          the version of printer-wifi\n\n";
  return text + ExitCodes();
}

// Wraps RunCommand so that its various ways out, help included, pass the same check of standard
// output.
int RunPrinterWifi(const std::vector<std::string>& arguments, CliIo& io) {
  const int code = RunCommand(arguments, io);
  // A full disk or a closed standard output must not pass for a backup made.
  if (const auto error = OutputError(io.out)) {
    Complain(io, "cannot write standard output: " + *error);
    // An earlier failure keeps its own code, which says more about what went wrong; only a success
    // is turned into a failure.
    return code == kExitOk ? kExitFailure : code;
  }
  return code;
}

}  // namespace pwc
