// What printer-wifi reports about a save once the values are on the printer: the restart and the
// check that follows it.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libusb.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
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

using Clock = std::chrono::steady_clock;

bool AllAway(const std::vector<printer_sim::Printer*>& printers) {
  return std::all_of(printers.begin(), printers.end(), [](const printer_sim::Printer* printer) {
    return printer->restarting() && !printer->attached();
  });
}

// When each printer of the family first arrived on the bus, as a libusb context of its own hears
// of it, with a thread that does nothing but handle its events.
class ArrivalWatch {
 public:
  ArrivalWatch() {
    if (libusb_init(&context_) != LIBUSB_SUCCESS) {
      context_ = nullptr;
      return;
    }
    libusb_hotplug_register_callback(
        context_, LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED, LIBUSB_HOTPLUG_NO_FLAGS, kPrinterVendorId,
        LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, Arrived, this, nullptr);
    thread_ = std::thread([this] {
      while (!stop_) {
        timeval tick{0, 20000};
        libusb_handle_events_timeout_completed(context_, &tick, nullptr);
      }
    });
  }
  ~ArrivalWatch() {
    if (context_ == nullptr) return;
    stop_ = true;
    thread_.join();
    libusb_exit(context_);
  }
  ArrivalWatch(const ArrivalWatch&) = delete;
  ArrivalWatch& operator=(const ArrivalWatch&) = delete;

  // By product ID.
  std::map<std::uint16_t, Clock::time_point> arrivals() const {
    const std::lock_guard lock(mutex_);
    return arrivals_;
  }

 private:
  static int LIBUSB_CALL Arrived(libusb_context* /*context*/, libusb_device* device,
                                 libusb_hotplug_event /*event*/, void* watch) {
    const auto now = Clock::now();
    libusb_device_descriptor descriptor{};
    libusb_get_device_descriptor(device, &descriptor);
    auto* self = static_cast<ArrivalWatch*>(watch);
    const std::lock_guard lock(self->mutex_);
    self->arrivals_.emplace(descriptor.idProduct, now);
    return 0;
  }

  libusb_context* context_ = nullptr;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::uint16_t, Clock::time_point> arrivals_;
};

// The times of the requests in a wire log written with times since start, by product ID.
std::map<std::uint16_t, std::vector<Clock::time_point>> RequestTimes(const QString& log,
                                                                     Clock::time_point start) {
  QFile file(log);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  std::istringstream lines(file.readAll().toStdString());
  std::map<std::uint16_t, std::vector<Clock::time_point>> times;
  std::string line;
  while (std::getline(lines, line)) {
    double seconds = 0;
    unsigned productId = 0;
    char direction = 0;
    if (std::sscanf(line.c_str(), "%lf %x %c", &seconds, &productId, &direction) != 3 ||
        direction != '>') {
      continue;
    }
    times[static_cast<std::uint16_t>(productId)].push_back(
        start +
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
  }
  return times;
}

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

// A signal ends the wait for a printer away on its restart within a moment, not when the bus next
// reports the printer.
TEST_F(CliTest, ASignalEndsTheWaitForARestartAtOnce) {
  constexpr auto kAway = std::chrono::seconds(4);
  auto& printer = Attach(0x5740);
  printer.SetResetDelay(kAway);
  Clock::time_point signalled;
  std::thread interrupter([&] {
    WaitFor([&] { return printer.requests().size() >= kSaveRequests && !printer.attached(); },
            std::chrono::seconds(10));
    signalled = Clock::now();
    kill(getpid(), SIGINT);
  });
  const CliRun run = Run({"write", "--ssid", "Office", "--verify"});
  const auto ended = Clock::now();
  interrupter.join();
  EXPECT_EQ(run.code, 128 + SIGINT);
  EXPECT_THAT(run.err, HasSubstr("saved, restarted; interrupted by SIGINT before --verify read "
                                 "the values back\n"));
  EXPECT_TRUE(printer.restarting()) << "the printer came back before the wait ended";
  EXPECT_LT(ended - signalled, kAway / 4);
  ASSERT_TRUE(WaitUntilBack(printer));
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

// Printers that restart side by side are followed by the bus's reports of their leaving and
// coming back, not by looks at the bus every few milliseconds: while all of them are away, the
// threads that wait for them seldom wake.
TEST_F(CliTest, ThreadsWaitingForPrintersAwayOnTheirRestartSeldomWake) {
  constexpr std::size_t kPrinters = 16;
  constexpr auto kWindow = std::chrono::milliseconds(500);
  const QTemporaryDir dir;
  const QString profile = WriteProfile(dir, R"({"ssid": "Office"})");
  const std::vector<printer_sim::Printer*> printers =
      AttachRestarting(kPrinters, [](std::size_t) { return std::chrono::milliseconds(2500); });
  CliRun run;
  std::thread apply([&] { run = Run({"apply", profile, "--all", "--verify"}); });
  const bool away = WaitFor([&] { return AllAway(printers); }, std::chrono::seconds(10));
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  std::this_thread::sleep_for(kWindow);
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  const bool stillAway = AllAway(printers);
  apply.join();
  ASSERT_EQ(run.code, kExitOk) << run.err;
  ASSERT_TRUE(away);
  ASSERT_TRUE(stillAway) << "a printer came back within the window";
  // Every thread of the process counts, the simulator's too. A look at the bus every 10 ms would
  // be 50 wakes for each printer in the window; a look for a signal every 100 ms is 5.
  const long wakes = after.ru_nvcsw - before.ru_nvcsw;
  EXPECT_LT(wakes, static_cast<long>(kPrinters) * 15) << "in " << kWindow.count() << " ms";
}

// A printer that is back from its restart is opened and read back at once, not at the next look
// at the bus: from its arrival, as an independent watch hears of it, to the first request of the
// read-back. Printers come back one after another, each while the others still wait.
TEST_F(CliTest, APrinterBackFromItsRestartIsReadBackAtOnce) {
  constexpr std::size_t kPrinters = 8;
  constexpr auto kSoon = std::chrono::milliseconds(40);
  const QTemporaryDir dir;
  const QString profile = WriteProfile(dir, R"({"ssid": "Office"})");
  const std::vector<printer_sim::Printer*> printers = AttachRestarting(
      kPrinters, [](std::size_t i) { return std::chrono::milliseconds(400 + 60 * i); });
  const QString log = dir.filePath("wire.log");
  const int fd = ::open(log.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  const auto logStart = Clock::now();
  simulator.WriteWireLogTo(fd, true);
  const ArrivalWatch watch;
  const CliRun run = Run({"apply", profile, "--all", "--verify"});
  ASSERT_EQ(run.code, kExitOk) << run.err;

  const auto arrivals = watch.arrivals();
  const auto requests = RequestTimes(log, logStart);
  for (const printer_sim::Printer* printer : printers) {
    SCOPED_TRACE(PathOf(*printer));
    const auto arrived = arrivals.find(printer->productId());
    const auto asked = requests.find(printer->productId());
    ASSERT_NE(arrived, arrivals.end());
    ASSERT_NE(asked, requests.end());
    ASSERT_EQ(asked->second.size(), kSaveRequests + 7);
    const auto late = asked->second[kSaveRequests] - arrived->second;
    EXPECT_LT(late, kSoon) << std::chrono::duration_cast<std::chrono::microseconds>(late).count()
                           << " us after its arrival";
  }
}

}  // namespace
}  // namespace pwc
