// The runner over many printers, with jobs of the test's own: the order in which results are
// shown, and what a stop says of the printers it spared.

#include "cli/printer_runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "cli/failure_report.h"
#include "cli/interrupt.h"
#include "cli_fixture.h"

namespace pwc {
namespace {

using testing::ElementsAre;
using testing::UnorderedElementsAre;

// Standard output that a job can watch while the runner writes to it.
class WatchedOutput : public std::streambuf {
 public:
  // Waits until the output holds count lines, at most for wait; whether it does.
  bool WaitForLines(std::size_t count, std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, wait, [&] { return LinesHeld().size() >= count; });
  }
  std::vector<std::string> Lines() {
    const std::lock_guard lock(mutex_);
    return LinesHeld();
  }

 protected:
  int_type overflow(int_type character) override {
    if (character != traits_type::eof()) Add(std::string(1, traits_type::to_char_type(character)));
    return character;
  }
  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    Add(std::string_view(bytes, static_cast<std::size_t>(count)));
    return count;
  }

 private:
  std::vector<std::string> LinesHeld() const {
    std::vector<std::string> lines;
    std::istringstream text(text_);
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }
  void Add(std::string_view bytes) {
    const std::lock_guard lock(mutex_);
    text_ += bytes;
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::string text_;
};

class PrinterRunnerTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    for (const std::uint16_t productId :
         {std::uint16_t{0x5740}, std::uint16_t{0x5741}, std::uint16_t{0x5742}}) {
      paths.push_back(PathOf(Attach(productId)));
    }
  }

  std::vector<std::string> paths;  // in list order
};

// In list order; on a terminal as each printer ends. The first printer ends only once the
// others are shown, which in list order they cannot be before it.
TEST_F(PrinterRunnerTest, ResultsComeInListOrderOrOnATerminalAsEachPrinterEnds) {
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "terminal" : "not a terminal");
    WatchedOutput watched;
    std::ostream out(&watched);
    std::ostringstream err;
    CliIo io{out, err, nullptr, false, restartWait};
    io.outTerminal = terminal;
    const auto job = [&](UsbPrn&, const std::string& path, CliIo&) {
      if (path == paths[0]) {
        watched.WaitForLines(2, std::chrono::milliseconds(terminal ? 10000 : 200));
      }
      return PrinterOutcome{{kExitOk, {}}, true, "done\n", {}};
    };
    const InterruptGuard interrupts;
    EXPECT_EQ(RunOnPrinters({{}, true}, job, io), kExitOk);
    EXPECT_EQ(err.str(), "");
    const std::vector<std::string> lines = watched.Lines();
    ASSERT_EQ(lines.size(), 3u);
    if (terminal) {
      EXPECT_EQ(lines[2], paths[0] + ": done");
      EXPECT_THAT((std::vector{lines[0], lines[1]}),
                  UnorderedElementsAre(paths[1] + ": done", paths[2] + ": done"));
    } else {
      EXPECT_THAT(lines,
                  ElementsAre(paths[0] + ": done", paths[1] + ": done", paths[2] + ": done"));
    }
  }
}

// The first printer that a signal stopped before it acted says so, as does every printer that
// had acted; the others it stopped before they acted are named once at the end, with the
// command's own word for what they were spared.
TEST_F(PrinterRunnerTest, AStopNamesThePrintersItSparedOnce) {
  const struct {
    const char* name;
    std::vector<bool> acted;  // by printer
    const char* err;          // with P0 … P2 for the paths
  } cases[] = {
      {"none had acted",
       {false, false, false},
       "printer-wifi: P0 stopped\n"
       "printer-wifi: 1 of 3 printers failed\n"
       "printer-wifi: interrupted by SIGINT; 2 of 3 printers not restarted: P1, P2\n"},
      {"the second had acted",
       {false, true, false},
       "printer-wifi: P0 stopped\n"
       "printer-wifi: P1 stopped\n"
       "printer-wifi: 2 of 3 printers failed\n"
       "printer-wifi: interrupted by SIGINT; 1 of 3 printers not restarted: P2\n"},
      {"all had acted",
       {true, true, true},
       "printer-wifi: P0 stopped\n"
       "printer-wifi: P1 stopped\n"
       "printer-wifi: P2 stopped\n"
       "printer-wifi: 3 of 3 printers failed\n"
       "printer-wifi: interrupted by SIGINT\n"},
  };
  for (const auto& [name, acted, said] : cases) {
    SCOPED_TRACE(name);
    std::ostringstream out;
    std::ostringstream err;
    CliIo io{out, err, nullptr, false, restartWait};
    const auto job = [&, &acted = acted](UsbPrn&, const std::string& path, CliIo&) {
      const std::size_t index = path == paths[0] ? 0 : path == paths[1] ? 1 : 2;
      return PrinterOutcome{{kExitSignal + SIGINT, path + " stopped"}, acted[index], {}, {}};
    };
    const InterruptGuard interrupts;
    std::raise(SIGINT);
    Printers printers{{}, true};
    printers.done = "restarted";
    EXPECT_EQ(RunOnPrinters(printers, job, io), kExitSignal + SIGINT);
    std::string expected = said;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const std::string mark = "P" + std::to_string(i);
      for (std::size_t at; (at = expected.find(mark)) != std::string::npos;) {
        expected.replace(at, mark.size(), paths[i]);
      }
    }
    EXPECT_EQ(err.str(), expected);
    EXPECT_EQ(out.str(), "");
  }
}

}  // namespace
}  // namespace pwc
