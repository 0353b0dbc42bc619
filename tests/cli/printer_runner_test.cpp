// The runner over many printers, with jobs of the test's own: the order in which results are
// shown, and what a stop says of the printers it spared.

#include "cli/printer_runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <thread>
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

// Each result as its printer ends, whatever standard output is: the first printer ends only
// once the others are shown, which in list order they could not be before it.
TEST_F(PrinterRunnerTest, ResultsComeAsEachPrinterEnds) {
  WatchedOutput watched;
  std::ostream out(&watched);
  std::ostringstream err;
  CliIo io{out, err, nullptr, false, restartWait};
  const auto job = [&](UsbPrn&, const std::string& path, CliIo&) {
    if (path == paths[0]) watched.WaitForLines(2, std::chrono::milliseconds(10000));
    return PrinterOutcome{{kExitOk, {}}, true, "done\n", {}};
  };
  const InterruptGuard interrupts;
  EXPECT_EQ(RunOnPrinters({{}, true}, job, io), kExitOk);
  EXPECT_EQ(err.str(), "");
  const std::vector<std::string> lines = watched.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], paths[0] + ": done");
  EXPECT_THAT((std::vector{lines[0], lines[1]}),
              UnorderedElementsAre(paths[1] + ": done", paths[2] + ": done"));
}

std::string told;  // what WriteUnaccounted wrote
void Tell(const char* bytes, std::size_t count) {
  told.append(bytes, count);
}

// What a second signal would say while the command runs: nothing of a printer whose line is
// out, and of each other one what it holds by then. With --json no printer is told of before
// the JSON is out.
TEST_F(PrinterRunnerTest, ASecondSignalTellsOfEachPrinterNotYetShown) {
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "json" : "lines");
    WatchedOutput watched;
    std::ostream out(&watched);
    std::ostringstream err;
    CliIo io{out, err, nullptr, false, restartWait};
    std::atomic<int> ready{0};
    told.clear();
    const auto job = [&](UsbPrn&, const std::string& path, CliIo&) {
      if (path == paths[0]) return PrinterOutcome{{kExitOk, {}}, false, "unchanged\n", {}};
      const SaveInProgress saving;
      if (path == paths[1]) {
        NoteStored();
        ++ready;
        while (ready < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      } else {
        while (ready < 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The first printer's line is out, and taken for told a moment later.
        if (!json) {
          watched.WaitForLines(1, std::chrono::milliseconds(10000));
          WaitFor([&] {
            told.clear();
            WriteUnaccounted(Tell);
            return told.find(paths[0]) == std::string::npos;
          });
        }
        told.clear();
        EXPECT_TRUE(WriteUnaccounted(Tell));
        ++ready;
      }
      return PrinterOutcome{{kExitOk, {}}, true, "saved\n", {}};
    };
    const InterruptGuard interrupts;
    Printers printers{{}, true};
    printers.json = json;
    EXPECT_EQ(RunOnPrinters(printers, job, io), kExitOk);
    const std::string first =
        "printer-wifi: " + paths[0] + ": stopped before the save: nothing was written\n";
    EXPECT_EQ(told, (json ? first : std::string()) + "printer-wifi: " + paths[1] +
                        ": saved: the values are stored\nprinter-wifi: " + paths[2] +
                        ": stopped during the save: the printer may hold values sent but not "
                        "stored; read it to see what it holds\n");
  }
  // No command under way: nothing to tell.
  EXPECT_FALSE(WriteUnaccounted(Tell));
}

// The first printer that a signal stopped before it acted says so, whichever ends first, as
// does every printer that had acted; the others it stopped before they acted are named once at
// the end, in list order, with the command's own word for what they were spared.
TEST_F(PrinterRunnerTest, AStopNamesThePrintersItSparedOnce) {
  const struct {
    const char* name;
    std::vector<bool> acted;  // by printer
  } cases[] = {
      {"none had acted", {false, false, false}},
      {"the second had acted", {false, true, false}},
      {"all had acted", {true, true, true}},
  };
  for (const auto& [name, acted] : cases) {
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
    EXPECT_EQ(out.str(), "");

    // The printers with a line of their own, in the order they ended.
    std::vector<std::string> lines;
    std::istringstream text(err.str());
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 2u);
    std::vector<std::size_t> own;
    for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
      const auto found = std::find_if(paths.begin(), paths.end(), [&](const std::string& path) {
        return lines[i] == "printer-wifi: " + path + " stopped";
      });
      ASSERT_NE(found, paths.end()) << lines[i];
      own.push_back(static_cast<std::size_t>(found - paths.begin()));
    }
    std::vector<std::size_t> spared;  // in list order
    std::size_t spokeFirst = 0;       // those that had not acted, with a line of their own
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const bool shown = std::find(own.begin(), own.end(), i) != own.end();
      if (acted[i]) {
        EXPECT_TRUE(shown) << paths[i] << " had acted";
      } else if (shown) {
        ++spokeFirst;
      } else {
        spared.push_back(i);
      }
    }
    EXPECT_EQ(spokeFirst, std::count(acted.begin(), acted.end(), false) > 0 ? 1u : 0u);
    EXPECT_EQ(lines[lines.size() - 2],
              "printer-wifi: " + std::to_string(own.size()) + " of 3 printers failed");
    std::string stop = "printer-wifi: interrupted by SIGINT";
    if (!spared.empty()) {
      stop += "; " + std::to_string(spared.size()) + " of 3 printers not restarted:";
      for (std::size_t i = 0; i < spared.size(); ++i) {
        stop += (i == 0 ? " " : ", ") + paths[spared[i]];
      }
    }
    EXPECT_EQ(lines.back(), stop);
  }
}

}  // namespace
}  // namespace pwc
