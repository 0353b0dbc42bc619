// Wall time of an exchange, of Read Config and of Save Config clicked in the window against a
// simulated printer, each round beside the floor that bench/raw_transfers sets against the same
// printer in the same run: a minimal C client, the same requests. Read Config is reported as its
// fixed pause (300 ms) plus the rest, and the rest is set against seven raw gets and the 10 ms
// look for more that a read makes after its last answer; Save Config against nine raw sets.
// Run under umockdev-wrapper with QT_QPA_PLATFORM=offscreen (bench/workflow_bench.sh does).

#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/application.h"
#include "app/main_window.h"
#include "config/config_protocol.h"
#include "simulated_printer.h"

// The window's connection starts libusb during start-up; libusb sees emulated printers only when
// their testbed exists by then.
__attribute__((init_priority(101))) printer_sim::Simulator BenchSimulator;

namespace pwc {
namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr double kReadPauseMs = 300.0;
constexpr int kReadExchanges = 7;
constexpr int kSaveExchanges = 9;

double Median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  const std::size_t middle = samples.size() / 2;
  return samples.size() % 2 == 1 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
}

template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

template <typename Action>
double TimeMs(Action action) {
  const auto start = Clock::now();
  action();
  return Milliseconds(Clock::now() - start).count();
}

std::string WireLine(const ConfigFrame& frame) {
  std::string line = ">";
  char hex[4];
  for (std::size_t i = 0; i < frame.size; ++i) {
    std::snprintf(hex, sizeof hex, " %02X", frame.bytes[i]);
    line += hex;
  }
  return line + "\n";
}

// bench/raw_transfers with count gets and sets of the mode in turn, in a child process that sees
// the same printers; the times of its gets and of its sets, and of the 10 ms look for more that a
// read makes after its last answer (made once, after the first get).
bool RawExchanges(int count, std::int32_t mode, std::vector<double>& gets,
                  std::vector<double>& sets, double& look) {
  ConfigFrame get;
  ConfigFrame set;
  const std::uint8_t value[] = {static_cast<std::uint8_t>(mode), 0, 0, 0};
  if (!BuildGetFrame(get, ValueType::Int, kKeyMode) ||
      !BuildSetFrame(set, ValueType::Int, kKeyMode, value)) {
    return false;
  }
  char path[] = "/tmp/workflow-bench-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return false;
  std::string log;
  for (int i = 0; i < count; ++i) log += WireLine(get) + WireLine(set);
  const bool written = write(fd, log.data(), log.size()) == static_cast<ssize_t>(log.size());
  close(fd);
  FILE* raw =
      written ? popen((std::string(RAW_TRANSFERS) + " " + path + " 1").c_str(), "r") : nullptr;
  int index = 0;
  double ms = 0;
  while (raw != nullptr && std::fscanf(raw, " exchange_ms=%lf", &ms) == 1) {
    (index++ % 2 == 0 ? gets : sets).push_back(ms);
  }
  const bool looked = raw != nullptr && std::fscanf(raw, " look_ms=%lf", &look) == 1;
  const bool ended = raw != nullptr && pclose(raw) == 0;
  unlink(path);
  return ended && looked && index == 2 * count;
}

// min / median / max of samples.
std::string Spread(std::vector<double> samples, const char* format) {
  std::sort(samples.begin(), samples.end());
  char text[96];
  std::snprintf(text, sizeof text, format, samples.front(), Median(samples), samples.back());
  return text;
}

void Report(const char* name, const std::vector<double>& ours, const std::vector<double>& floors,
            const char* floorText, double goal) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < ours.size(); ++i) ratios.push_back(ours[i] / floors[i]);
  const double median = Median(ratios);
  std::printf("%-14s %-26s %-26s %-18s %s (goal <= %.2f)\n", name,
              Spread(ours, "%.2f/%.2f/%.2f ms").c_str(),
              Spread(floors, "%.2f/%.2f/%.2f ms").c_str(), floorText,
              Spread(ratios, "%.2f/%.2f/%.2f").c_str(), goal);
  if (median > goal) std::printf("  %s: the median ratio %.2f misses the goal\n", name, median);
}

int RunBench(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  int appArgc = 1;
  Application application(appArgc, argv);

  printer_sim::Printer& printer = BenchSimulator.AddPrinter();
  // The printer restarts after every save; a short absence keeps the rounds quick while libusb
  // still sees it leave.
  printer.SetResetDelay(std::chrono::milliseconds(200));

  MainWindow form;
  form.TimerCheckPrinter->stop();
  form.show();
  QApplication::processEvents();
  UsbPrn& connection = form.PrinterConnection();
  PrnChannel channel(connection);
  if (!WaitFor([&] { return connection.Probe(); }, std::chrono::seconds(3))) {
    std::fprintf(stderr, "workflow_bench: no simulated printer found\n");
    return 1;
  }
  form.SetPanelEnabled(form.PanelConfig, true);

  // A message box would mean a failed workflow: close it and count it.
  int boxes = 0;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&boxes] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      ++boxes;
      box->button(QMessageBox::Ok)->click();
    }
  });
  closer.start(5);

  // What a workflow spends beside its exchanges: one open and one close of the printer.
  std::vector<double> openClose;
  for (int i = 0; i < rounds; ++i) {
    openClose.push_back(TimeMs([&] {
      (void)connection.Open();
      connection.Close();
    }));
  }

  // Each round: the raw floor, the same exchanges through the link, one Read Config, one Save
  // Config; each figure divided by its own round's floor.
  std::vector<double> ourGets, rawGets, ourSets, rawSets, reads, readFloors, saves, saveFloors;
  for (int round = 0; round < rounds; ++round) {
    std::vector<double> rawGet, rawSet, get, set;
    double rawLook = 0;
    if (!RawExchanges(kSaveExchanges, printer.current().mode, rawGet, rawSet, rawLook)) {
      std::fprintf(stderr, "workflow_bench: raw_transfers failed\n");
      return 1;
    }
    if (!connection.Open()) {
      std::fprintf(stderr, "workflow_bench: cannot open the simulated printer\n");
      return 1;
    }
    for (int i = 0; i < kSaveExchanges; ++i) {
      std::int32_t mode = 0;
      get.push_back(TimeMs([&] { (void)GetConfigInt(channel, kKeyMode, mode); }));
      set.push_back(TimeMs([&] { (void)SetConfigInt(channel, kKeyMode, mode); }));
    }
    connection.Close();
    ourGets.push_back(Median(get));
    rawGets.push_back(Median(rawGet));
    ourSets.push_back(Median(set));
    rawSets.push_back(Median(rawSet));

    // The pause is a constant of the workflow: only what it spends beside it can vary.
    reads.push_back(TimeMs([&] { form.ButtonReadConfig->click(); }) - kReadPauseMs);
    readFloors.push_back(kReadExchanges * rawGets.back() + rawLook);

    saves.push_back(TimeMs([&] { form.ButtonSaveConfig->click(); }));
    saveFloors.push_back(kSaveExchanges * rawSets.back());
    // Wait out the restart that ends every save.
    const bool back = WaitFor([&] { return !connection.Probe(); }, std::chrono::seconds(2)) &&
                      WaitFor([&] { return connection.Probe(); }, std::chrono::seconds(3));
    if (!back) {
      std::fprintf(stderr, "workflow_bench: the printer did not come back after a save\n");
      return 1;
    }
  }
  closer.stop();

  std::printf("%d rounds, %d exchanges of each kind a round; min/median/max of the rounds\n",
              rounds, kSaveExchanges);
  std::printf("%-14s %-26s %-26s %-18s %s\n", "", "ours", "raw floor", "floor", "ours / floor");
  Report("get exchange", ourGets, rawGets, "1 raw get", 1.10);
  Report("set exchange", ourSets, rawSets, "1 raw set", 1.10);
  std::printf("Read Config is its %.0f ms pause plus the row below\n", kReadPauseMs);
  Report("Read - pause", reads, readFloors, "7 gets + look", 1.20);
  Report("Save Config", saves, saveFloors, "9 sets", 1.10);
  std::printf("open + close alone: %s\n", Spread(openClose, "%.2f/%.2f/%.2f ms").c_str());
  if (boxes != 0) {
    std::fprintf(stderr, "workflow_bench: %d workflow(s) failed with a message\n", boxes);
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace pwc

int main(int argc, char** argv) {
  return pwc::RunBench(argc, argv);
}
