#include "link/prn_channel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "config/config_protocol.h"
#include "config/wifi_settings.h"
#include "link_fixture.h"
#include "request_frames.h"

namespace pwc {
namespace {

using printer_sim::Fault;
using printer_sim::FaultKind;
using printer_sim::WireRecord;
using std::chrono::milliseconds;
using testing::ElementsAre;
using testing::ElementsAreArray;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr milliseconds kShortTimeout{300};
// More empty packets than the quickest machine drains in kShortTimeout.
constexpr std::size_t kEndlessEmptyPackets = 1000000;

Bytes GetModeFrame() {
  return request_frames::Get(request_frames::kInt, "WIFI_CONFIG_MODE");
}

Bytes SetModeFrame() {
  return request_frames::SetInt("WIFI_CONFIG_MODE", 1);
}

class PrnChannelTest : public OpenPrinterTest {
 protected:
  struct Outcome {
    Result result;
    milliseconds took;
  };

  Outcome Transact(const Bytes& frame, std::span<std::uint8_t> response,
                   milliseconds timeout = kShortTimeout) {
    const auto start = Clock::now();
    Result result = channel.Transact(frame, response, timeout);
    return {std::move(result), std::chrono::duration_cast<milliseconds>(Clock::now() - start)};
  }

  std::uint8_t response[256] = {};
};

TEST_F(PrnChannelTest, ShortAnswerInOneChunk) {
  ASSERT_TRUE(Transact(SetModeFrame(), response).result);
  EXPECT_THAT(Bytes(response, response + 3), ElementsAre(0x30, 0x00, 0x00));
  EXPECT_THAT(printer.wireLog(),
              ElementsAre(WireRecord{true, SetModeFrame()}, WireRecord{false, {0x30, 0x00, 0x00}}));
}

TEST_F(PrnChannelTest, ChunksAreStoredOneBehindAnother) {
  auto settings = printer.current();
  settings.mode = 1;
  printer.SetSettings(settings);
  printer.AddFault({.kind = FaultKind::Chunked, .key = kKeyMode, .chunkSizes = {2, 5}});

  ASSERT_TRUE(Transact(GetModeFrame(), response).result);
  const Bytes answer = {0x20, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00};
  EXPECT_THAT(Bytes(response, response + 7), ElementsAreArray(answer));
  EXPECT_THAT(printer.wireLog(),
              ElementsAre(WireRecord{true, GetModeFrame()}, WireRecord{false, answer}));
}

// Answers that never add up to 3 + their announced length say what was wrong with them: one
// that runs past it fails as soon as it does, one that stops short after one read time-out.
TEST_F(PrnChannelTest, BrokenAnswersAreToldApartFromSilence) {
  ASSERT_TRUE(Transact(SetModeFrame(), response).result);

  const struct {
    const char* name;
    Fault fault;
    Failure failure;
    const char* reason;
    bool waitsOutTheTimeout;
  } cases[] = {
      {"silent", {.kind = FaultKind::NoAnswer}, Failure::NoAnswer, "no answer within 300 ms", true},
      {"one byte too many",
       {.kind = FaultKind::ExtraByte},
       Failure::Malformed,
       "the answer was malformed (8 bytes, 7 announced)",
       false},
      {"one byte short",
       {.kind = FaultKind::OverAnnounced},
       Failure::Incomplete,
       "the answer was incomplete (7 of 8 bytes)",
       true},
      {"header only",
       {.kind = FaultKind::RawAnswer, .answer = {0x20, 0x04, 0x00}},
       Failure::Incomplete,
       "the answer was incomplete (3 of 7 bytes)",
       true},
      {"a single byte",
       {.kind = FaultKind::RawAnswer, .answer = {0x20}},
       Failure::Incomplete,
       "the answer was incomplete (1 of at least 3 bytes)",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An answered exchange just before, as the base: on a loaded machine one exchange alone
    // can take longer than the time-out.
    const milliseconds answered = Transact(GetModeFrame(), response).took;
    Fault fault = c.fault;
    fault.key = kKeyMode;
    printer.AddFault(fault);
    // A broken answer that need not be waited out must end long before a time-out it is given.
    const milliseconds timeout = c.waitsOutTheTimeout ? kShortTimeout : kConfigReadTimeout;
    const auto outcome = Transact(GetModeFrame(), response, timeout);
    EXPECT_EQ(outcome.result.failure, c.failure);
    EXPECT_EQ(Reason(outcome.result), c.reason);
    if (c.waitsOutTheTimeout) {
      EXPECT_GE(outcome.took, kShortTimeout);
      EXPECT_LT(outcome.took, answered + kShortTimeout * 2) << "answered in " << answered.count();
    } else {
      EXPECT_LT(outcome.took, kConfigReadTimeout);
    }
    EXPECT_EQ(printer.requests().back(), GetModeFrame());
  }
}

TEST_F(PrnChannelTest, SilentPrinterFailsAfterTheConfigTimeout) {
  const milliseconds answered = Transact(SetModeFrame(), response).took;
  printer.ClearWireLog();
  printer.AddFault({.kind = FaultKind::NoAnswer, .key = kKeyMode});
  const auto outcome = Transact(GetModeFrame(), response, kConfigReadTimeout);
  EXPECT_FALSE(outcome.result);
  EXPECT_GE(outcome.took, kConfigReadTimeout);
  EXPECT_LT(outcome.took, answered + kConfigReadTimeout * 3 / 2)
      << "answered in " << answered.count();
  EXPECT_THAT(printer.wireLog(), ElementsAre(WireRecord{true, GetModeFrame()}));
}

TEST_F(PrnChannelTest, NoDeviceFailsAtOnce) {
  const milliseconds answered = Transact(GetModeFrame(), response).took;
  const std::size_t requestsBefore = printer.requests().size();
  prn.Close();
  const auto outcome = Transact(GetModeFrame(), response, kConfigReadTimeout);
  EXPECT_EQ(outcome.result.failure, Failure::NoPrinter);
  // Without waiting for the time-out it is given: against an answered exchange of this run.
  EXPECT_LT(outcome.took, answered + kConfigReadTimeout / 4) << "answered in " << answered.count();
  EXPECT_EQ(printer.requests().size(), requestsBefore);  // nothing went out
}

TEST_F(PrnChannelTest, UnplugDuringExchangeFailsWithoutWaitingOut) {
  printer.AddFault({.kind = FaultKind::UnplugMidExchange, .key = kKeyMode});
  const auto outcome = Transact(GetModeFrame(), response, kConfigReadTimeout);
  EXPECT_EQ(outcome.result.failure, Failure::Gone);
  EXPECT_LT(outcome.took, kConfigReadTimeout);
  // Nothing more goes through the handle of a printer that has gone.
  EXPECT_FALSE(Transact(GetModeFrame(), response).result);
}

// The read never asks for more than the room left, so a bigger answer cannot spill over.
TEST_F(PrnChannelTest, AnswerLargerThanTheBufferIsRefusedWithoutOverrun) {
  Bytes answer = {0x20, 0x10, 0x00};
  answer.resize(3 + 0x10, 0xAB);
  printer.AddFault(
      {.kind = FaultKind::RawAnswer, .key = kKeyMode, .answer = answer, .persistent = true});

  std::uint8_t guarded[32];
  // Room for exactly the answer: complete.
  EXPECT_TRUE(Transact(GetModeFrame(), std::span(guarded, answer.size())).result);
  EXPECT_THAT(Bytes(guarded, guarded + answer.size()), ElementsAreArray(answer));

  std::fill(std::begin(guarded), std::end(guarded), 0x5A);
  EXPECT_EQ(Transact(GetModeFrame(), std::span(guarded, 12)).result.failure, Failure::TooLarge);
  EXPECT_TRUE(std::all_of(guarded + 12, std::end(guarded), [](auto b) { return b == 0x5A; }));
}

// Bytes that an earlier answer left in the pipe, because it ran on past a full read or past the
// buffer, are never taken for the next answer: here they would pass for the answer to a set.
TEST_F(PrnChannelTest, NoAnswerIsTakenFromBytesAnEarlierOneLeft) {
  const Bytes forged = {0x30, 0x02, 0x00, 0xAA, 0xBB};
  const auto answer = [&](std::uint16_t announced) {
    Bytes bytes = {0x20, static_cast<std::uint8_t>(announced & 0xFF),
                   static_cast<std::uint8_t>(announced >> 8)};
    bytes.resize(256, 0x41);  // one full read
    bytes.insert(bytes.end(), forged.begin(), forged.end());
    return bytes;
  };
  const struct {
    const char* name;
    Bytes answer;
    Failure failure;
    const char* reason;
  } cases[] = {
      {"runs on past a full read", answer(253), Failure::Malformed,
       "the answer was malformed (more than 256 bytes, 256 announced)"},
      {"larger than the buffer", answer(300), Failure::TooLarge,
       "the answer is larger than expected (300 data bytes announced)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    printer.AddFault({.kind = FaultKind::RawAnswer, .key = kKeyMode, .answer = c.answer});
    const Result first = Transact(GetModeFrame(), response).result;
    EXPECT_EQ(first.failure, c.failure);
    EXPECT_EQ(Reason(first), c.reason);

    std::fill(std::begin(response), std::end(response), 0x5A);
    ASSERT_TRUE(Transact(SetModeFrame(), response).result);
    EXPECT_THAT(Bytes(response, response + 4), ElementsAre(0x30, 0x00, 0x00, 0x5A));
    EXPECT_EQ(printer.current().mode, 1);
  }
}

// A printer may answer a read that nothing asked for with empty packets, any number of them;
// they are no reason to fail, and stale bytes behind them are still dropped.
TEST_F(PrnChannelTest, EmptyPacketsBeforeARequestAreNoFailure) {
  const Bytes forged = {0x30, 0x02, 0x00, 0xAA, 0xBB};
  for (const std::size_t emptyPackets : {16u, 17u, 40u}) {
    for (const bool staleBehind : {false, true}) {
      SCOPED_TRACE(std::to_string(emptyPackets) + (staleBehind ? " + stale bytes" : ""));
      std::vector<Bytes> packets(emptyPackets);
      if (staleBehind) packets.push_back(forged);
      printer.SendUnasked(packets);

      std::fill(std::begin(response), std::end(response), 0x5A);
      // Drained within the time-out that every exchange of the tool is given.
      const auto outcome = Transact(SetModeFrame(), response, kConfigReadTimeout);
      ASSERT_TRUE(outcome.result) << Reason(outcome.result);
      EXPECT_THAT(Bytes(response, response + 4), ElementsAre(0x30, 0x00, 0x00, 0x5A));
    }
  }
}

// An answer that nobody asked for, behind any number of empty packets, is never taken for the
// answer to the next request: the value read is the printer's own, or, where this machine does
// not drain that many packets within the exchange's time-out (under valgrind), the exchange
// fails before its request.
TEST_F(PrnChannelTest, AStaleAnswerBehindEmptyPacketsIsNotTakenForTheValue) {
  const Bytes staleMode = {0x20, 0x04, 0x00, 0x07, 0x00, 0x00, 0x00};
  for (const std::size_t emptyPackets : {255u, 256u, 257u, 300u}) {
    SCOPED_TRACE(emptyPackets);
    std::vector<Bytes> packets(emptyPackets);
    packets.push_back(staleMode);
    printer.SendUnasked(packets);
    printer.ClearWireLog();
    std::int32_t mode = -1;
    if (const Result got = GetConfigInt(channel, kKeyMode, mode); got) {
      EXPECT_EQ(mode, printer.current().mode);
    } else {
      EXPECT_EQ(Reason(got),
                "the printer sent bytes unasked (still coming after 2000 ms before the request)");
      EXPECT_TRUE(printer.requests().empty());
      prn.Close();  // what is left of them goes with the next claim
      ASSERT_TRUE(prn.Open());
    }
  }
}

// A printer that keeps sending unasked is drained only within the exchange's time-out and up to
// a few KiB: past either, the exchange fails before its request goes out.
TEST_F(PrnChannelTest, APrinterThatKeepsSendingUnaskedFailsTheExchange) {
  const struct {
    const char* name;
    std::vector<Bytes> packets;
    milliseconds timeout;
    const char* reason;
  } cases[] = {
      {"bytes", std::vector<Bytes>(17, Bytes(256, 0x41)), kConfigReadTimeout,
       "the printer sent bytes unasked (more than 4096 bytes before the request)"},
      {"empty packets", std::vector<Bytes>(kEndlessEmptyPackets), kShortTimeout,
       "the printer sent bytes unasked (still coming after 300 ms before the request)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    printer.SendUnasked(c.packets);
    printer.ClearWireLog();
    const auto outcome = Transact(SetModeFrame(), response, c.timeout);
    EXPECT_EQ(outcome.result.failure, Failure::Unasked);
    EXPECT_EQ(Reason(outcome.result), c.reason);
    EXPECT_TRUE(printer.requests().empty());
    // What is left of them goes with the next claim.
    prn.Close();
    ASSERT_TRUE(prn.Open());
  }
}

// Within one read or one save, bytes that come unasked after an answer mean that an answer may
// have been taken for another's: the read or save fails there, and a save stores nothing. Before
// its first request they are what an earlier exchange left, and are dropped.
TEST_F(PrnChannelTest, UnaskedBytesWithinAReadOrASaveFailIt) {
  const Bytes forged = {0x20, 0x04, 0x00, 0x0A, 0x42, 0x42, 0x42};
  const struct {
    const char* name;
    bool save;
    const char* after;  // the key whose answer the forged bytes follow
    const char* failsAt;
    const char* reason;
  } cases[] = {
      {"read, behind the first answer", false, kKeyMode, kKeySsid,
       "the printer sent bytes unasked (7 bytes before the request: the answers may be "
       "mis-paired)"},
      {"read, behind a later answer", false, kKeyIpAddress, kKeyNetmask,
       "the printer sent bytes unasked (7 bytes before the request: the answers may be "
       "mis-paired)"},
      {"read, behind the last answer", false, kKeyGateway, kKeyGateway,
       "the printer sent bytes unasked (7 bytes after the answer: the answers may be mis-paired)"},
      {"save, behind a value", true, kKeySsid, kKeyEncrypt,
       "the printer sent bytes unasked (7 bytes before the request: the answers may be "
       "mis-paired)"},
      {"save, behind the last value", true, kKeyGateway, kCommandCommit,
       "the printer sent bytes unasked (7 bytes before the request: the answers may be "
       "mis-paired)"},
  };
  WifiSettings wanted;
  wanted.ssid = "Elsewhere";
  wanted.password = "another one";
  wanted.ipAddress = {10, 0, 0, 9};
  wanted.netmask = {255, 0, 0, 0};
  wanted.gateway = {10, 0, 0, 1};
  const auto stored = printer.stored();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    printer.AddFault({.kind = FaultKind::Unasked, .key = c.after, .answer = forged});
    const Result result =
        c.save ? WriteSettings(channel, wanted, Restart::No) : ReadSettings(channel).result;
    EXPECT_EQ(result.failure, Failure::Unasked);
    EXPECT_EQ(result.step, c.failsAt);
    EXPECT_EQ(Reason(result), c.reason);
    EXPECT_EQ(printer.stored(), stored);
  }
  // A read and the save of what it read, in one sequence: bytes that came between them may be
  // the answer that a value read was taken from.
  {
    const PrnChannel::Sequence readAndSave(channel);
    const SettingsRead read = ReadSettings(channel);
    ASSERT_TRUE(read.result) << Reason(read.result);
    printer.SendUnasked({forged});
    const Result saved = WriteSettings(channel, read.settings, Restart::No);
    EXPECT_EQ(saved.failure, Failure::Unasked);
    EXPECT_EQ(saved.step, kKeyMode);
  }
  // Bytes an earlier exchange left before a read begins are no part of it.
  printer.AddFault({.kind = FaultKind::Unasked, .key = kKeyMode, .answer = forged});
  std::int32_t mode = -1;
  ASSERT_TRUE(GetConfigInt(channel, kKeyMode, mode));
  const SettingsRead read = ReadSettings(channel);
  ASSERT_TRUE(read.result) << Reason(read.result);
  EXPECT_EQ(read.settings.ssid, printer.current().ssid);
  EXPECT_EQ(read.settings.mode, printer.current().mode);
}

// A printer that sends answer-shaped frames unasked every 2 ms: a read that gets through has
// every value right; the others fail because of it.
TEST_F(PrnChannelTest, AChatteringPrinterNeverPassesAForeignValue) {
  const Bytes chatter = {0x20, 0x04, 0x00, 0x0A, 0x42, 0x42, 0x42};
  std::atomic<bool> chattering{true};
  std::thread sender([&] {
    while (chattering) {
      printer.SendUnasked({chatter});
      std::this_thread::sleep_for(milliseconds(2));
    }
  });
  WifiSettings truth;
  truth.mode = 0;
  truth.ssid = "PrinterNet";
  truth.encryption = 3;
  truth.password = "secret123";
  truth.ipAddress = {192, 168, 1, 100};
  truth.netmask = {255, 255, 255, 0};
  truth.gateway = {192, 168, 1, 1};
  int failed = 0;
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    const SettingsRead read = ReadSettings(channel);
    if (read.result) {
      EXPECT_EQ(read.settings, truth);
    } else {
      ++failed;
      EXPECT_EQ(read.result.failure, Failure::Unasked) << Reason(read.result);
    }
  }
  chattering = false;
  sender.join();
  RecordProperty("failedReads", failed);
}

// The read kept waiting while the printer is open is handed back on close, also when the printer
// has left the bus meanwhile.
TEST_F(PrnChannelTest, CloseLeavesNoTransferBehind) {
  ASSERT_TRUE(Transact(SetModeFrame(), response).result);
  EXPECT_GT(printer.transfersInFlight(), 0u);
  auto start = Clock::now();
  prn.Close();
  const auto attachedClose = Clock::now() - start;
  EXPECT_EQ(printer.transfersInFlight(), 0u);

  ASSERT_TRUE(prn.Open());
  ASSERT_TRUE(Transact(SetModeFrame(), response).result);
  printer.Unplug();
  start = Clock::now();
  prn.Close();
  // As quick as the close of an attached printer, not a time-out later.
  EXPECT_LT(Clock::now() - start, attachedClose + kConfigReadTimeout / 4);
  EXPECT_FALSE(prn.IsOpen());
  EXPECT_EQ(printer.transfersInFlight(), 0u);
}

}  // namespace
}  // namespace pwc
