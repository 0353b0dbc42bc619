/*
 * Runs the printer-wifi commands: turns the words of a command line into reads and writes of the
 * Wi-Fi values of USB printers, and the outcome into text or JSON and an exit code. RunPrinterWifi
 * calls RunCommand, which hands the remaining words to one function per command, and that function
 * lets Parse check them first. read and export go through ReadChosen; write and apply share
 * RunWrites, which settles the whole change before it opens a printer, calls WriteOne for one
 * printer after another and leaves the restarted ones to AwaitRestarts. Failures travel upwards as
 * a Problem. One UsbPrn serves a whole run, so a printer is closed before the next is opened.
 */
#include "cli/commands.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "cli/atomic_file.h"
#include "cli/failure_report.h"
#include "cli/interrupt.h"
#include "cli/output.h"
#include "cli/settings_text.h"
#include "config/config_protocol.h"
#include "config/wifi_settings.h"
#include "link/prn_channel.h"
#include "link/usb_prn.h"

namespace pwc {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kProgram[] = "printer-wifi";
// A printer told to restart leaves the bus within this time; one still there has not restarted.
constexpr std::chrono::seconds kLeaveWait{5};
// The pause between two looks at the device list in AwaitRestarts, so a printer that leaves or
// returns is noticed about 50 ms later at most, plus the time the look itself takes.
constexpr std::chrono::milliseconds kPollInterval{50};
// The largest profile LoadProfile accepts, 65536 bytes. The multiplication is done in qint64, the
// type QFile::read takes.
constexpr qint64 kMaxProfileBytes = qint64{64} * 1024;

// A failure on its way to the user: the exit code and the text that explains it. Helpers return it
// inside an optional, where nullopt means success; WriteResult holds one directly, and there
// kExitOk means that nothing failed.
struct Problem {
  int code = kExitOk;
  QString message;
};

// Messages may quote values from the printer or a profile: printed escaped.
void Complain(CliIo& io, const QString& message) {
  // Messages go to the error stream, so that standard output carries results only and can be piped
  // or parsed. Qt::endl also flushes, which keeps a message from being held back during a long
  // wait.
  io.err << kProgram << ": " << Printable(message) << Qt::endl;
}

// Paths are std::string towards UsbPrn and QString towards messages and JSON. fromStdString reads
// UTF-8 and toStdString in Choose writes it, so a path survives the way there and back.
QString Device(const std::string& path) {
  return QString::fromStdString(path);
}

// Returns the problem's own code, so that a command can print and leave in one statement: return
// Fails(io, problem).
int Fails(CliIo& io, const Problem& problem) {
  Complain(io, problem.message);
  return problem.code;
}

// With --json, a failure before any printer's result is also an object on standard output, so
// that a script reading it learns why; path is empty when no printer was chosen yet.
int Fails(CliIo& io, const Problem& problem, bool json, const std::string& path = {}) {
  // The object on standard output comes in addition to the message, which the other overload still
  // prints on the error stream. Callers use this before they have written any result of their own,
  // or standard output would hold two JSON documents.
  if (json) {
    const QJsonObject object{{"device", path.empty() ? QJsonValue() : QJsonValue(Device(path))},
                             {"ok", false},
                             {"exitCode", problem.code},
                             {"error", problem.message}};
    io.out << QJsonDocument(object).toJson(QJsonDocument::Indented) << Qt::flush;
  }
  return Fails(io, problem);
}

// --- Options ---

const QCommandLineOption kHelp({"h", "help"}, "");
// Declared only to refuse it without repeating the value.
const QCommandLineOption kPasswordArgument("password", "", "text");
// A third argument makes an option take a value; without one it is a plain flag. The descriptions
// stay empty because Qt's own help is not used: the texts are in kOptionHelp, so a new option
// needs an entry there too.
const QCommandLineOption kJson("json", "");
const QCommandLineOption kDevice("device", "", "path");
const QCommandLineOption kShowPassword("show-password", "");
const QCommandLineOption kIncludePassword("include-password", "");
const QCommandLineOption kMode("mode", "", "sta|ap");
const QCommandLineOption kSsid("ssid", "", "ssid");
const QCommandLineOption kEncryption("encryption", "", "name");
const QCommandLineOption kPasswordStdin("password-stdin", "");
const QCommandLineOption kDynamic("dynamic", "");
const QCommandLineOption kIp("ip", "", "address");
const QCommandLineOption kNetmask("netmask", "", "address");
const QCommandLineOption kGateway("gateway", "", "address");
const QCommandLineOption kFrom("from", "", "file");
const QCommandLineOption kNoRestart("no-restart", "");
const QCommandLineOption kVerify("verify", "");
const QCommandLineOption kAll("all", "");
const QCommandLineOption kCheck("check", "");
const QCommandLineOption kForce("force", "");

// --- Help ---

struct OptionHelp {
  // Also the key by which OptionLines finds the entry, compared as a whole: "--device PATH"
  // matches, "--device" does not.
  const char* name;  // as the help shows it, with its value
  const char* text;  // lines after the first indented to the column
};

// HelpText prints the entries in this order, while a command's own help follows the order of its
// options list.
constexpr OptionHelp kOptionHelp[] = {
    {"--device PATH",
     "the printer to use, as list shows it (usb:0483:5740@1-2); needed when\n"
     "more than one is attached"},
    {"--all", "every attached printer, in the order list shows them"},
    {"--mode sta|ap", "station or access point mode"},
    {"--ssid SSID", "the network name: A-Z a-z 0-9 - _ . only, at most 100 bytes"},
    {"--encryption NAME",
     "AUTO, WEP, WPA_PSK, WPA2_PSK, WPA_WPA2_PSK or WPA2_ENTERPRISE; AUTO\n"
     "without a new password empties it, as in the window"},
    {"--password-stdin",
     "the password from the first line of standard input, asked for without\n"
     "echo on a terminal. The password is never taken as an argument. It must\n"
     "fit the encryption: WPA_PSK, WPA2_PSK, WPA_WPA2_PSK 8-63 printable ASCII\n"
     "characters or 64 hex digits; WEP 5 or 13 characters or 10 or 26 hex\n"
     "digits; WPA2_ENTERPRISE at least one character; AUTO none"},
    {"--dynamic", "the address 0.0.0.0: assigned by the network (station mode only)"},
    {"--ip, --netmask, --gateway",
     "four decimal numbers 0-255 with dots (192.168.001.010 is taken as\n"
     "192.168.1.10, with a note); --ip also takes dynamic. The netmask must be\n"
     "contiguous; a gateway outside the subnet is a note"},
    {"--from FILE", "start from this profile; the options given override it"},
    {"--no-restart", "store the values without restarting the printer"},
    {"--verify",
     "wait for the printer to come back (up to 20 s), read the values again and\n"
     "fail if they differ from those written; with --all the printers restart\n"
     "side by side"},
    {"--check", "read and show what a write would change, field by field; write nothing"},
    {"--force",
     "write, store and restart even when the printer holds these values\n"
     "already (otherwise nothing is sent and the result says unchanged)"},
    {"--show-password", "show the password instead of a mask"},
    {"--include-password", "put the password in the profile, which is then readable by you only"},
    {"--json", "machine-readable output on standard output, failures included"},
};

// One command as the help shows it. What the command really accepts is the option list its
// function passes to Parse, so a change to one has to be carried to the other by hand.
struct CommandHelp {
  const char* name;
  // Printed as it stands, without Indented, so the continuation lines in the table bring their own
  // eight spaces.
  const char* usage;                           // after "printer-wifi "
  const char* description;                     // indented by six
  // A name that has no equal in kOptionHelp yields an empty text from OptionLines and drops out of
  // the help without an error.
  std::initializer_list<const char*> options;  // names as in kOptionHelp
};

// Parse looks its command up here to print the help and dereferences what it finds, so the name of
// every command that calls Parse must have an entry.
const CommandHelp kCommandHelp[] = {
    {"list",
     "list [--json]",
     "every attached printer: device path, product ID, bus and port, whether you may open it",
     {"--json"}},
    {"read",
     "read [--device PATH] [--json] [--show-password]",
     "the seven Wi-Fi values; the password masked unless --show-password",
     {"--device PATH", "--show-password", "--json"}},
    {"write",
     "write [--device PATH] [--mode sta|ap] [--ssid SSID] [--encryption NAME] [--password-stdin]\n"
     "        [--dynamic | --ip A --netmask M --gateway G] [--from FILE] [--no-restart] "
     "[--verify]\n"
     "        [--check | --force] [--json]",
     "reads the values, changes those given (options over the profile FILE), writes all seven,\n"
     "stores them and restarts the printer, unless it holds these values already; what is\n"
     "given is checked before any printer is opened (the SSID rule, the address rules below,\n"
     "a password that fits the encryption)",
     {"--device PATH", "--mode sta|ap", "--ssid SSID", "--encryption NAME", "--password-stdin",
      "--dynamic", "--ip, --netmask, --gateway", "--from FILE", "--no-restart", "--verify",
      "--check", "--force", "--json"}},
    {"export",
     "export FILE [--device PATH] [--include-password]",
     "the printer's values as a JSON profile (FILE - for standard output); the password left\n"
     "out unless --include-password",
     {"--device PATH", "--include-password"}},
    {"apply",
     "apply FILE [--device PATH | --all] [--password-stdin] [--no-restart] [--verify]\n"
     "        [--check | --force] [--json]",
     "writes the profile, as write --from FILE does; with --all to every attached printer,\n"
     "one result line each",
     {"--device PATH", "--all", "--password-stdin", "--no-restart", "--verify", "--check",
      "--force", "--json"}},
};

// Puts the indent after each line break only; the caller's template places the first line. With
// column 6, "a\nb" becomes "a", a line break, six spaces and "b". fromLatin1 means the tables must
// keep to Latin-1 characters.
QString Indented(const char* text, int column) {
  return QString::fromLatin1(text).replace('\n', '\n' + QString(column, ' '));
}

// Lays out one option: two spaces, the name padded to 19 characters, then the text from column 21
// on. "--device PATH" has 13 characters and is padded to a label of exactly 21. "--ip, --netmask,
// --gateway" has 26, which makes 28, so its text starts on the next line behind 21 spaces.
QString OptionLines(const char* name) {
  for (const OptionHelp& option : kOptionHelp) {
    if (std::strcmp(option.name, name) != 0) continue;
    const QString label = QStringLiteral("  %1").arg(QLatin1String(option.name), -19);
    // A name too long for its column goes on a line of its own.
    return (label.size() > 21 ? label.trimmed().prepend("  ") + '\n' + QString(21, ' ') : label) +
           Indented(option.text, 21) + '\n';
  }
  return {};
}

// Appended to the global help and to that of each command. The numbers are plain text, not taken
// from the kExit constants, so a changed or added code has to be changed here as well.
constexpr char kExitCodes[] = R"(Exit codes:
  0  success
  1  any other failure (USB not available, a file that cannot be written)
  2  usage: bad command line, invalid value or profile, several printers and no --device
  3  no printer: none attached, not the one asked for, unplugged, not back after the restart
  4  permission denied opening the printer (install the udev rule, re-plug the printer)
  5  device busy: another program or a kernel driver holds the printer
  6  protocol failure: no answer, the printer refused a value, malformed answer
  7  --verify read back other values than those written, or could not read them back
  128+N  stopped by signal N (Ctrl-C: 130) once the save under way had ended
  With --all the exit code is that of the first printer that failed.
)";

// Finds a command by its exact name and returns null for an unknown one, which the help command
// relies on to report a wrong name. The pointer leads into the static table and stays valid.
const CommandHelp* FindCommand(const QString& name) {
  for (const CommandHelp& command : kCommandHelp) {
    if (name == QLatin1String(command.name)) return &command;
  }
  return nullptr;
}

// Builds the help of one command from its table entry. The --help line is written out here because
// Parse adds that option to every command itself, so the tables do not list it.
QString HelpOf(const CommandHelp& command) {
  QString text = QStringLiteral("Usage: printer-wifi %1\n\n      %2\n\nOptions:\n")
                     .arg(QLatin1String(command.usage), Indented(command.description, 6));
  for (const char* option : command.options) text += OptionLines(option);
  text += QStringLiteral("  -h, --help         this text\n\n");
  return text + QLatin1String(kExitCodes);
}

// Run lets the command go on. With Help or Refused, Parse has already printed everything, and the
// command only leaves with the code from ParseExit.
enum class Parsed { Run, Help, Refused };

// Qt gives unknown names without their dashes; this puts them back by length: "x" becomes "-x" and
// "colour" becomes "--colour".
QString OptionText(const QString& name) {
  return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// What the parser found wrong, in the words of this tool rather than Qt's.
QString ParserMessage(const QCommandLineParser& parser) {
  // Unknown options are reported ahead of other errors, and all of them at once, so that several
  // typing mistakes can be corrected in one go.
  const QStringList unknown = parser.unknownOptionNames();
  if (unknown.size() == 1) return QStringLiteral("unknown option ") + OptionText(unknown.first());
  if (!unknown.isEmpty()) {
    QStringList names;
    for (const QString& name : unknown) names << OptionText(name);
    return QStringLiteral("unknown options ") + names.join(QStringLiteral(", "));
  }
  // Qt's texts name the option as typed: "Missing value after '--ip'."
  const QString error = parser.errorText();
  // Static, so each pattern is compiled once. They depend on the wording of Qt's English messages;
  // if that differs, neither matches and the general case below still passes Qt's text on.
  static const QRegularExpression missing(QStringLiteral("^Missing value after '(.*)'\\.$"));
  static const QRegularExpression unexpected(QStringLiteral("^Unexpected value after '(.*)'\\.$"));
  if (const auto match = missing.match(error); match.hasMatch()) {
    return match.captured(1) + QStringLiteral(" needs a value");
  }
  if (const auto match = unexpected.match(error); match.hasMatch()) {
    return match.captured(1) + QStringLiteral(" takes no value");
  }
  // Any other text from Qt is fitted into a line that starts with "printer-wifi: " and goes on
  // with a hint in brackets: the final full stop goes and the first letter becomes small. The test
  // for empty text guards the access to text[0].
  QString text = error;
  if (text.endsWith('.')) text.chop(1);
  if (!text.isEmpty()) text[0] = text[0].toLower();
  return text;
}

// Parses the options of one command and checks the count of its positional arguments.
Parsed Parse(QCommandLineParser& parser, const char* command,
             const QList<QCommandLineOption>& options, const QStringList& arguments,
             qsizetype positionals, CliIo& io) {
  // "-jsn" is a mistyped option, not -j -s -n.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.addOptions(options);
  parser.addOption(kHelp);
  parser.addOption(kPasswordArgument);
  // The parser takes the first word for the program's name and skips it, so a name is put in front
  // of the arguments. parse() only reports errors, whereas process() would print Qt's text and end
  // the program itself.
  if (!parser.parse(QStringList{kProgram} + arguments)) {
    Complain(io, ParserMessage(parser) +
                     QStringLiteral(" (see printer-wifi %1 --help)").arg(QLatin1String(command)));
    return Parsed::Refused;
  }
  // Help comes before the checks that follow, so "export --help" shows the help although its FILE
  // is missing.
  if (parser.isSet(kHelp)) {
    io.out << HelpOf(*FindCommand(QLatin1String(command))) << Qt::flush;
    return Parsed::Help;
  }
  if (parser.isSet(kPasswordArgument)) {
    Complain(io,
             "the password is not taken on the command line, where other users can read it: use "
             "--password-stdin or a profile");
    return Parsed::Refused;
  }
  // Not repeated: a stray word may be a password typed in the wrong place.
  if (parser.positionalArguments().size() != positionals) {
    Complain(io, positionals == 0
                     ? QStringLiteral("this command takes no arguments besides options")
                     : QStringLiteral("this command takes one FILE"));
    return Parsed::Refused;
  }
  return Parsed::Run;
}

// Only for a result other than Run: help that was asked for is a success, a refused command line
// is a usage error.
int ParseExit(Parsed parsed) {
  return parsed == Parsed::Help ? kExitOk : kExitUsage;
}

// --- Choosing and talking to printers ---

// The printers a command works on: the one at device, every one with all, or else the only one
// attached.
std::optional<Problem> Choose(UsbPrn& prn, const QString& device, bool all,
                              std::vector<std::string>& paths) {
  // A path given by the user is taken as it is, without a look at the device list; whether such a
  // printer exists shows when OpenPath tries it.
  if (!device.isEmpty()) {
    paths = {device.toStdString()};
    return std::nullopt;
  }
  paths.clear();
  paths = prn.AttachedPaths();
  if (paths.empty()) return Problem{kExitNoPrinter, OpenFailureMessage(Failure::NoPrinter, {})};
  // With two printers attached and neither --device nor --all, the command is refused with the
  // usage code rather than picking one. Without all, success therefore leaves exactly one path,
  // which ReadChosen and the single JSON object of write rely on.
  if (paths.size() > 1 && !all) {
    return Problem{kExitUsage, QStringLiteral("%1 printers attached: choose one with --device "
                                              "(printer-wifi list shows them)")
                                   .arg(paths.size())};
  }
  return std::nullopt;
}

// Opens the printer at path and leaves it open on success; closing it is up to the caller. The
// device node goes into the message, so it is asked for only after the open has failed.
std::optional<Problem> OpenAt(UsbPrn& prn, const std::string& path) {
  const Result opened = prn.OpenPath(path);
  if (opened) return std::nullopt;
  return Problem{ExitCodeOf(opened.failure),
                 OpenFailureMessage(opened.failure, Device(path), prn.DeviceNode())};
}

// Turns a failed exchange into a Problem that names the printer and the step at which the exchange
// stopped.
Problem ExchangeProblem(const std::string& path, const Result& result) {
  return {ExitCodeOf(result.failure),
          Device(path) + ": " + ExchangeFailureMessage(result.failure, result.step.c_str())};
}

// Needs prn to be open and leaves it open. settings is assigned only after a complete read, so a
// failure leaves the caller's values as they were.
std::optional<Problem> ReadFrom(UsbPrn& prn, const std::string& path, WifiSettings& settings) {
  PrnChannel channel(prn);
  SettingsRead read = ReadSettings(channel);
  if (!read.result) return ExchangeProblem(path, read.result);
  settings = std::move(read.settings);
  return std::nullopt;
}

// Opens, reads and closes the one printer a command reads from.
std::optional<Problem> ReadChosen(const QString& device, std::string& path,
                                  WifiSettings& settings) {
  UsbPrn prn;
  std::vector<std::string> paths;
  if (auto problem = Choose(prn, device, false, paths)) return problem;
  // Set before the printer is opened, so that read --json can name the printer in its failure
  // object. If Choose fails, path stays empty and the object says null.
  path = paths.front();
  if (auto problem = OpenAt(prn, path)) return problem;
  auto problem = ReadFrom(prn, path, settings);
  // Closed whether the read succeeded or not; the problem is kept aside until then.
  prn.Close();
  return problem;
}

// --- write and apply ---

struct WriteOptions {
  SettingsChange change;
  Restart restart = Restart::Yes;
  bool verify = false;
  bool json = false;
  bool check = false;  // read and compare only
  bool force = false;  // write even what the printer already holds
};

// What became of one printer. WriteOne fills it, AwaitRestarts may add verified or a problem
// later, and Summary, CheckSummary and ResultJson turn it into output. problem and saved are
// separate because a write can succeed and its check still fail.
struct WriteResult {
  std::string path;
  Problem problem;       // code kExitOk when all went well
  bool changed = false;  // something was sent (or with check, would be)
  bool saved = false;    // the values are stored; a failure came from --verify
  bool restarted = false;
  bool verified = false;
  WifiSettings held;  // as read before the write
  WifiSettings written;
  Clock::time_point restartedAt;  // when power_reset was answered
};

// What the printer holds after a save that stopped at step: values count once committed.
QString AfterFailedStep(std::string_view failed) {
  if (failed == kCommandReset) {
    return QStringLiteral(" (the values are stored; the printer may not have restarted)");
  }
  if (failed == kCommandCommit) return QStringLiteral(" (the values may not be stored)");
  return QStringLiteral(" (nothing was stored)");
}

// Reads the values back from the open printer, closes it and compares.
std::optional<Problem> VerifyOpen(UsbPrn& prn, const std::string& path,
                                  const WifiSettings& written) {
  PrnChannel channel(prn);
  SettingsRead read = ReadSettings(channel);
  // The printer is closed before the result is looked at, so every way out of this function leaves
  // it closed.
  prn.Close();
  // The values went in; only the check failed, which is not a failed write.
  if (!read.result) {
    return Problem{kExitMismatch,
                   Device(path) + ": verify failed: cannot read the values back: " +
                       ExchangeFailureMessage(read.result.failure, read.result.step.c_str())};
  }
  const WifiSettings& found = read.settings;
  // The texts go into an error message that may end up in a log or in JSON, hence the masked
  // password.
  const QStringList differences = Differences(written, found, PasswordShown::Masked);
  if (differences.isEmpty()) return std::nullopt;
  return Problem{kExitMismatch,
                 Device(path) + ": verify failed: " + differences.join(QStringLiteral("; "))};
}

QString Summary(const WriteResult& result);

// A save that ended, then a signal before --verify could read the values back.
Problem Interrupted(const WriteResult& result, int signal) {
  return {kExitSignal + signal, Device(result.path) + ": " + Summary(result) + "; interrupted by " +
                                    SignalName(signal) + " before --verify read the values back"};
}

// A printer that leaves the bus right after the restart request, without answering it, went
// to restart.
bool LeftToRestart(UsbPrn& prn, const std::string& path, const Result& written) {
  // Only the restart request may end without an answer and still count as done. A failure at any
  // earlier step is a failed save, even if the printer has gone.
  if (written.step != kCommandReset) return false;
  switch (written.failure) {
    case Failure::Gone:
    case Failure::NoPrinter:
      return true;
    case Failure::NoAnswer:
    case Failure::Incomplete:
    case Failure::Io: {
      // These failures do not tell by themselves whether the printer left, so the device list
      // decides: path missing from it means a restart, path still there means that the request
      // failed.
      const std::vector<std::string> attached = prn.AttachedPaths();
      return std::find(attached.begin(), attached.end(), path) == attached.end();
    }
    default:
      return false;
  }
}

// Reads the printer, puts the change over its values and writes them when they differ (or
// with force). A restarted printer is left for AwaitRestarts to verify.
WriteResult WriteOne(UsbPrn& prn, const std::string& path, const WriteOptions& options, CliIo& io) {
  WriteResult result;
  result.path = path;
  // The common way out for failures before or during the save: closes the printer, stores the
  // problem and returns a copy of the result as filled in so far. It leaves saved false, which
  // makes ResultJson give the error without settings.
  const auto failed = [&](Problem problem) {
    prn.Close();
    result.problem = std::move(problem);
    return result;
  };
  if (auto problem = OpenAt(prn, path)) return failed(*problem);
  if (auto problem = ReadFrom(prn, path, result.held)) return failed(*problem);
  // The change is laid over a copy of the values just read, so fields that were not given keep
  // what this printer holds, and held remains for the comparison. With --all each printer thus
  // gets its own full set of values.
  WifiSettings settings = result.held;
  QString error;
  QStringList notes;
  // The change alone was checked in ChangeFromOptions, but whether it fits can depend on the
  // values of this printer, which are known only now. A refusal here still comes before anything
  // is sent.
  if (!ApplyChange(options.change, settings, error, &notes)) {
    return failed({kExitUsage, Device(path) + ": " + error});
  }
  for (const QString& note : notes) Complain(io, Device(path) + ": note: " + note);
  result.written = settings;
  // Equal values mean no save and no restart, so a second run of the same command leaves the
  // printer alone unless --force is given.
  result.changed = settings != result.held || options.force;
  if (options.check || !result.changed) {
    prn.Close();
    // The values just read are those asked for.
    result.verified = !options.check && options.verify;
    return result;
  }
  // The last point at which stopping costs nothing: the printer has been read but not yet changed.
  if (const int signal = InterruptGuard::Pending(); signal != 0) {
    return failed({kExitSignal + signal,
                   Device(path) + ": interrupted before the save: nothing was written"});
  }
  PrnChannel channel(prn);
  Result written;
  {
    // The inner block ends this object as soon as WriteSettings returns, so it covers the save and
    // not the checks after it.
    const SaveInProgress saving;
    written = WriteSettings(channel, settings, options.restart);
  }
  if (!written) {
    if (!LeftToRestart(prn, path, written)) {
      Problem problem = ExchangeProblem(path, written);
      problem.message += AfterFailedStep(written.step);
      return failed(problem);
    }
    // The lost answer is a note, not a failure: the code goes on as after an answered restart, and
    // with --verify AwaitRestarts finds out whether the printer comes back.
    Complain(io, Device(path) + ": note: the printer left the bus without answering " +
                     kCommandReset + ", as it does when it restarts" +
                     (options.verify ? "" : "; --verify would confirm the restart"));
  }
  result.saved = true;
  result.restarted = options.restart == Restart::Yes;
  // AwaitRestarts measures its time limits from here for each printer, so with --all a printer
  // written early does not get a longer wait because others were written after it.
  result.restartedAt = Clock::now();
  // A restarted printer cannot be read back now, and without --verify nothing is left to do. Past
  // this point the printer was not restarted, so it is still open and VerifyOpen can use it at
  // once and close it.
  if (result.restarted || !options.verify) {
    prn.Close();
    return result;
  }
  if (const int signal = InterruptGuard::Pending(); signal != 0) {
    prn.Close();
    result.problem = Interrupted(result, signal);
  } else if (auto problem = VerifyOpen(prn, path, settings)) {
    result.problem = *problem;
  } else {
    result.verified = true;
  }
  return result;
}

// Whole seconds are shown without decimals: 20000 ms gives "20" and 1500 ms gives "1.5".
QString Seconds(std::chrono::milliseconds wait) {
  return wait.count() % 1000 == 0 ? QString::number(wait.count() / 1000)
                                  : QString::number(static_cast<double>(wait.count()) / 1000.0);
}

// After "power_reset" each printer leaves the bus and comes back. Waits for all of them at
// once, watching the device list, and opens and verifies each as soon as it is back; a printer
// still listed after kLeaveWait is taken as back.
void AwaitRestarts(UsbPrn& prn, const std::vector<WriteResult*>& waiting, CliIo& io) {
  // The state of one printer during the wait. result points into the results of RunWrites and is
  // not owned; left, once true, stays true.
  struct Waiting {
    WriteResult* result = nullptr;
    bool left = false;  // seen off the bus, or listed for too long to be restarting
  };
  std::vector<Waiting> pending(waiting.size());
  std::transform(waiting.begin(), waiting.end(), pending.begin(),
                 [](WriteResult* result) { return Waiting{result}; });
  const auto start = Clock::now();
  int shown = -1;
  while (!pending.empty()) {
    // Looked at in every round, so a signal ends the wait after at most one pause and the checks
    // under way. Only printers still pending are marked as interrupted; those already verified or
    // failed keep their result.
    if (const int signal = InterruptGuard::Pending(); signal != 0) {
      for (const Waiting& restart : pending) {
        restart.result->problem = Interrupted(*restart.result, signal);
      }
      break;
    }
    const std::vector<std::string> attached = prn.AttachedPaths();
    const auto now = Clock::now();
    for (auto restart = pending.begin(); restart != pending.end();) {
      WriteResult& result = *restart->result;
      const bool listed =
          std::find(attached.begin(), attached.end(), result.path) != attached.end();
      const auto since = now - result.restartedAt;
      if (!restart->left) {
        // Right after the request the old connection may still be listed, and opening it would
        // read a printer about to vanish. So a listed printer counts as back only once it was seen
        // gone, or after 5 s if it never went. The smaller of the two limits is taken so that a
        // restartWait below 5 s still leads to an attempt to open.
        restart->left = !listed || since >= std::min<Clock::duration>(kLeaveWait, io.restartWait);
      }
      const bool late = since >= io.restartWait;
      bool done = false;
      if (restart->left && listed) {
        if (auto problem = OpenAt(prn, result.path)) {
          // A printer just back on the bus may not be ready to be opened, for instance while its
          // access rights are being set. A failed open is therefore tried again in the next round
          // and becomes the result only once the time is up.
          if (late) {
            result.problem = *problem;
            done = true;
          }
        } else {
          // One read decides: VerifyOpen closes the printer whatever it finds, and neither a
          // mismatch nor a failed read is tried again.
          if (auto mismatch = VerifyOpen(prn, result.path, result.written)) {
            result.problem = *mismatch;
          } else {
            result.verified = true;
          }
          done = true;
        }
      } else if (late) {
        result.problem = {kExitNoPrinter,
                          QStringLiteral("%1 did not come back within %2 s after the restart")
                              .arg(Device(result.path), Seconds(io.restartWait))};
        done = true;
      }
      // erase returns the element after the removed one, so the loop goes on from there without
      // skipping a printer or using an invalid iterator.
      restart = done ? pending.erase(restart) : restart + 1;
    }
    if (pending.empty()) break;
    const auto seconds = static_cast<int>(
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count());
    // The line is written anew only when the second changes, not at every poll; the carriage
    // return makes it overwrite itself. shown starts at -1 so that second 0 is printed too.
    if (io.progress && seconds != shown) {
      shown = seconds;
      io.err << "\rwaiting for " << pending.size()
             << (pending.size() == 1 ? " printer" : " printers") << " to restart: " << seconds
             << " s " << Qt::flush;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  // Ends the progress line, so that later messages start on a line of their own. Nothing is
  // printed if no progress was shown.
  if (shown >= 0) io.err << Qt::endl;
}

// The outcome of a write in a few words, such as "saved, restarted, verified". For an unchanged
// printer verified is left out here; it appears in the JSON only.
QString Summary(const WriteResult& result) {
  if (!result.changed) return QStringLiteral("unchanged");
  QString summary = result.restarted ? QStringLiteral("saved, restarted")
                                     : QStringLiteral("saved, not restarted");
  if (result.verified) summary += QStringLiteral(", verified");
  return summary;
}

// check: what the write would change, one field a line; the password by name only.
QString CheckSummary(const WriteResult& result) {
  const QList<FieldChange> changes = Changes(result.held, result.written);
  if (changes.isEmpty()) return QStringLiteral("unchanged\n");
  QString text = QStringLiteral("would change %1 %2\n")
                     .arg(changes.size())
                     .arg(changes.size() == 1 ? "value" : "values");
  for (const FieldChange& change : changes) {
    text += QStringLiteral("  %1 %2\n")
                .arg(change.field + ':', -11)
                .arg(change.password ? QStringLiteral("changed")
                                     : Printable(change.from + QStringLiteral(" -> ") + change.to));
  }
  return text;
}

// The object has one of three shapes. A failure before the values were stored has the error only;
// a check has changes; any other result has restarted, verified and settings. A failed --verify
// falls under the last one and has the error as well, since its values were stored.
QJsonObject ResultJson(const WriteResult& result, const WriteOptions& options) {
  QJsonObject json{{"device", Device(result.path)},
                   {"ok", result.problem.code == kExitOk},
                   {"exitCode", result.problem.code},
                   {"changed", result.changed}};
  if (result.problem.code != kExitOk) json.insert("error", result.problem.message);
  if (result.problem.code != kExitOk && !result.saved) {
    // Nothing more to say.
  } else if (options.check) {
    QJsonObject changes;
    for (const FieldChange& change : Changes(result.held, result.written)) {
      changes.insert(change.field, change.password
                                       ? QJsonValue(QStringLiteral("changed"))
                                       : QJsonObject{{"from", change.from}, {"to", change.to}});
    }
    json.insert("changes", changes);
  } else {
    json.insert("restarted", result.restarted);
    json.insert("verified", result.verified);
    json.insert("settings", SettingsJson(result.written, PasswordShown::Masked));
  }
  return json;
}

std::optional<Problem> LoadProfile(const QString& fileName, SettingsChange& change) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    return Problem{kExitUsage,
                   QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString())};
  }
  // A profile is a few hundred bytes; /dev/zero or a wrong file must not fill the memory.
  const QByteArray json = file.read(kMaxProfileBytes + 1);
  if (file.error() != QFileDevice::NoError) {
    return Problem{kExitUsage,
                   QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString())};
  }
  if (json.size() > kMaxProfileBytes) {
    return Problem{kExitUsage, QStringLiteral("%1: larger than %2 KiB: not a profile")
                                   .arg(fileName)
                                   .arg(kMaxProfileBytes / 1024)};
  }
  QString error;
  if (!ParseProfile(json, change, error)) {
    return Problem{kExitUsage, QStringLiteral("%1: %2").arg(fileName, error)};
  }
  return std::nullopt;
}

// The change the options of write ask for, over the profile when one is given, checked
// completely before any printer is opened.
std::optional<Problem> ChangeFromOptions(const QCommandLineParser& parser, const QString& profile,
                                         CliIo& io, SettingsChange& change, QStringList& notes) {
  if (!profile.isEmpty()) {
    if (auto problem = LoadProfile(profile, change)) return problem;
  }
  // The options are collected apart from the profile and merged over it at the end, so that they
  // win over the profile whatever order they were typed in.
  SettingsChange given;
  if (parser.isSet(kMode)) {
    given.mode = ModeFromText(parser.value(kMode));
    // A text that is neither mode gives an empty optional, which would look like an option not
    // given; it has to be refused here, before the merge. The encryption below is handled for the
    // same reason.
    if (!given.mode) return Problem{kExitUsage, QStringLiteral("--mode takes sta or ap")};
  }
  if (parser.isSet(kSsid)) given.ssid = parser.value(kSsid);
  if (parser.isSet(kEncryption)) {
    given.encryption = EncryptionFromText(parser.value(kEncryption));
    if (!given.encryption) {
      return Problem{kExitUsage,
                     QStringLiteral("unknown encryption \"%1\": AUTO, WEP, WPA_PSK, WPA2_PSK, "
                                    "WPA_WPA2_PSK or WPA2_ENTERPRISE")
                         .arg(parser.value(kEncryption))};
    }
  }
  given.dynamic = parser.isSet(kDynamic);
  if (given.dynamic && (parser.isSet(kIp) || parser.isSet(kNetmask) || parser.isSet(kGateway))) {
    return Problem{kExitUsage,
                   QStringLiteral("--dynamic goes without --ip, --netmask and --gateway")};
  }
  if (parser.isSet(kIp)) SetIpText(given, parser.value(kIp));
  if (parser.isSet(kNetmask)) given.netmask = parser.value(kNetmask);
  if (parser.isSet(kGateway)) given.gateway = parser.value(kGateway);
  // Read after the other options have been looked at, so that a mistyped --mode or --encryption is
  // refused before anyone is asked for a password. If io has no readPassword function, that counts
  // as no password.
  if (parser.isSet(kPasswordStdin)) {
    given.password = io.readPassword ? io.readPassword() : std::nullopt;
    if (!given.password)
      return Problem{kExitUsage, QStringLiteral("no password on standard input")};
  }
  MergeChange(change, given);
  // The merged change is checked, not its two halves: a password from standard input has to fit an
  // encryption that may come from the profile.
  if (QString error; !CheckChange(change, error, notes)) return Problem{kExitUsage, error};
  return std::nullopt;
}

// What write and apply have in common; each adds one option of its own, --from or --all. RunWrites
// and ChangeFromOptions may ask the parser only about options listed here, as Qt warns about
// undefined ones. The list must stay below the options it copies, because objects in one source
// file are initialised in the order of their definition.
const QList<QCommandLineOption> kWriteOptions{
    kDevice,  kMode,    kSsid,      kEncryption, kPasswordStdin, kDynamic, kIp,
    kNetmask, kGateway, kNoRestart, kVerify,     kJson,          kCheck,   kForce};

// write and apply: one printer, or with all each attached printer in turn.
int RunWrites(const QCommandLineParser& parser, const QString& profile, bool all, bool arrayJson,
              CliIo& io) {
  // --all comes in as a parameter because only apply declares that option; asking the parser of
  // write for it would be an error.
  if (all && parser.isSet(kDevice)) {
    return Fails(io, {kExitUsage, QStringLiteral("--all goes without --device")},
                 parser.isSet(kJson));
  }
  if (parser.isSet(kCheck) && parser.isSet(kForce)) {
    return Fails(io, {kExitUsage, QStringLiteral("--check goes without --force")},
                 parser.isSet(kJson));
  }
  WriteOptions options;
  QStringList notes;
  if (auto problem = ChangeFromOptions(parser, profile, io, options.change, notes)) {
    return Fails(io, *problem, parser.isSet(kJson));
  }
  options.restart = parser.isSet(kNoRestart) ? Restart::No : Restart::Yes;
  options.verify = parser.isSet(kVerify);
  options.json = parser.isSet(kJson);
  options.check = parser.isSet(kCheck);
  options.force = parser.isSet(kForce);
  for (const QString& note : notes) Complain(io, QStringLiteral("note: ") + note);

  UsbPrn prn;
  std::vector<std::string> paths;
  if (auto problem = Choose(prn, parser.value(kDevice), all, paths)) {
    return Fails(io, *problem, options.json);
  }
  // Every printer is written and restarted first; the restarts then run side by side.
  std::vector<WriteResult> results;
  // restarting keeps pointers to the elements of results. Room for all of them is reserved now,
  // since a vector that grew later would move them and leave those pointers dangling.
  results.reserve(paths.size());
  std::vector<WriteResult*> restarting;
  // From here a signal lets the save under way end and stops at the next safe point.
  const InterruptGuard interrupts;
  for (const std::string& path : paths) {
    // A signal during one printer stops the loop before the next. results may then be shorter than
    // paths, which the message at the end uses to count the printers that were not reached.
    if (InterruptGuard::Pending() != 0) break;
    results.push_back(WriteOne(prn, path, options, io));
    WriteResult& result = results.back();
    // Only printers that really went into a restart are waited for. An unchanged one, a failed one
    // and one written with --no-restart already have their final result from WriteOne.
    if (options.verify && result.restarted && result.problem.code == kExitOk) {
      restarting.push_back(&result);
    }
  }
  if (!restarting.empty()) AwaitRestarts(prn, restarting, io);

  QJsonArray json;
  int exitCode = kExitOk;
  int failures = 0;
  for (const WriteResult& result : results) {
    if (result.problem.code != kExitOk) {
      Complain(io, result.problem.message);
      // The first failure in the order of the printers sets the exit code. If the second of three
      // fails with 5 and the third with 6, the code is 5 and the last message says "2 of 3
      // printers failed".
      if (exitCode == kExitOk) exitCode = result.problem.code;
      ++failures;
    } else if (!options.json) {
      io.out << Device(result.path) << ": "
             << (options.check ? CheckSummary(result) : Summary(result) + '\n') << Qt::flush;
    }
    json.append(ResultJson(result, options));
  }
  // apply prints an array even for one printer, so that a script meets the same form with and
  // without --all. write has a single printer and prints its object alone, or nothing if a signal
  // came before that printer was begun.
  if (options.json && (arrayJson || !json.isEmpty())) {
    io.out << (arrayJson ? QJsonDocument(json) : QJsonDocument(json.first().toObject()))
                  .toJson(QJsonDocument::Indented);
  }
  if (paths.size() > 1 && failures > 0) {
    Complain(io, QStringLiteral("%1 of %2 printers failed").arg(failures).arg(paths.size()));
  }
  if (const int signal = InterruptGuard::Pending(); signal != 0) {
    QString message = QStringLiteral("interrupted by %1").arg(SignalName(signal));
    if (results.size() < paths.size()) {
      message += QStringLiteral("; %1 of %2 printers not written")
                     .arg(paths.size() - results.size())
                     .arg(paths.size());
    }
    Complain(io, message);
    // A signal takes precedence over the code of a failed printer, so that a calling shell or
    // script can see that the run was stopped.
    return kExitSignal + signal;
  }
  return exitCode;
}

// --- The commands ---

int List(const QStringList& arguments, CliIo& io) {
  QCommandLineParser parser;
  if (const Parsed parsed = Parse(parser, "list", {kJson}, arguments, 0, io);
      parsed != Parsed::Run) {
    return ParseExit(parsed);
  }
  UsbPrn prn;
  const auto printers = prn.ListPrinters();
  QJsonArray list;
  for (const PrinterInfo& printer : printers) {
    // Four hexadecimal digits with leading zeros, the form in which USB product IDs are usually
    // written; in JSON it is therefore a string, not a number.
    const QString productId = QStringLiteral("%1").arg(printer.productId, 4, 16, QChar('0'));
    const QString port = QString::fromStdString(printer.port);
    if (parser.isSet(kJson)) {
      list.append(QJsonObject{{"device", Device(printer.devicePath)},
                              {"productId", productId},
                              {"bus", printer.bus},
                              {"port", port},
                              {"accessible", printer.accessible}});
    } else {
      io.out << Device(printer.devicePath) << "  " << productId << "  bus " << printer.bus
             << " port " << port << "  "
             << (printer.accessible ? "accessible"
                                    : "permission denied: install the udev rule (see README)")
             << "\n";
    }
  }
  if (parser.isSet(kJson)) io.out << QJsonDocument(list).toJson(QJsonDocument::Indented);
  io.out.flush();
  // No printer is a failure, yet with --json the empty array has already been printed. The
  // overload without JSON is used so that standard output stays one valid document.
  if (printers.empty())
    return Fails(io, {kExitNoPrinter, OpenFailureMessage(Failure::NoPrinter, {})});
  return kExitOk;
}

int Read(const QStringList& arguments, CliIo& io) {
  QCommandLineParser parser;
  if (const Parsed parsed =
          Parse(parser, "read", {kDevice, kJson, kShowPassword}, arguments, 0, io);
      parsed != Parsed::Run) {
    return ParseExit(parsed);
  }
  std::string path;
  WifiSettings settings;
  // path is filled in as far as ReadChosen got, so the failure object names the printer when one
  // had been chosen.
  if (auto problem = ReadChosen(parser.value(kDevice), path, settings)) {
    return Fails(io, *problem, parser.isSet(kJson), path);
  }
  const PasswordShown shown =
      parser.isSet(kShowPassword) ? PasswordShown::Clear : PasswordShown::Masked;
  if (parser.isSet(kJson)) {
    QJsonObject json = SettingsJson(settings, shown);
    json.insert("device", Device(path));
    io.out << QJsonDocument(json).toJson(QJsonDocument::Indented);
  } else {
    io.out << "device:     " << Device(path) << "\n" << SettingsText(settings, shown);
  }
  io.out.flush();
  return kExitOk;
}

int Export(const QStringList& arguments, CliIo& io) {
  QCommandLineParser parser;
  if (const Parsed parsed = Parse(parser, "export", {kDevice, kIncludePassword}, arguments, 1, io);
      parsed != Parsed::Run) {
    return ParseExit(parsed);
  }
  std::string path;
  WifiSettings settings;
  // export has no --json, so its failures are messages on the error stream only. The printer is
  // read before the target is touched, and a failed read leaves an existing profile as it was.
  if (auto problem = ReadChosen(parser.value(kDevice), path, settings)) {
    return Fails(io, *problem);
  }
  const bool withPassword = parser.isSet(kIncludePassword);
  const QByteArray profile =
      ProfileJson(settings, withPassword ? PasswordShown::Clear : PasswordShown::Masked);
  const QString fileName = parser.positionalArguments().first();
  // Standard output then holds the profile and nothing else; the line that confirms a written file
  // is left out, as it would spoil the JSON.
  if (fileName == "-") {
    io.out << profile << Qt::flush;
    return kExitOk;
  }
  // A profile with the password is for its owner's eyes only.
  if (const auto error = WriteFileAtomically(
          QFile::encodeName(fileName).toStdString(),
          std::string_view(profile.constData(), static_cast<std::size_t>(profile.size())),
          withPassword ? FileAccess::Private : FileAccess::Usual)) {
    return Fails(
        io, {kExitFailure,
             QStringLiteral("cannot write %1: %2").arg(fileName, QString::fromLocal8Bit(*error))});
  }
  io.out << Device(path) << ": profile written to " << fileName
         << (withPassword ? " (password included)" : " (password left out)") << Qt::endl;
  return kExitOk;
}

int Write(const QStringList& arguments, CliIo& io) {
  QCommandLineParser parser;
  if (const Parsed parsed = Parse(parser, "write", kWriteOptions + QList{kFrom}, arguments, 0, io);
      parsed != Parsed::Run) {
    return ParseExit(parsed);
  }
  // Without --from the value is empty, which ChangeFromOptions takes as no profile: the change
  // then consists of the options alone.
  return RunWrites(parser, parser.value(kFrom), false, false, io);
}

int Apply(const QStringList& arguments, CliIo& io) {
  QCommandLineParser parser;
  if (const Parsed parsed = Parse(parser, "apply", kWriteOptions + QList{kAll}, arguments, 1, io);
      parsed != Parsed::Run) {
    return ParseExit(parsed);
  }
  // The profile is the one positional argument, whose presence Parse has checked, so first() has
  // something to return. The options of write are accepted as well and override the profile in the
  // same way.
  return RunWrites(parser, parser.positionalArguments().first(), parser.isSet(kAll), true, io);
}

}  // namespace

// The global help: the usage and description of each command, then all options once, then the exit
// codes. It walks the same tables as HelpOf, so an entry added there shows up in both.
QString HelpText() {
  QString text = QStringLiteral(
      "Usage: printer-wifi COMMAND [OPTIONS]\n\n"
      "Sets up the Wi-Fi side of USB printers (vendor 0483, products 5740 to 574F).\n\n"
      "Commands:\n");
  for (const CommandHelp& command : kCommandHelp) {
    text += QStringLiteral("  %1\n      %2\n")
                .arg(QLatin1String(command.usage), Indented(command.description, 6));
  }
  text += QStringLiteral("\nOptions:\n");
  for (const OptionHelp& option : kOptionHelp) text += OptionLines(option.name);
  text += QStringLiteral(
      "  -h, --help         this text; after a command (printer-wifi write --help) or as\n"
      "                     printer-wifi help COMMAND, that command's help\n"
      "  --version          the version of printer-wifi\n\n");
  return text + QLatin1String(kExitCodes);
}

namespace {

int RunCommand(const QStringList& arguments, CliIo& io) {
  // The first word is the program's own name. After it comes the command, and rest is what the
  // command's Parse gets to see; options in front of the command are therefore not understood.
  const QStringList words = arguments.mid(1);
  if (words.isEmpty()) {
    // Called without a command, the help goes to the error stream with the usage code, unlike help
    // that was asked for, which is a result on standard output.
    io.err << HelpText() << Qt::flush;
    return kExitUsage;
  }
  const QString& command = words.first();
  const QStringList rest = words.mid(1);
  if (command == "help" || command == "--help" || command == "-h") {
    // Only the word help takes a command after it: "help read" shows the help of read, while
    // "--help read" shows the global one.
    if (command == "help" && !rest.isEmpty()) {
      const CommandHelp* help = FindCommand(rest.first());
      if (help == nullptr) {
        return Fails(
            io, {kExitUsage,
                 QStringLiteral("no command \"%1\" (see printer-wifi --help)").arg(rest.first())});
      }
      io.out << HelpOf(*help) << Qt::flush;
      return kExitOk;
    }
    io.out << HelpText() << Qt::flush;
    return kExitOk;
  }
  if (command == "list") return List(rest, io);
  if (command == "read") return Read(rest, io);
  if (command == "write") return Write(rest, io);
  if (command == "export") return Export(rest, io);
  if (command == "apply") return Apply(rest, io);
  return Fails(io,
               {kExitUsage,
                QStringLiteral("unknown command \"%1\" (see printer-wifi --help)").arg(command)});
}

}  // namespace

int RunPrinterWifi(const QStringList& arguments, CliIo& io) {
  const int code = RunCommand(arguments, io);
  // A full disk or a closed standard output must not pass for a backup made.
  if (const auto error = OutputError(io.out)) {
    Complain(io, QStringLiteral("cannot write standard output: ") + *error);
    // A command that had already failed keeps its code, which says more about the cause; only a
    // success is turned into a failure.
    return code == kExitOk ? kExitFailure : code;
  }
  return code;
}

}  // namespace pwc
