// Wall time of Read Config and Save Config clicked in the window against a simulated printer,
// printed beside the floor that the exchanges and the pause after a read set.
// Run under umockdev-wrapper with QT_QPA_PLATFORM=offscreen (bench/workflow_bench.sh does).

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

void Report(const char* name, const std::vector<double>& samples, double floorMs,
            const char* floorText) {
  const double median = Median(samples);
  const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
  std::printf("%-12s median %8.2f ms (%.2f .. %.2f)   floor %8.2f ms (%s)   %+6.1f %%\n", name,
              median, *low, *high, floorMs, floorText, 100.0 * (median - floorMs) / floorMs);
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

  std::vector<double> gets;
  std::vector<double> sets;
  if (!connection.Open()) {
    std::fprintf(stderr, "workflow_bench: cannot open the simulated printer\n");
    return 1;
  }
  for (int i = 0; i < rounds * kSaveExchanges; ++i) {
    std::int32_t mode = 0;
    gets.push_back(TimeMs([&] { (void)GetConfigInt(channel, kKeyMode, mode); }));
    sets.push_back(TimeMs([&] { (void)SetConfigInt(channel, kKeyMode, mode); }));
  }
  connection.Close();

  std::vector<double> reads;
  for (int i = 0; i < rounds; ++i) {
    reads.push_back(TimeMs([&] { form.ButtonReadConfig->click(); }));
  }

  std::vector<double> saves;
  for (int i = 0; i < rounds; ++i) {
    saves.push_back(TimeMs([&] { form.ButtonSaveConfig->click(); }));
    // Wait out the restart that ends every save.
    const bool back = WaitFor([&] { return !connection.Probe(); }, std::chrono::seconds(2)) &&
                      WaitFor([&] { return connection.Probe(); }, std::chrono::seconds(3));
    if (!back) {
      std::fprintf(stderr, "workflow_bench: the printer did not come back after a save\n");
      return 1;
    }
  }
  closer.stop();

  const double get = Median(gets);
  const double set = Median(sets);
  std::printf("%d rounds; exchange median: get %.3f ms, set %.3f ms (%zu each)\n", rounds, get, set,
              gets.size());
  Report("Read Config", reads, kReadPauseMs + kReadExchanges * get, "300 ms + 7 gets");
  Report("Save Config", saves, kSaveExchanges * set, "9 sets");
  std::printf("goal: within +10.0 %% of the floor; open + close alone: median %.2f ms\n",
              Median(openClose));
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
