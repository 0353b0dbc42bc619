// printer-sim as a user starts it from a shell: not under umockdev-wrapper, so it sets up the
// emulation itself.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using testing::HasSubstr;

const std::string kLauncher = PRINTER_SIM_PATH;
const std::string kProbe = SIM_PROBE_PATH;
const std::string kPrinterWifi = PRINTER_WIFI_PATH;

struct Finished {
  int status;  // the exit status as a shell reports it
  std::string output;
};

// Runs a shell command line, with standard output and error together.
Finished Shell(const std::string& line) {
  FILE* pipe = popen((line + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return {-1, "popen failed"};
  std::string output;
  char buffer[4096];
  for (std::size_t count; (count = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    output.append(buffer, count);
  }
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

Finished Launch(const std::string& arguments) {
  return Shell(kLauncher + " " + arguments);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Launcher, ProgramItStartsFindsThePrinterAndTalksToIt) {
  const std::string log = testing::TempDir() + "printer_sim_wire.log";
  const Finished run =
      Launch("--printer 5741 --mode 1 --wire-log " + log + " -- " + kProbe + " 5741 get");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("20 04 00 01 00 00 00"));
  EXPECT_EQ(ReadFile(log),
            "5741 > 1F 52 13 00 20 00 57 49 46 49 5F 43 4F 4E 46 49 47 5F 4D 4F 44 45 00\n"
            "5741 < 20 04 00 01 00 00 00\n");
}

// A program whose event thread reaps the printer again and again, each reap waiting a little in
// the simulator: its other thread's transfers still go out at once, in turn, and are answered.
// An exchange takes a few milliseconds; one whose request waited behind the reaps took seconds.
TEST(Launcher, TransfersGoOutBesideAThreadThatReapsAllTheTime) {
  constexpr long long kSlowestMs = 500;
  for (int round = 0; round < 3; ++round) {
    const Finished run = Launch("--printer 5741 --mode 1 -- " + kProbe + " 5741 get-beside-events");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_THAT(run.output, HasSubstr("20 04 00 01 00 00 00"));
    long long took = -1;
    const std::size_t at = run.output.find("took ");
    if (at != std::string::npos) took = std::stoll(run.output.substr(at + 5));
    EXPECT_GE(took, 0) << run.output;
    EXPECT_LT(took, kSlowestMs) << run.output;
  }
}

struct StatusCase {
  std::string arguments;  // "PROBE" stands for the probe program
  int status;
};

TEST(Launcher, PassesTheExitStatusOfItsCommandOn) {
  const StatusCase cases[] = {
      {"-- PROBE 5740", 0},
      {"-- sh -c 'exit 7'", 7},
      {"-- sh -c 'kill -TERM $$'", 128 + SIGTERM},
      {"--detached -- PROBE 5740", 3},      // not found
      {"--printer 5742 -- PROBE 5740", 3},  // another printer only
      {"--printer 5740 --printer 5742 -- PROBE 5742", 0},
      {"--claim-refused -- PROBE 5740 get", 4},  // held by another program
      {"--kernel-driver -- PROBE 5740 get", 0},  // detached by libusb
      {"--fault no-answer -- PROBE 5740 get", 4},
      {"-- printer-sim-no-such-program", 127},
  };
  for (const StatusCase& c : cases) {
    std::string arguments = c.arguments;
    if (const auto at = arguments.find("PROBE"); at != std::string::npos) {
      arguments.replace(at, 5, kProbe);
    }
    const Finished run = Launch(arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.output;
  }
}

// Started from a shell, printer-sim runs itself again through umockdev-wrapper; it has to do so
// before anything in it starts a thread, or now and then it dies at once.
TEST(Launcher, StartsEveryTimeAlsoManyAtOnce) {
  const Finished run = Shell("for j in $(seq 24); do (for i in $(seq 8); do " + kLauncher +
                             " --detached -- true || echo \"exit $?\"; done) & done; wait");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "");
}

// The script with each NAME replaced by its value.
std::string Filled(std::string script,
                   const std::vector<std::pair<std::string, std::string>>& names) {
  for (const auto& [name, value] : names) {
    for (std::size_t at = script.find(name); at != std::string::npos;
         at = script.find(name, at + value.size())) {
      script.replace(at, name.size(), value);
    }
  }
  return script;
}

// Each program under one printer-sim follows the printer leaving and coming back, not only the
// one that started last.
TEST(Launcher, EveryProgramSeesThePrinterLeaveAndComeBack) {
  const std::string dir = testing::TempDir() + "printer_sim_watch";
  const Finished run = Shell(Filled(R"sh(
    rm -rf DIR && mkdir DIR
    both() { for i in $(seq 500); do [ -e DIR/a.$1 ] && [ -e DIR/b.$1 ] && break; sleep 0.02; done; }
    (both ready; echo unplug; both gone; echo plug) |
      LAUNCHER --interactive -- sh -c 'PROBE 5740 watch DIR/a & a=$!
                                       PROBE 5740 watch DIR/b & b=$!
                                       wait $a && wait $b')sh",
                                    {{"DIR", dir}, {"LAUNCHER", kLauncher}, {"PROBE", kProbe}}));
  EXPECT_EQ(run.status, 0) << run.output;
}

// Forty at once, twice: each lists both printers, none fails to start libusb.
TEST(Launcher, FortyProgramsAtOnceEachListBothPrinters) {
  const Finished run = Launch(Filled(R"sh(--printer 5740 --printer 5741 -- sh -c '
    for round in 1 2; do
      for i in $(seq 40); do
        (out=$(CLI list 2>&1) && [ "$(echo "$out" | wc -l)" = 2 ] || echo "list $i: $out") &
      done
      wait
    done')sh",
                                     {{"CLI", kPrinterWifi}}));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "");
}

// A full bus of printers (127 behind one host controller) open in one program at once, each
// answering: more than the 50 emulated nodes that umockdev's own library holds for a program.
TEST(Launcher, OneProgramHoldsAFullBusOfPrintersOpenAndEachAnswers) {
  std::string printers;
  for (int i = 0; i < 127; ++i) {
    char option[32];
    std::snprintf(option, sizeof option, "--printer %x ", 0x5740 + i % 16);
    printers += option;
  }
  const Finished run = Launch(printers + "-- " + kProbe + " all");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("answered 127"));
}

// umockdev's library holds every signal blocked while it opens a file; the programs get files
// outside the emulated directories opened without it.
TEST(Launcher, CommandWaitingForAFifoStopsOnSigterm) {
  const std::string fifo = testing::TempDir() + "printer_sim_fifo";
  const Finished run = Shell(Filled(R"sh(
    rm -f FIFO FIFO.started && mkfifo FIFO
    LAUNCHER -- sh -c 'touch FIFO.started; exec cat FIFO' & sim=$!
    for i in $(seq 500); do [ -e FIFO.started ] && break; sleep 0.01; done
    sleep 0.3
    kill -TERM $sim
    for i in $(seq 50); do kill -0 $sim 2>/dev/null || break; sleep 0.1; done
    if kill -0 $sim 2>/dev/null; then echo 'still running'; timeout 2 sh -c ': > FIFO'; fi
    wait $sim; echo "status $?")sh",
                                    {{"FIFO", fifo}, {"LAUNCHER", kLauncher}}));
  EXPECT_EQ(run.output, "status " + std::to_string(128 + SIGTERM) + "\n");
}

// The wire log holds passwords: a new file that only its owner may read, also where an old log
// was that others could read or still hold open.
TEST(Launcher, WireLogIsPrivate) {
  const std::string log = testing::TempDir() + "printer_sim_private.log";
  std::ofstream(log) << "old\n";
  ASSERT_EQ(chmod(log.c_str(), 0644), 0);
  std::ifstream held(log);
  const Finished run = Launch("--wire-log " + log + " -- " + kProbe + " 5740 get");
  ASSERT_EQ(run.status, 0) << run.output;
  struct stat info {};
  ASSERT_EQ(stat(log.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_THAT(ReadFile(log), HasSubstr("5740 < 20 04 00 00 00 00 00"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(held), {}), "old\n");
}

// A FIFO named on purpose is written to, not replaced by a file that nobody reads.
TEST(Launcher, WireLogIntoAFifoReachesItsReader) {
  const std::string fifo = testing::TempDir() + "printer_sim_wire_fifo";
  const Finished run = Shell(Filled(R"sh(
    rm -f FIFO FIFO.out && mkfifo FIFO
    timeout 10 cat FIFO > FIFO.out & reader=$!
    LAUNCHER --wire-log FIFO -- PROBE 5740 get > /dev/null || echo "printer-sim: $?"
    wait $reader || echo "reader: $?"
    [ -p FIFO ] || echo 'replaced by a file'
    cat FIFO.out)sh",
                                    {{"FIFO", fifo}, {"LAUNCHER", kLauncher}, {"PROBE", kProbe}}));
  EXPECT_THAT(run.output, HasSubstr("5740 < 20 04 00 00 00 00 00\n"));
  EXPECT_THAT(run.output, testing::Not(HasSubstr(": ")));
  EXPECT_THAT(run.output, testing::Not(HasSubstr("replaced")));
}

// A device, a directory or a link to nothing is no place for the log: refused as a usage error,
// the path left as it was and the command never started.
TEST(Launcher, WireLogElsewhereIsRefusedBeforeTheCommandRuns) {
  const std::string base = testing::TempDir() + "printer_sim_wire_refused";
  const Finished run = Shell(Filled(R"sh(
    rm -rf BASE && mkdir BASE && ln -s /dev/null BASE/device && ln -s nowhere BASE/dangling
    for log in BASE/device BASE/dangling BASE; do
      LAUNCHER --wire-log $log -- touch BASE/started 2>&1; echo "status $?"
    done
    [ -e BASE/started ] && echo 'the command ran'
    [ "$(readlink BASE/device)" = /dev/null ] || echo 'link replaced'
    [ "$(readlink BASE/dangling)" = nowhere ] || echo 'link replaced')sh",
                                    {{"BASE", base}, {"LAUNCHER", kLauncher}}));
  EXPECT_THAT(run.output, HasSubstr("printer-sim: --wire-log " + base + "/device: a device"));
  EXPECT_THAT(run.output, HasSubstr("printer-sim: --wire-log " + base + "/dangling: a symbolic"));
  EXPECT_THAT(run.output, HasSubstr("printer-sim: --wire-log " + base + ": a directory"));
  std::istringstream lines(run.output);
  int refused = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("status ", 0) == 0) {
      EXPECT_EQ(line, "status 2");
      ++refused;
    }
  }
  EXPECT_EQ(refused, 3);
  EXPECT_THAT(run.output, testing::Not(HasSubstr("the command ran")));
  EXPECT_THAT(run.output, testing::Not(HasSubstr("replaced")));
}

// Each value of a /proc/PID/status signal field (SigIgn, SigBlk) in the output, in order.
std::vector<std::uint64_t> SignalMasks(const std::string& output, const std::string& field) {
  std::istringstream lines(output);
  std::vector<std::uint64_t> masks;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(field + ":", 0) != 0) continue;
    // Signals 32 and 33 belong to the C library, which spawns every program with them ignored.
    constexpr std::uint64_t kLibrarySignals = (std::uint64_t{1} << 31) | (std::uint64_t{1} << 32);
    masks.push_back(std::stoull(line.substr(field.size() + 1), nullptr, 16) & ~kLibrarySignals);
  }
  return masks;
}

// The command runs with the dispositions printer-sim was given: SIGPIPE not ignored unless it
// was, SIGINT still ignored as in a background job.
TEST(Launcher, CommandGetsTheSignalDispositionsPrinterSimWasGiven) {
  const std::string status = "grep -E 'SigIgn|SigBlk' /proc/self/status";
  for (const char* given : {":", "trap '' INT HUP", "trap '' PIPE"}) {
    const Finished run = Shell(std::string("(") + given + "; " + status + "; " + kLauncher +
                               " --detached -- " + status + ")");
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char* field : {"SigIgn", "SigBlk"}) {
      const std::vector<std::uint64_t> masks = SignalMasks(run.output, field);
      ASSERT_EQ(masks.size(), 2u) << run.output;
      EXPECT_EQ(masks[1], masks[0]) << given << ": " << field;
    }
  }
}

TEST(Launcher, HelpListsEveryOptionAndSucceeds) {
  const Finished run = Launch("--help");
  EXPECT_EQ(run.status, 0);
  for (const char* option :
       {"--printer", "--detached", "--mode", "--ssid", "--encryption", "--password", "--ip",
        "--netmask", "--gateway", "--set", "--after-reset", "--reset-delay", "--claim-refused",
        "--kernel-driver", "--fault", "--always-fault", "--wire-log", "--interactive", "--help"}) {
    EXPECT_THAT(run.output, HasSubstr(option));
  }
}

TEST(Launcher, BadCommandLineEndsWithStatusTwoAndSaysWhy) {
  for (const char* arguments :
       {"--bogus -- true", "--printer -- true", "--printer xyz -- true", "--mode abc -- true",
        "--ip 1.2.300 -- true", "--fault nonsense -- true", "--reset-delay -5 -- true", "--mode 1",
        "true", "--wire-log"}) {
    const Finished run = Launch(arguments);
    EXPECT_EQ(run.status, 2) << arguments << "\n" << run.output;
    EXPECT_THAT(run.output, HasSubstr("printer-sim: ")) << arguments;
    EXPECT_THAT(run.output, HasSubstr("--help")) << arguments;
  }
}

TEST(Launcher, InteractiveCommandsPlugAndShowThePrinter) {
  const Finished run = Shell("printf 'show\\nplug\\nbogus\\n' | " + kLauncher +
                             " --detached --interactive -- sh -c 'for i in $(seq 100); do " +
                             kProbe + " 5740 && exit 0; sleep 0.05; done; exit 9'");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("printer 1: 5740 at 1-1, unplugged"));
  EXPECT_THAT(run.output, HasSubstr("current: mode=0 ssid=PrinterNet encryption=3"));
  EXPECT_THAT(run.output, HasSubstr("unknown command 'bogus'"));
}

// A number after a command picks the printer; a line with words too many or too few, or a
// printer that is not there, is refused and changes nothing. The last line plugs printer 2 in,
// which the command waits for, so every line before it has been read.
TEST(Launcher, InteractiveCommandsNameAPrinterByNumber) {
  const Finished run = Shell(
      "printf 'show 2\\nset ssid=Lab 2\\nshow 2\\nshow 3\\nplug 1 2\\nset\\nset ssid=Gone 3\\n"
      "plug 2\\n' | " +
      kLauncher +
      " --printer 5740 --printer 5741 --detached --interactive -- sh -c 'for i in "
      "$(seq 100); do " +
      kProbe + " 5741 && exit 0; sleep 0.05; done; exit 9'");
  EXPECT_EQ(run.status, 0) << run.output;
  for (const char* said : {
           "printer 2: 5741 at 1-2, unplugged\n  current: mode=0 ssid=PrinterNet ",
           "printer 2: 5741 at 1-2, unplugged\n  current: mode=0 ssid=Lab ",
           "printer-sim: no printer 3 (there are 2)\n",
           "printer-sim: 'plug 1 2': wrong number of words; 'help' lists the commands\n",
           "printer-sim: 'set': wrong number of words; 'help' lists the commands\n",
       }) {
    EXPECT_THAT(run.output, HasSubstr(said)) << run.output;
  }
  // Only printer 2 was shown, and only the change to it was made.
  EXPECT_THAT(run.output, testing::Not(HasSubstr("printer 1:")));
  EXPECT_THAT(run.output, testing::Not(HasSubstr("Gone")));
}

}  // namespace
