// printer-wifi as a separate program, started by printer-sim as a user would.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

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
  EXPECT_EQ(run.out,
            "usb:0483:5740@1-1: saved, restarted\n"
            "usb:0483:5742@1-3: saved, restarted\n");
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

}  // namespace
}  // namespace pwc
