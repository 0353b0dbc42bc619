// printer-wifi as a separate program, started by printer-sim as a user would.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace pwc {
namespace {

using testing::HasSubstr;
using testing::Not;

constexpr char kPassword[] = "Batch-pw 42";

struct Finished {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs printer-sim SIM_ARGS -- [WRAPPER] printer-wifi CLI_ARGS with input on standard input and
// standard output to outputFile when one is given.
Finished RunUnderSimulator(const QStringList& simulator, const QStringList& command,
                           const QByteArray& input, const QStringList& wrapper = {},
                           const QString& outputFile = {}) {
  QProcess process;
  if (!outputFile.isEmpty()) process.setStandardOutputFile(outputFile);
  process.start(PRINTER_SIM,
                simulator + QStringList{"--"} + wrapper + QStringList{PRINTER_WIFI} + command);
  if (!process.waitForStarted()) return {};
  process.write(input);
  process.closeWriteChannel();
  if (!process.waitForFinished(60000)) return {};
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          process.readAllStandardOutput().toStdString(),
          process.readAllStandardError().toStdString()};
}

std::string Hex(const std::string& text) {
  return QByteArray::fromStdString(text).toHex(' ').toUpper().toStdString();
}

TEST(PrinterWifiProgram, AppliesAProfileToThreePrintersOneFailing) {
  QTemporaryDir dir;
  const QString profile = dir.filePath("shop.json");
  const QString wireLog = dir.filePath("wire.log");
  QFile file(profile);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(R"({"mode": "STA", "ssid": "Shop-Net", "encryption": "WPA2_PSK", "ip": "dynamic"})");
  file.close();

  const Finished run = RunUnderSimulator(
      {"--reset-delay", "200", "--wire-log", wireLog, "--printer", "5740", "--printer", "5741",
       "--fault", "wrong-echo@reg_value_save", "--printer", "5742"},
      {"apply", profile, "--all", "--password-stdin"}, QByteArray(kPassword) + "\n");

  EXPECT_EQ(run.code, 6);
  // Each line as its printer ends.
  EXPECT_TRUE(
      run.out == "usb:0483:5740@1-1: saved, restarted\nusb:0483:5742@1-3: saved, restarted\n" ||
      run.out == "usb:0483:5742@1-3: saved, restarted\nusb:0483:5740@1-1: saved, restarted\n")
      << run.out;
  EXPECT_EQ(run.err,
            "printer-wifi: usb:0483:5741@1-2: the printer refused reg_value_save (echo 20) (the "
            "values may not be stored)\n"
            "printer-wifi: 1 of 3 printers failed\n");

  // The password came through standard input: it reached two printers, and no output shows it.
  QFile log(wireLog);
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const std::string wire = log.readAll().toStdString();
  const std::string passwordBytes = Hex(kPassword) + " 00";
  for (const char* printer : {"5740 > ", "5742 > "}) {
    EXPECT_THAT(wire, HasSubstr(printer + std::string("1F 52 27 00 30 01 15 00 0C 00 ") +
                                Hex("WIFI_CONFIG_PASSWORD") + " 00 " + passwordBytes));
  }
  EXPECT_THAT(run.out + run.err, Not(HasSubstr(kPassword)));
}

TEST(PrinterWifiProgram, RefusesAPasswordArgumentWithoutRepeatingIt) {
  const Finished run = RunUnderSimulator({}, {"write", "--password=" + QString(kPassword)}, {});
  EXPECT_EQ(run.code, 2);
  EXPECT_THAT(run.err, HasSubstr("the password is not taken on the command line"));
  EXPECT_THAT(run.out + run.err, Not(HasSubstr(kPassword)));
}

// Standard input is read as UTF-8; what the printer cannot store as it stands is refused.
TEST(PrinterWifiProgram, RefusesAPasswordOnStandardInputThatWouldNotArriveExactly) {
  for (const QByteArray& line : {QByteArray("pass\xFF\xFEword\n"), QByteArray("abc\0def\n", 8),
                                 QByteArray("\xE5\xAF\x86\xE7\xA0\x81\n")}) {
    SCOPED_TRACE(line.toHex().toStdString());
    const Finished run = RunUnderSimulator({}, {"write", "--password-stdin"}, line);
    EXPECT_EQ(run.code, 2);
    EXPECT_THAT(run.err, HasSubstr("the password holds a character the printer cannot store"));
  }
}

// Standard input is the password and nothing else: what follows a first line is not cut off but
// refused, as is a byte order mark in front; one line end, also CR LF, ends the password.
TEST(PrinterWifiProgram, PasswordOnStandardInputIsTakenWholeOrRefused) {
  const struct {
    QByteArray input;
    int code;
    const char* reason;
  } cases[] = {
      {"correcthorse\nbattery\n", 2, "standard input holds more than one line"},
      {"correcthorse\n\n", 2, "standard input holds more than one line"},
      {"\xEF\xBB\xBF"
       "correcthorse\n",
       2, "standard input starts with a byte order mark"},
      {"correcthorse\r\n", 0, ""},
      {"correcthorse", 0, ""},
  };
  QTemporaryDir dir;
  const QString wireLog = dir.filePath("wire.log");
  for (const auto& [input, code, reason] : cases) {
    SCOPED_TRACE(input.toHex().toStdString());
    const Finished run = RunUnderSimulator(
        {"--wire-log", wireLog},
        {"write", "--encryption", "WPA2_PSK", "--password-stdin", "--no-restart"}, input);
    EXPECT_EQ(run.code, code) << run.err;
    EXPECT_THAT(run.err, HasSubstr(reason));
    EXPECT_THAT(run.out + run.err, Not(HasSubstr("correcthorse")));
    QFile log(wireLog);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const std::string sent = Hex("WIFI_CONFIG_PASSWORD") + " 00 " + Hex("correcthorse") + " 00";
    EXPECT_EQ(log.readAll().toStdString().find(sent) != std::string::npos, code == 0);
  }
}

// A backup made with export - > file must not come out empty and pass: output to a full disk or
// a closed standard output is a failure.
TEST(PrinterWifiProgram, OutputThatCannotBeWrittenIsAFailure) {
  const QStringList commands[] = {{"read"},
                                  {"read", "--json"},
                                  {"list"},
                                  {"export", "-", "--include-password"},
                                  {"write", "--no-restart", "--json"},
                                  {"--help"},
                                  {"--version"}};
  const QStringList closingOutput{"/bin/sh", "-c", R"(exec "$0" "$@" >&-)"};
  for (const QStringList& command : commands) {
    SCOPED_TRACE(command.join(' ').toStdString());
    const Finished full = RunUnderSimulator({}, command, {}, {}, "/dev/full");
    EXPECT_EQ(full.code, 1);
    EXPECT_THAT(full.err, HasSubstr("printer-wifi: cannot write standard output: "));
    const Finished closed = RunUnderSimulator({}, command, {}, closingOutput);
    EXPECT_EQ(closed.code, 1);
    EXPECT_THAT(closed.err, HasSubstr("printer-wifi: cannot write standard output: "));
  }
}

// Runs printer-sim SIMULATOR -- printer-wifi COMMAND with the stream closed (standard output or
// error) a pipe whose reader is gone, as after "| head -1"; the other stream goes to a file.
// The exit code and what that file got.
std::pair<int, std::string> RunWithAClosedPipe(const QStringList& simulator,
                                               const QStringList& command, int closed) {
  const QTemporaryDir dir;
  const QByteArray other = QFile::encodeName(dir.filePath("other"));
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {-1, "pipe failed"};
  close(pipeEnds[0]);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&files, pipeEnds[1], closed);
  posix_spawn_file_actions_addopen(&files, closed == STDOUT_FILENO ? STDERR_FILENO : STDOUT_FILENO,
                                   other.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addclose(&files, pipeEnds[1]);
  std::vector<QByteArray> words{PRINTER_SIM};
  for (const QString& word : simulator + QStringList{"--", PRINTER_WIFI} + command) {
    words.push_back(word.toLocal8Bit());
  }
  std::vector<char*> argv;
  for (QByteArray& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, PRINTER_SIM, &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  close(pipeEnds[1]);
  if (spawned != 0) return {-1, "cannot start printer-sim"};
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  QFile file(QString::fromLocal8Bit(other));
  if (!file.open(QIODevice::ReadOnly)) return {-1, "no output file"};
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, file.readAll().toStdString()};
}

// A reader that went away stops write and apply as Ctrl-C does, at the next point where no
// printer holds part of a save, with exit code 128 + SIGPIPE, and the other stream tells what
// was done and what is still to do.
TEST(PrinterWifiProgram, ClosedOutputStopsWriteAndApplyWithAnAccount) {
  QTemporaryDir dir;
  const QString wireLog = dir.filePath("wire.log");
  const auto sets = [&wireLog] {
    QFile log(wireLog);
    if (!log.open(QIODevice::ReadOnly)) return -1;
    const std::string wire = log.readAll().toStdString();
    int count = 0;
    for (std::size_t at = 0; (at = wire.find(" > 1F 52 ", at)) != std::string::npos; ++at) {
      count += wire.compare(at + 15, 3, "30 ") == 0 ? 1 : 0;  // the command byte of a set
    }
    return count;
  };

  // The result line finds standard output closed once the printer holds the save whole.
  const auto [written, writeErr] = RunWithAClosedPipe(
      {"--wire-log", wireLog}, {"write", "--ssid", "Office", "--no-restart"}, STDOUT_FILENO);
  EXPECT_EQ(written, 128 + SIGPIPE) << writeErr;
  EXPECT_EQ(writeErr,
            "printer-wifi: usb:0483:5740@1-1: saved, not restarted\n"
            "printer-wifi: stopped: standard output or error was closed (SIGPIPE)\n"
            "printer-wifi: cannot write standard output: Broken pipe\n");
  EXPECT_EQ(sets(), 7 + 1);  // the seven values and reg_value_save

  // The note for the first printer finds standard error closed before its save.
  const QString profile = dir.filePath("gateway.json");
  QFile file(profile);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(R"({"gateway": "10.0.0.1"})");  // outside each printer's subnet: a note each
  file.close();
  const auto [applied, applyOut] = RunWithAClosedPipe(
      {"--wire-log", wireLog, "--printer", "5740", "--printer", "5741", "--printer", "5742"},
      {"apply", profile, "--all", "--no-restart"}, STDERR_FILENO);
  EXPECT_EQ(applied, 128 + SIGPIPE) << applyOut;
  // The printer that ended first says so; the other two are named at the end, in list order.
  std::vector<std::string> others{"usb:0483:5740@1-1", "usb:0483:5741@1-2", "usb:0483:5742@1-3"};
  const std::string first = applyOut.substr(14, applyOut.find(": interrupted") - 14);
  ASSERT_EQ(std::erase(others, first), 1u) << applyOut;
  EXPECT_EQ(applyOut,
            "printer-wifi: " + first +
                ": interrupted before the save: nothing was written\n"
                "printer-wifi: 1 of 3 printers failed\n"
                "printer-wifi: stopped: standard output or error was closed (SIGPIPE); 2 of 3 "
                "printers not written: " +
                others[0] + ", " + others[1] + "\n");
  EXPECT_EQ(sets(), 0);
}

std::string FileText(const QString& name) {
  QFile file(name);
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// How many lines of text start with prefix.
int LinesStartingWith(const std::string& text, const std::string& prefix) {
  int count = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) count += line.starts_with(prefix) ? 1 : 0;
  return count;
}

bool WaitUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Ctrl-C over a fleet says at once that the saves under way end first. A second one stops them,
// and every printer is told of once, each line as soon as it is known: one that ended at the
// first by its own line, the others by what they hold at the second. Here one printer waits for
// its restart, one for the answer to a value of its save, one for the answer to its read.
TEST(PrinterWifiProgram, ASecondInterruptTellsOfEveryPrinter) {
  const QTemporaryDir dir;
  const QString wireLog = dir.filePath("wire.log");
  const QString profile = dir.filePath("office.json");
  QFile file(profile);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(R"({"ssid": "Office"})");
  file.close();
  const QString out = dir.filePath("out");
  const QString err = dir.filePath("err");

  // printer-wifi's own output, apart from printer-sim's.
  const QString toFiles = "exec \"$0\" \"$@\" >'" + out + "' 2>'" + err + "'";
  QProcess process;
  process.start(PRINTER_SIM, {"--wire-log", wireLog, "--reset-delay", "5000", "--printer", "5740",
                              "--fault", "no-answer@WIFI_CONFIG_SSID", "--printer", "5741",
                              // The read of the gateway goes well, its set meets no answer.
                              "--fault", "chunked=7@WIFI_CONFIG_GATEWAY", "--fault",
                              "no-answer@WIFI_CONFIG_GATEWAY", "--printer", "5742", "--", "/bin/sh",
                              "-c", toFiles, PRINTER_WIFI, "apply", profile, "--all", "--verify"});
  ASSERT_TRUE(process.waitForStarted());
  const auto pid = static_cast<pid_t>(process.processId());
  const auto stop = [&] {
    if (process.state() == QProcess::NotRunning) return;
    kill(pid, SIGKILL);
    process.waitForFinished(10000);
  };
  // The read of 5740 and the save of 5741 wait 2 s for their answers; 5742 was told to restart.
  const bool inPlace = WaitUntil([&] {
    const std::string wire = FileText(wireLog);
    return LinesStartingWith(wire, "5740 > ") >= 2 && LinesStartingWith(wire, "5741 > ") >= 14 &&
           LinesStartingWith(wire, "5742 < ") >= 16;
  });
  if (!inPlace) stop();
  ASSERT_TRUE(inPlace) << FileText(wireLog);

  kill(pid, SIGINT);  // printer-sim hands it on to printer-wifi
  const std::string restarted =
      "printer-wifi: usb:0483:5742@1-3: saved, restarted; interrupted by SIGINT before --verify "
      "read the values back";
  const bool told = WaitUntil([&] {
    const std::string said = FileText(err);
    return said.find("printer-wifi: interrupted: the saves under way end first") !=
               std::string::npos &&
           said.find(restarted) != std::string::npos;
  });
  kill(pid, SIGINT);
  if (!process.waitForFinished(10000)) stop();
  EXPECT_TRUE(told) << FileText(err);
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 128 + SIGINT);

  const std::string said = FileText(err);
  EXPECT_EQ(said,
            "printer-wifi: interrupted: the saves under way end first, so that no printer keeps "
            "values sent but not stored; a second Ctrl-C (or signal) stops them at once\n" +
                restarted +
                "\n"
                "printer-wifi: usb:0483:5740@1-1: stopped before the save: nothing was written\n"
                "printer-wifi: usb:0483:5741@1-2: stopped during the save: the printer may hold "
                "values sent but not stored; read it to see what it holds\n");
  EXPECT_EQ(FileText(out), "");
  const std::string wire = FileText(wireLog);
  EXPECT_EQ(LinesStartingWith(wire, "5740 > "), 2);
  EXPECT_EQ(LinesStartingWith(wire, "5741 > "), 14);
  EXPECT_EQ(LinesStartingWith(wire, "5742 > "), 16);
}

// A core dump taken while printer-wifi holds a password would hold it too: it makes none.
TEST(PrinterWifiProgram, LeavesNoCoreDumpOfThePassword) {
  std::ifstream patternFile("/proc/sys/kernel/core_pattern");
  std::string pattern;
  std::getline(patternFile, pattern);
  rlimit core{};
  if (pattern.empty() || pattern.find_first_of("|/") != std::string::npos ||
      getrlimit(RLIMIT_CORE, &core) != 0 || core.rlim_max == 0) {
    GTEST_SKIP() << "this machine writes no core file beside the program: " << pattern;
  }
  const QTemporaryDir dir;
  QProcess process;
  process.setWorkingDirectory(dir.path());
  process.setChildProcessModifier([] {
    rlimit most{};
    getrlimit(RLIMIT_CORE, &most);
    most.rlim_cur = most.rlim_max;
    setrlimit(RLIMIT_CORE, &most);
  });
  process.start(PRINTER_WIFI, {"write", "--password-stdin"});
  ASSERT_TRUE(process.waitForStarted());
  process.write("Half-typed pass");  // the line is not complete: still reading it
  ASSERT_TRUE(process.waitForBytesWritten());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(static_cast<pid_t>(process.processId()), SIGABRT);
  ASSERT_TRUE(process.waitForFinished(10000));
  EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST(PrinterWifiProgram, ReadsAndSaysWhyItCannot) {
  const Finished read = RunUnderSimulator({"--ssid", "Lab"}, {"read"}, {});
  EXPECT_EQ(read.code, 0) << read.err;
  EXPECT_THAT(read.out, HasSubstr("ssid:       Lab\n"));
  EXPECT_THAT(read.out, HasSubstr("password:   ********\n"));

  const Finished busy = RunUnderSimulator({"--claim-refused"}, {"read"}, {});
  EXPECT_EQ(busy.code, 5);
  EXPECT_THAT(busy.err, HasSubstr("device busy (LIBUSB_ERROR_BUSY): usb:0483:5740@1-1"));
}

// The numbers of the README's exit-code table, each with the meaning written beside it.
std::map<int, std::string> DocumentedExitCodes() {
  std::ifstream readme(README_FILE);
  std::string line;
  while (std::getline(readme, line) && line != "### Exit codes") {
  }
  std::map<int, std::string> codes;
  while (std::getline(readme, line) && (codes.empty() || line.starts_with("|"))) {
    int code = -1;
    int meaningStart = 0;
    if (std::sscanf(line.c_str(), "| %d | %n", &code, &meaningStart) == 1 && meaningStart > 0) {
      codes[code] = line.substr(static_cast<std::size_t>(meaningStart));
    }
  }
  return codes;
}

// Scripts act on the exit codes by the numbers the README gives, so each is checked as that
// number, made by the program itself in a situation the table names.
TEST(PrinterWifiProgram, ExitCodesAreTheNumbersTheReadmeGives) {
  const std::map<int, std::string> documented = DocumentedExitCodes();
  ASSERT_FALSE(documented.empty()) << "no exit-code table in " << README_FILE;
  const struct {
    int code;
    const char* documentedAs;  // in the README's line for the code
    QStringList simulator;
    QStringList command;
  } cases[] = {
      {0, "success", {}, {"list"}},
      {0, "success", {"--reset-delay", "100"}, {"write", "--ssid", "Office", "--verify"}},
      {1, "a file that cannot be written", {}, {"export", "/proc/no-such-folder/shop.json"}},
      {2, "invalid value", {}, {"write", "--ssid", "two words"}},
      {2, "bad command line", {}, {"read", "--no-such-option"}},
      {2,
       "several printers and no `--device`",
       {"--printer", "5740", "--printer", "5741"},
       {"read"}},
      {3, "none attached", {"--detached"}, {"list"}},
      {3, "not the one asked for", {}, {"read", "--device", "usb:0483:574f@1-9"}},
      {5, "another program", {"--claim-refused"}, {"read"}},
      {6,
       "the printer refused a value",
       {"--fault", "wrong-echo@WIFI_CONFIG_SSID"},
       {"write", "--ssid", "Office", "--no-restart"}},
      {6, "malformed", {"--fault", "extra-byte@WIFI_CONFIG_MODE"}, {"read"}},
      {7,
       "read back other values",
       {"--reset-delay", "100", "--after-reset", "ssid=Factory"},
       {"write", "--ssid", "Office", "--verify"}},
      // Without a restart the values are read back all the same: the read, the set, then the
      // read-back of the SSID, which alone comes back other than written.
      {7,
       "read back other values",
       {"--fault", "chunked=1@WIFI_CONFIG_SSID", "--fault", "chunked=1@WIFI_CONFIG_SSID", "--fault",
        "raw=2006004F7468657200@WIFI_CONFIG_SSID"},
       {"write", "--ssid", "Office", "--no-restart", "--verify"}},
  };
  std::set<int> made;
  for (const auto& c : cases) {
    SCOPED_TRACE((c.simulator.join(' ') + " -- " + c.command.join(' ')).toStdString());
    const Finished run = RunUnderSimulator(c.simulator, c.command, {});
    EXPECT_EQ(run.code, c.code) << run.out << run.err;
    if (c.code != 0) {
      EXPECT_THAT(run.out, Not(HasSubstr("verified")));
    }
    ASSERT_EQ(documented.count(c.code), 1u) << "the README has no line for " << c.code;
    EXPECT_THAT(documented.at(c.code), HasSubstr(c.documentedAs));
    made.insert(c.code);
  }
  // Permission denied (4) needs a user whom the node's permissions keep out; not so for root,
  // who runs this suite in CI.
  for (const auto& [code, meaning] : documented) {
    if (code != 4) {
      EXPECT_EQ(made.count(code), 1u) << "nothing here exits " << code << ": " << meaning;
    }
  }
}

}  // namespace
}  // namespace pwc
