/*
 * Reads the simulator's command line into a list of printers, some general options and the command
 * to run, and holds the help texts. ParseLauncherOptions lets getopt_long split the words, checks
 * each with WordProblem and hands it to Parse::Take, which writes into the options being built;
 * Parse::Finish then fills in what depends on the whole line. ApplySetting and ParseFault turn
 * KEY=VALUE and fault texts into values, and FormatSettings writes settings in the same notation.
 * Errors travel as text: an empty string means success, and the first problem ends the parse.
 */
#include "launcher_options.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace printer_sim {
namespace {

enum class Field { Mode, Ssid, Encryption, Password, IpAddress, Netmask, Gateway };

// ApplySetting accepts either name, compared with case, and reports a bad value under shortName.
struct FieldName {
  std::string_view shortName;
  std::string_view key;
  Field field;
};

constexpr std::array kFields{
    FieldName{"mode", "WIFI_CONFIG_MODE", Field::Mode},
    FieldName{"ssid", "WIFI_CONFIG_SSID", Field::Ssid},
    FieldName{"encryption", "WIFI_CONFIG_ENCRYPT", Field::Encryption},
    FieldName{"password", "WIFI_CONFIG_PASSWORD", Field::Password},
    FieldName{"ip", "WIFI_CONFIG_IPADDRESS", Field::IpAddress},
    FieldName{"netmask", "WIFI_CONFIG_NETMASK", Field::Netmask},
    FieldName{"gateway", "WIFI_CONFIG_GATEWAY", Field::Gateway},
};

// True only if the whole text is one number that fits Number: "12x" stops early, "300" is out of
// range for a byte, and blanks, a leading '+' or a "0x" are not accepted by from_chars. An
// unsigned Number also refuses '-'. On false, value keeps what it had.
template <typename Number>
bool ParseNumber(std::string_view text, Number& value, int base = 10) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, base);
  return error == std::errc() && stop == end;
}

// Two digits make one byte, so "C0A8" gives C0 and A8, and an empty text gives no bytes and still
// succeeds. An odd count is refused before bytes is touched; a bad pair later on leaves the pairs
// read so far.
bool ParseHexBytes(std::string_view hex, Bytes& bytes) {
  if (hex.size() % 2 != 0) return false;
  bytes.clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    std::uint8_t byte = 0;
    if (!ParseNumber(hex.substr(i, 2), byte, 16)) return false;
    bytes.push_back(byte);
  }
  return true;
}

// Shared by the readers and FormatText, so that what is written with the prefix is also read with
// it.
constexpr std::string_view kHexPrefix = "hex:";

// "hex:80FF" or the text itself.
bool ParseText(std::string_view text, std::string& value) {
  // A text that itself begins with "hex:" can therefore be given only as hex bytes.
  if (text.starts_with(kHexPrefix)) {
    Bytes bytes;
    if (!ParseHexBytes(text.substr(kHexPrefix.size()), bytes)) return false;
    value.assign(bytes.begin(), bytes.end());
    return true;
  }
  value = text;
  return true;
}

// "192.168.1.100" gives four bytes, "10.1" two, "" none; "hex:C0A8" any bytes.
bool ParseAddress(std::string_view text, Bytes& bytes) {
  // The number of bytes is not checked here, so that a printer can be given an address of an
  // unusual length.
  if (text.starts_with(kHexPrefix)) return ParseHexBytes(text.substr(kHexPrefix.size()), bytes);
  bytes.clear();
  if (text.empty()) return true;
  while (true) {
    const std::size_t dot = text.find('.');
    std::uint8_t byte = 0;
    // For the last part dot is npos and substr takes all the rest. An empty part fails in
    // ParseNumber, which refuses "10..1" and "10."; "256" fails because it does not fit a byte.
    if (!ParseNumber(text.substr(0, dot), byte)) return false;
    bytes.push_back(byte);
    if (dot == std::string_view::npos) return true;
    text.remove_prefix(dot + 1);
  }
}

std::string HexOf(std::string_view bytes) {
  std::string hex(kHexPrefix);
  for (const char byte : bytes) {
    char pair[3];
    // Without the cast a negative char would be widened with its sign, and 80 would come out as
    // FFFFFF80, cut to "FF" by the buffer.
    std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned char>(byte));
    hex += pair;
  }
  return hex;
}

// Blanks, quotes, control characters and bytes from 7F up force the hex form, so "a b" becomes
// hex:612062. So does a leading "hex:", which ParseText would otherwise take for its prefix. An
// empty text stays empty.
std::string FormatText(const std::string& text) {
  const bool plain =
      !text.starts_with(kHexPrefix) &&
      std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7F && c != '"'; });
  return plain ? text : HexOf(text);
}

// Gives back what ParseAddress reads, whatever the length: bytes 10 and 1 become "10.1", and no
// bytes become an empty text.
std::string FormatAddress(const Bytes& bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += '.';
    text += std::to_string(bytes[i]);
  }
  return text;
}

struct FaultName {
  std::string_view name;
  FaultKind kind;
};

// The names ParseFault looks up. Which of them need a value is decided there, and its error
// message and UsageText list them again, so a new kind has to be added in those places too.
constexpr std::array kFaults{
    FaultName{"no-answer", FaultKind::NoAnswer},
    FaultName{"wrong-echo", FaultKind::WrongEcho},
    FaultName{"chunked", FaultKind::Chunked},
    FaultName{"extra-byte", FaultKind::ExtraByte},
    FaultName{"over-announced", FaultKind::OverAnnounced},
    FaultName{"unplug", FaultKind::UnplugMidExchange},
    FaultName{"raw", FaultKind::RawAnswer},
    FaultName{"unasked", FaultKind::UnaskedAfter},
};

}  // namespace

// Changes the one setting that assignment names, and on false puts the reason in error. error is
// left alone on success, so a caller that passes an empty string can test that instead of the
// result.
bool ApplySetting(PrinterSettings& settings, std::string_view assignment, std::string& error) {
  // Only the first '=' separates, so "ssid=a=b" sets the SSID to "a=b".
  const std::size_t equals = assignment.find('=');
  if (equals == std::string_view::npos) {
    error = "expected KEY=VALUE, got '" + std::string(assignment) + "'";
    return false;
  }
  const std::string_view key = assignment.substr(0, equals);
  const std::string_view value = assignment.substr(equals + 1);
  const auto name = std::find_if(kFields.begin(), kFields.end(), [&](const FieldName& entry) {
    return entry.shortName == key || entry.key == key;
  });
  if (name == kFields.end()) {
    error = "unknown value '" + std::string(key) +
            "' (mode, ssid, encryption, password, ip, netmask, gateway)";
    return false;
  }
  bool ok = false;
  switch (name->field) {
    case Field::Mode:
      ok = ParseNumber(value, settings.mode);
      break;
    case Field::Encryption:
      ok = ParseNumber(value, settings.encryption);
      break;
    case Field::Ssid:
      ok = ParseText(value, settings.ssid);
      break;
    case Field::Password:
      ok = ParseText(value, settings.password);
      break;
    case Field::IpAddress:
      ok = ParseAddress(value, settings.ipAddress);
      break;
    case Field::Netmask:
      ok = ParseAddress(value, settings.netmask);
      break;
    case Field::Gateway:
      ok = ParseAddress(value, settings.gateway);
      break;
  }
  if (!ok)
    error = "bad value for " + std::string(name->shortName) + ": '" + std::string(value) + "'";
  return ok;
}

// Takes the text apart from the outside in: "chunked=2,5@WIFI_CONFIG_MODE" first loses its key
// after '@', then splits at '=' into the name "chunked" and the argument "2,5". The result has
// only the fields its kind uses filled in; the first thing wrong gives nullopt and a reason in
// error.
std::optional<Fault> ParseFault(std::string_view text, bool persistent, std::string& error) {
  Fault fault{};
  fault.persistent = persistent;
  // The key goes first, so that an '=' inside it is not mistaken for the start of an argument.
  const std::size_t at = text.find('@');
  if (at != std::string_view::npos) {
    fault.key = text.substr(at + 1);
    text = text.substr(0, at);
    // An empty key in a Fault means every exchange, which is written by leaving out the '@' as
    // well.
    if (fault.key.empty()) {
      error = "fault '" + std::string(text) + "': empty key after '@'";
      return std::nullopt;
    }
  }
  const std::size_t equals = text.find('=');
  const std::string_view name = text.substr(0, equals);
  const std::string_view argument =
      equals == std::string_view::npos ? std::string_view{} : text.substr(equals + 1);
  const auto kind = std::find_if(kFaults.begin(), kFaults.end(),
                                 [&](const FaultName& entry) { return entry.name == name; });
  if (kind == kFaults.end()) {
    error = "unknown fault '" + std::string(name) +
            "' (no-answer, wrong-echo, chunked=SIZES, extra-byte, over-announced, unplug, raw=HEX, "
            "unasked=HEX)";
    return std::nullopt;
  }
  fault.kind = kind->kind;
  const bool takesArgument = fault.kind == FaultKind::Chunked ||
                             fault.kind == FaultKind::RawAnswer ||
                             fault.kind == FaultKind::UnaskedAfter;
  // Compares whether a value is wanted with whether an '=' is there, not with whether the value is
  // empty: "raw=" passes and gives an empty answer, while "raw" and "unplug=1" are refused.
  if (takesArgument != (equals != std::string_view::npos)) {
    error = "fault '" + std::string(name) +
            (takesArgument ? "' needs a value after '='" : "' takes no value");
    return std::nullopt;
  }
  if ((fault.kind == FaultKind::RawAnswer || fault.kind == FaultKind::UnaskedAfter) &&
      !ParseHexBytes(argument, fault.answer)) {
    error = "fault " + std::string(name) + ": '" + std::string(argument) + "' is not hex bytes";
    return std::nullopt;
  }
  if (fault.kind == FaultKind::Chunked) {
    std::string_view sizes = argument;
    while (true) {
      const std::size_t comma = sizes.find(',');
      std::size_t size = 0;
      // An empty list, a doubled comma or a trailing one leaves an empty part, which ParseNumber
      // refuses. Zero is refused too, as a chunk must carry at least one byte.
      if (!ParseNumber(sizes.substr(0, comma), size) || size == 0) {
        error = "fault chunked: '" + std::string(argument) + "' is not a list of sizes like 2,5";
        return std::nullopt;
      }
      fault.chunkSizes.push_back(size);
      if (comma == std::string_view::npos) break;
      sizes.remove_prefix(comma + 1);
    }
  }
  return fault;
}

// Uses the short names and value forms that ApplySetting reads, so each NAME=VALUE part can be
// given back to it. FormatText keeps blanks out of the values, which keeps the parts apart.
std::string FormatSettings(const PrinterSettings& settings) {
  return "mode=" + std::to_string(settings.mode) + " ssid=" + FormatText(settings.ssid) +
         " encryption=" + std::to_string(settings.encryption) +
         " password=" + FormatText(settings.password) + " ip=" + FormatAddress(settings.ipAddress) +
         " netmask=" + FormatAddress(settings.netmask) +
         " gateway=" + FormatAddress(settings.gateway);
}

namespace {

// The ids getopt_long returns. Those of the long options start at 0x100, above any character, so
// they cannot collide with its own '?' and ':'; kHelp is 'h' so that -h and --help arrive as the
// same id.
enum OptionId : int {
  kHelp = 'h',
  kPrinter = 0x100,
  kDetached,
  kMode,
  kSsid,
  kEncryption,
  kPassword,
  kIp,
  kNetmask,
  kGateway,
  kSet,
  kAfterReset,
  kResetDelay,
  kClaimRefused,
  kKernelDriver,
  kFault,
  kAlwaysFault,
  kWireLog,
  kInteractive,
  kWine,
};

// Twenty options and the all-zero entry that getopt_long needs to find the end of the table. The
// null flag pointer makes it return the id in the last column. The names of the seven value
// options must equal the short names in kFields, because Take builds assignments from them.
constexpr std::array<option, 21> kOptions{{
    {"printer", required_argument, nullptr, kPrinter},
    {"detached", no_argument, nullptr, kDetached},
    {"mode", required_argument, nullptr, kMode},
    {"ssid", required_argument, nullptr, kSsid},
    {"encryption", required_argument, nullptr, kEncryption},
    {"password", required_argument, nullptr, kPassword},
    {"ip", required_argument, nullptr, kIp},
    {"netmask", required_argument, nullptr, kNetmask},
    {"gateway", required_argument, nullptr, kGateway},
    {"set", required_argument, nullptr, kSet},
    {"after-reset", required_argument, nullptr, kAfterReset},
    {"reset-delay", required_argument, nullptr, kResetDelay},
    {"claim-refused", no_argument, nullptr, kClaimRefused},
    {"kernel-driver", no_argument, nullptr, kKernelDriver},
    {"fault", required_argument, nullptr, kFault},
    {"always-fault", required_argument, nullptr, kAlwaysFault},
    {"wire-log", required_argument, nullptr, kWireLog},
    {"interactive", no_argument, nullptr, kInteractive},
    {"wine", required_argument, nullptr, kWine},
    {"help", no_argument, nullptr, kHelp},
    {nullptr, 0, nullptr, 0},
}};

// What the options said so far. Printer options apply to the last --printer, or before the
// first one to every printer.
struct Parse {
  explicit Parse(LauncherOptions& parsed) : options(parsed) {}

  // Refers to the caller's result, which must outlive this object; Take and Finish write straight
  // into it.
  LauncherOptions& options;
  PrinterOptions defaults;
  // Has one entry more than options.printers at all times, so back() belongs to the same printer,
  // or to the defaults, as Target().
  std::vector<std::vector<std::string>> afterReset{1};  // [0]: defaults, [n]: printer n

  PrinterOptions& Target() { return options.printers.empty() ? defaults : options.printers.back(); }

  // One option and its value; what is wrong with them, or nothing.
  std::string Take(int id, const std::string& name, const std::string& value) {
    std::string error;
    switch (id) {
      case kPrinter: {
        std::string_view hex = value;
        // from_chars takes no "0x" in base 16, so it is removed first.
        if (hex.starts_with("0x") || hex.starts_with("0X")) hex.remove_prefix(2);
        std::uint16_t productId = 0;
        if (!ParseNumber(hex, productId, 16)) {
          return "--printer: '" + value + "' is not a hexadecimal product ID like 5740";
        }
        // Copies the defaults as they stand. Since later options go to the newest printer, "--mode
        // 1 --printer 5741 --mode 2 --printer 5742" gives the first printer mode 2 and the second
        // mode 1.
        options.printers.push_back(defaults);
        options.printers.back().productId = productId;
        afterReset.push_back(afterReset[0]);
        return {};
      }
      case kDetached:
        Target().detached = true;
        return {};
      case kClaimRefused:
        Target().claimRefused = true;
        return {};
      case kKernelDriver:
        Target().kernelDriver = true;
        return {};
      case kInteractive:
        options.interactive = true;
        return {};
      case kMode:
      case kSsid:
      case kEncryption:
      case kPassword:
      case kIp:
      case kNetmask:
      case kGateway:
        // Rebuilds the assignment that --set would carry: "--ssid Lab" becomes "ssid=Lab". A value
        // with an '=' in it survives, as the split is at the first one. The result can be ignored
        // because error stays empty on success.
        ApplySetting(Target().settings, name + "=" + value, error);
        return error;
      case kSet:
        return ApplySetting(Target().settings, value, error) ? "" : "--set: " + error;
      case kAfterReset: {
        // Only tries the edit, so that a bad one is reported now. The text itself is kept for
        // Finish, because options further on may still change the settings it is to be laid over.
        PrinterSettings scratch;
        if (!ApplySetting(scratch, value, error)) return "--after-reset: " + error;
        afterReset.back().push_back(value);
        return {};
      }
      case kResetDelay: {
        unsigned delay = 0;
        if (!ParseNumber(value, delay)) return "--reset-delay: '" + value + "' is not milliseconds";
        Target().resetDelay = std::chrono::milliseconds(delay);
        return {};
      }
      case kFault:
      case kAlwaysFault: {
        std::optional<Fault> fault = ParseFault(value, id == kAlwaysFault, error);
        if (!fault) return "--" + name + ": " + error;
        Target().faults.push_back(std::move(*fault));
        return {};
      }
      case kWireLog:
        if (value.empty()) return "--wire-log needs a file name";
        options.wireLog = value;
        return {};
      case kWine:
        // An empty prefix in the options means that Wine is not used, so an empty value cannot be
        // let through.
        if (value.empty()) return "--wine needs a Wine prefix";
        options.winePrefix = value;
        return {};
      default:
        return "unknown option '--" + name + "'";
    }
  }

  // Every printer as configured, and after a restart its own values with the --after-reset
  // changes on top.
  void Finish() {
    // Without any --printer the defaults become the one printer, and their edits are added to keep
    // afterReset one entry ahead.
    if (options.printers.empty()) {
      options.printers.push_back(defaults);
      afterReset.push_back(afterReset[0]);
    }
    for (std::size_t n = 0; n < options.printers.size(); ++n) {
      PrinterOptions& printer = options.printers[n];
      for (const std::string& edit : afterReset[n + 1]) {
        // Starts from the printer's final settings, once, at its first edit; a printer without
        // edits keeps afterReset unset. Edits run in the order given, so the last one for a key
        // wins.
        if (!printer.afterReset) printer.afterReset = printer.settings;
        std::string error;
        // Cannot fail here: Take has already accepted the same text, so error is not looked at.
        ApplySetting(*printer.afterReset, edit, error);
      }
    }
  }
};

// What is wrong with the option word given, which getopt_long read as id (and with a long name,
// as kOptions[index]); nothing when it is right.
std::string WordProblem(const std::string& given, int id, int index) {
  // Cuts off a value joined by '=', so "--fault=raw=00" is compared and reported as "--fault".
  const std::string name = given.substr(0, given.find('='));
  // Catches short options other than a lone -h, such as "-x" or "-hx".
  if (!given.starts_with("--") && given != "-h") {
    return "unexpected '" + given + "': options, then -- COMMAND";
  }
  // getopt_long also takes a word that only begins an option's name; this command line does not.
  if (id == '?' || (index >= 0 && name != std::string("--") + kOptions[std::size_t(index)].name)) {
    return "unknown option '" + name + "'";
  }
  if (id == ':') return "option " + given + " needs a value";
  return {};
}

// Whether a printer takes options that only a USB printer has.
bool TakesUsbOptions(const std::vector<PrinterOptions>& printers) {
  return std::any_of(printers.begin(), printers.end(), [](const PrinterOptions& printer) {
    return printer.claimRefused || printer.kernelDriver;
  });
}

}  // namespace

// Reads args, which do not include the program name. getopt keeps its position and results in
// global variables, so two calls must not overlap. On failure the result carries the error, and
// its options hold only what was read before it.
ParsedOptions ParseLauncherOptions(const std::vector<std::string>& args) {
  ParsedOptions parsed;
  Parse parse(parsed.options);
  const auto fail = [&](std::string message) {
    parsed.error = std::move(message);
    return parsed;
  };
  // getopt skips the first word as the program's name, so one is put in front.
  std::vector<std::string> words{"printer-sim"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  // The pointers lead into the strings of words, which must not change or move while getopt uses
  // them.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  // "+": the options end at the first word that is none; ":": a missing value is told apart.
  optind = 0;  // starts getopt afresh
  // Stops getopt from printing messages of its own; WordProblem words them instead.
  opterr = 0;
  // optind is 0 before the first call, so the start is set by hand. Afterwards optind is already
  // the next word when a call returns, which is why the word just read has to be remembered here.
  int at = 1;  // the word that the next call reads
  for (;; at = optind) {
    // Filled in only for a long option; it stays -1 for -h.
    int index = -1;
    const int id = getopt_long(argc, argv.data(), "+:h", kOptions.data(), &index);
    if (id == -1) break;
    if (std::string error = WordProblem(words[static_cast<std::size_t>(at)], id, index);
        !error.empty()) {
      return fail(error);
    }
    // Has to come before the lookup in kOptions below, as -h has no index. Help wins over whatever
    // follows it: the remaining words are not read and no command is required.
    if (id == kHelp) {
      parsed.options.help = true;
      return parsed;
    }
    // optarg is null for an option without a value, and a std::string must not be made from a null
    // pointer.
    const std::string error =
        parse.Take(id, kOptions[std::size_t(index)].name, optarg != nullptr ? optarg : "");
    if (!error.empty()) return fail(error);
  }
  const auto rest = static_cast<std::size_t>(optind);
  // getopt steps over a "--" that ends the options but stays put at an ordinary word, so the move
  // by one tells them apart. In "--mode 1 -- ls" the last call starts at word 3 and ends at 4, and
  // the command is "ls". In "--ssid -- ls" the "--" is the SSID; the last call starts and ends at
  // "ls", which is then refused as unexpected.
  if (optind == at + 1 && words[rest - 1] == "--") {
    parsed.options.command.assign(words.begin() + static_cast<std::ptrdiff_t>(rest), words.end());
  } else if (rest < words.size()) {
    return fail("unexpected '" + words[rest] + "': options, then -- COMMAND");
  }
  // Runs once all options are known and before the check below, which looks through the finished
  // printer list.
  parse.Finish();
  if (!parsed.options.winePrefix.empty() && TakesUsbOptions(parsed.options.printers)) {
    return fail("--claim-refused and --kernel-driver are USB's, not --wine's");
  }
  // Reached with no "--" at all as well as with nothing after it.
  if (parsed.options.command.empty()) return fail("nothing to run: give the command after '--'");
  return parsed;
}

// Written by hand, not built from kOptions, kFields or kFaults: a change to an option, key or
// fault there needs the same change in this text.
std::string UsageText() {
  return R"(Usage: printer-sim [OPTIONS] -- COMMAND [ARGS...]

Runs COMMAND with simulated USB printers (vendor 0483) attached. Any libusb program that
COMMAND starts finds them as real hardware. Exits with COMMAND's exit status, or 128+N when it
died of signal N; 2 for a bad command line, 127 when COMMAND cannot be run.

Printers:
  --printer PID          add a printer with this product ID (hexadecimal, e.g. 5741); may be
                         repeated; without it there is one printer 5740. Printer options that
                         follow apply to this printer; before the first --printer, to all.
  --detached             start unplugged (plug it in with --interactive)
  --mode N  --ssid TEXT  --encryption N  --password TEXT
  --ip ADDR  --netmask ADDR  --gateway ADDR
                         the printer's values (current and stored). Numbers are 32-bit signed;
                         TEXT is taken as is, or as bytes with hex:HEX (e.g. hex:80FF41);
                         ADDR is dotted bytes: 10.0.0.7 gives 4 bytes, 10.1 gives 2, '' none,
                         or hex:HEX
  --set KEY=VALUE        the same; KEY is mode, ssid, encryption, password, ip, netmask,
                         gateway or the printer's key name (WIFI_CONFIG_SSID ...)
  --after-reset KEY=VALUE
                         after every restart come back with this value instead of the stored
                         one (a printer that forgets what was saved); may be repeated
  --reset-delay MS       time off the bus after "power_reset" (default 1500)
  --claim-refused        another program holds the printer: claiming it fails with EBUSY
  --kernel-driver        a kernel driver (usblp) is bound until a program detaches it
  --fault FAULT          the next exchange that matches goes wrong; may be repeated
  --always-fault FAULT   every exchange that matches goes wrong
                         FAULT is KIND[=ARG][@KEY], KEY a key or command name (any if left out):
                           no-answer        nothing comes back
                           wrong-echo       echo 20 and 30 swapped
                           chunked=2,5      the answer in chunks of these sizes, each to its
                                            own read; the rest follows as one more chunk
                           extra-byte       one byte more than announced
                           over-announced   one byte less than announced
                           unplug           the request is taken, then the printer unplugs
                           raw=HEX          these bytes instead of the answer
                           unasked=HEX      the answer, then these bytes to a read of their
                                            own, as if sent unasked
                         e.g. --fault chunked=2,5@WIFI_CONFIG_MODE --always-fault no-answer

General:
  --wine PREFIX          the printers are for Windows programs run by Wine in PREFIX (made if
                         there is none): each one a record in its registry and, while plugged
                         in, a terminal at its device-interface path, "\\?\usb#vid_0483&
                         pid_5740#sim1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}"; COMMAND gets
                         WINEPREFIX, e.g. printer-sim --wine ~/.wine -- wine64 printer-wifi.exe
  --wire-log FILE        write every request and answer as a hex line: "5740 > 1F 52 ...",
                         "5740 < 20 04 00 ..."; FILE becomes a new file that only you may
                         read, or is a FIFO or terminal, which is written to
  --interactive          read commands from standard input while COMMAND runs ('help' lists
                         them); COMMAND's standard input is then /dev/null
  --help                 this text
  --version              the version of printer-sim (as the first option)
)";
}

// Refers to --set, --fault and --always-fault for the form of the arguments, so those descriptions
// in UsageText serve both.
std::string InteractiveHelpText() {
  return R"(Commands (N is the printer's number in --printer order, 1 when left out):
  plug [N]                 plug the printer in
  unplug [N]               unplug it
  show [N]                 state and values of one printer, or of all without N
  set KEY=VALUE [N]        change a value (current and stored), as --set
  fault FAULT [N]          the next matching exchange goes wrong, as --fault
  always-fault FAULT [N]   every matching exchange goes wrong
  clear-faults [N]         no more faults
  help                     this text
)";
}

}  // namespace printer_sim
