// What printer-wifi reports about a save once the values are on the printer: the restart and the
// check that follows it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/failure_report.h"
#include "cli_fixture.h"
#include "config/config_protocol.h"

namespace pwc {
namespace {

using printer_sim::Fault;
using printer_sim::FaultKind;
using printer_sim::PrinterSettings;
using testing::HasSubstr;

constexpr std::size_t kSaveRequests = 7 + 9;  // the read, seven sets, commit and restart

// The values are stored and the printer restarted; only the read-back failed. That is a failed
// check, not a failed write, and the result still says what the printer holds.
TEST_F(CliTest, AFailedReadBackIsAFailedVerify) {
  auto& printer = Attach(0x5740);
  printer.SetResetDelay(std::chrono::milliseconds(500));
  // The fault waits for the read that follows the restart.
  std::thread injector([&printer] {
    WaitFor([&printer] { return printer.requests().size() >= kSaveRequests; },
            std::chrono::seconds(10));
    printer.AddFault({FaultKind::NoAnswer, kKeyMode});
  });
  const CliRun run = Run({"write", "--ssid", "Office", "--verify", "--json"});
  injector.join();

  EXPECT_EQ(run.code, kExitMismatch);
  const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
  EXPECT_FALSE(json["ok"].toBool());
  EXPECT_EQ(json["exitCode"].toInt(), kExitMismatch);
  EXPECT_EQ(json["error"].toString().toStdString(),
            "usb:0483:5740@1-1: verify failed: cannot read the values back: no answer within "
            "2000 ms at key WIFI_CONFIG_MODE");
  EXPECT_TRUE(json["restarted"].toBool());
  EXPECT_FALSE(json["verified"].toBool());
  EXPECT_EQ(json["settings"].toObject()["ssid"].toString(), "Office");
  EXPECT_EQ(printer.stored().ssid, "Office");
}

// A printer may restart at once on the request, before it answers: leaving the bus then is the
// restart, which --verify confirms.
TEST_F(CliTest, LeavingTheBusOnTheRestartRequestIsARestart) {
  auto& printer = Attach(0x5740);
  const struct {
    bool verify;
    const char* out;
    const char* note;
  } cases[] = {
      {true, "usb:0483:5740@1-1: saved, restarted, verified\n",
       "usb:0483:5740@1-1: note: the printer left the bus without answering power_reset, as it "
       "does when it restarts\n"},
      {false, "usb:0483:5740@1-1: saved, restarted\n",
       "as it does when it restarts; --verify would confirm the restart\n"},
  };
  for (const auto& [verify, out, note] : cases) {
    SCOPED_TRACE(verify ? "--verify" : "without --verify");
    printer.AddFault({FaultKind::UnplugMidExchange, kCommandReset});
    std::thread restart([&printer] {
      WaitFor([&printer] { return !printer.attached(); }, std::chrono::seconds(10));
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      printer.Plug();
    });
    QStringList arguments{"write", "--ssid", verify ? "Office" : "Lab"};
    if (verify) arguments << "--verify";
    const CliRun run = Run(arguments);
    restart.join();
    EXPECT_EQ(run.code, kExitOk) << run.err;
    EXPECT_EQ(run.out, out);
    EXPECT_THAT(run.err, HasSubstr(note));
    ASSERT_TRUE(WaitUntilBack(printer));
  }
  EXPECT_EQ(printer.stored().ssid, "Lab");
}

// --verify reads back only from the printer that restarted: one that stays on the bus a while
// after answering "power_reset", still holding what was just written, is waited for until it has
// left and come back. This printer comes back with other values, which only a read after the
// restart sees.
TEST_F(CliTest, VerifyReadsBackOnlyOnceThePrinterHasLeftAndComeBack) {
  auto& printer = Attach(0x5740);
  printer.SetResetDelay(std::chrono::milliseconds(200));
  PrinterSettings forgetful;
  forgetful.ssid = "Factory";
  printer.SetSettingsAfterReset(forgetful);
  for (const int lingerMs : {0, 800}) {
    SCOPED_TRACE("on the bus for " + std::to_string(lingerMs) + " ms after the answer");
    printer.SetResetLinger(std::chrono::milliseconds(lingerMs));
    printer.ClearWireLog();
    const CliRun run = Run({"write", "--ssid", "Office", "--force", "--verify"});
    EXPECT_EQ(run.code, kExitMismatch);
    EXPECT_EQ(run.err,
              "printer-wifi: usb:0483:5740@1-1: verify failed: ssid is \"Factory\", not "
              "\"Office\"\n");
    EXPECT_EQ(printer.requests().size(), kSaveRequests + 7);
    ASSERT_TRUE(WaitUntilBack(printer));
  }
}

// A printer that answers "power_reset" and never leaves the bus has not restarted; after the
// few seconds in which a restarting printer leaves, it is taken as back and read, long before
// the restart wait is over. The reference is the same write to a printer that restarts.
TEST_F(CliTest, APrinterThatNeverLeavesIsTakenAsBackAfterTheLeaveWaitNotTheRestartWait) {
  constexpr auto kLeaveWait = std::chrono::seconds(5);  // restart_wait.cpp's
  restartWait = std::chrono::seconds(20);
  auto& printer = Attach(0x5740);
  const auto timed = [&](const char* ssid) {
    const auto start = std::chrono::steady_clock::now();
    const CliRun run = Run({"write", "--ssid", ssid, "--verify"});
    EXPECT_EQ(run.code, kExitOk) << run.err;
    EXPECT_EQ(run.out, std::string("usb:0483:5740@1-1: saved, restarted, verified\n"));
    return std::chrono::steady_clock::now() - start;
  };
  const auto restarting = timed("Lab");
  ASSERT_TRUE(WaitUntilBack(printer));
  printer.SetIgnoresReset(true);
  const auto staying = timed("Office");
  EXPECT_FALSE(printer.restarting());
  EXPECT_EQ(printer.stored().ssid, "Office");
  EXPECT_GE(staying - restarting, kLeaveWait - std::chrono::milliseconds(500));
  // Halfway between the leave wait and the restart wait.
  EXPECT_LT(staying - restarting, (kLeaveWait + restartWait) / 2);
}

// Ctrl-C or kill while a write runs: the save under way ends, nothing more is done, and the
// messages say what the printer holds.
TEST_F(CliTest, ASignalStopsTheWriteAtASafePointAndSaysWhatThePrinterHolds) {
  auto& printer = Attach(0x5740);
  printer.SetResetDelay(std::chrono::milliseconds(1500));
  const struct {
    int signal;
    std::size_t after;  // requests the printer has had when the signal comes
    std::optional<Fault> fault;
    QStringList arguments;
    const char* said;
  } cases[] = {
      // While the commit, which the printer took, goes unanswered for 2 s.
      {SIGINT,
       7 + 8,
       Fault{FaultKind::NoAnswer, kCommandCommit},
       {"write", "--ssid", "Lab"},
       "printer-wifi: usb:0483:5740@1-1: no answer within 2000 ms at command reg_value_save (the "
       "values may not be stored)\nprinter-wifi: interrupted by SIGINT\n"},
      // While --verify waits for the printer to come back.
      {SIGTERM,
       kSaveRequests,
       std::nullopt,
       {"write", "--ssid", "Office", "--verify"},
       "printer-wifi: usb:0483:5740@1-1: saved, restarted; interrupted by SIGTERM before "
       "--verify read the values back\nprinter-wifi: interrupted by SIGTERM\n"},
  };
  for (const auto& [signal, after, fault, arguments, said] : cases) {
    SCOPED_TRACE(arguments.join(' ').toStdString());
    printer.ClearWireLog();
    if (fault) printer.AddFault(*fault);
    std::thread interrupter([&printer, signal = signal, after = after] {
      WaitFor([&] { return printer.requests().size() >= after; }, std::chrono::seconds(10));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      kill(getpid(), signal);
    });
    const CliRun run = Run(arguments);
    interrupter.join();
    EXPECT_EQ(run.code, 128 + signal);
    EXPECT_EQ(run.err, said);
    EXPECT_EQ(run.out, "");
    ASSERT_TRUE(WaitUntilBack(printer));
  }
  EXPECT_EQ(printer.stored().ssid, "Office");
}

// The program ends as soon as the printer has answered "power_reset", often before the printer
// leaves the bus: the simulator carries on for the next program, every time, also with four
// printers restarting side by side.
TEST_F(CliTest, ProgramsEndingRightAfterTheRestartRequestLeaveTheSimulatorServing) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr int kRunsEach = 10;  // the sanitizers make the simulator's side about ten times slower
#else
  constexpr int kRunsEach = 50;  // 200 programs in all
#endif
  std::vector<printer_sim::Printer*> printers;
  for (std::uint16_t productId = 0x5740; productId < 0x5744; ++productId) {
    printers.push_back(&Attach(productId));
    printers.back()->SetResetDelay(std::chrono::milliseconds(10));
  }
  // libusb can lose a device that leaves the bus while libusb_exit runs, which is what happens
  // here on purpose; the other tests look for the program's own leaks.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
  std::mutex failuresMutex;
  std::vector<std::string> failures;
  // On a slow or loaded machine fewer programs fit in the test's time; each run counts alike.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::vector<int> runs(printers.size(), 0);
  std::vector<std::thread> writers;
  for (std::size_t index = 0; index < printers.size(); ++index) {
    writers.emplace_back([&, index] {
      printer_sim::Printer* printer = printers[index];
      const std::string path = PathOf(*printer);
      int& run = runs[index];
      for (; run < kRunsEach && (run == 0 || std::chrono::steady_clock::now() < deadline); ++run) {
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(PRINTER_WIFI, {"write", "--device", QString::fromStdString(path), "--force",
                                     "--ssid", QStringLiteral("Net-%1").arg(run)});
        const bool finished = program.waitForFinished(30000);
        const std::string out = program.readAllStandardOutput().toStdString();
        const bool back = WaitUntilRestarted(*printer);
        if (!finished || program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0 ||
            out != path + ": saved, restarted\n" || !back) {
          std::lock_guard lock(failuresMutex);
          failures.push_back(path + " run " + std::to_string(run) + ": " + out +
                             program.readAllStandardError().toStdString() +
                             (back ? "" : " (the printer did not come back)"));
        }
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  EXPECT_THAT(failures, testing::IsEmpty());
  for (std::size_t index = 0; index < printers.size(); ++index) {
    EXPECT_EQ(printers[index]->stored().ssid, "Net-" + std::to_string(runs[index] - 1));
  }
  std::printf("programs run: %d %d %d %d\n", runs[0], runs[1], runs[2], runs[3]);
}

}  // namespace
}  // namespace pwc
