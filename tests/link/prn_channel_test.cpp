#include "link/prn_channel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "config/config_protocol.h"
#include "link_fixture.h"

namespace {

using printer_sim::Fault;
using printer_sim::FaultKind;
using std::chrono::milliseconds;
using testing::ElementsAre;
using testing::ElementsAreArray;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr milliseconds kShortTimeout{300};

ConfigFrame GetModeFrame() {
  ConfigFrame frame;
  BuildGetFrame(frame, ValueType::Int, kKeyMode);
  return frame;
}

ConfigFrame SetModeFrame() {
  ConfigFrame frame;
  const std::uint8_t one[] = {1, 0, 0, 0};
  BuildSetFrame(frame, ValueType::Int, kKeyMode, one);
  return frame;
}

class PrnChannelTest : public OpenPrinterTest {
 protected:
  struct Outcome {
    bool ok;
    milliseconds took;
  };

  Outcome Transact(const ConfigFrame& frame, std::span<std::uint8_t> response,
                   milliseconds timeout = kShortTimeout) {
    const auto start = Clock::now();
    why = Failure::None;
    const bool ok =
        channel.Transact(std::span(frame.bytes, frame.size), response, count, timeout, &why);
    return {ok, std::chrono::duration_cast<milliseconds>(Clock::now() - start)};
  }

  Bytes LastResponse() const {
    return Bytes(channel.lastResponse, channel.lastResponse + channel.lastResponseLength);
  }

  std::uint8_t response[256] = {};
  std::uint32_t count = 0;
  Failure why = Failure::None;
};

TEST_F(PrnChannelTest, ShortAnswerInOneChunk) {
  const auto outcome = Transact(SetModeFrame(), response);
  ASSERT_TRUE(outcome.ok);
  EXPECT_THAT(LastResponse(), ElementsAre(0x30, 0x00, 0x00));
  EXPECT_EQ(count, 3u);
  const ConfigFrame sent = SetModeFrame();
  EXPECT_EQ(channel.lastRequestLength, static_cast<std::int32_t>(sent.size));
  EXPECT_TRUE(std::equal(sent.bytes, sent.bytes + sent.size, channel.lastRequest));
}

TEST_F(PrnChannelTest, ChunksAreStoredOneBehindAnother) {
  auto settings = printer.current();
  settings.mode = 1;
  printer.SetSettings(settings);
  printer.AddFault({.kind = FaultKind::Chunked, .key = kKeyMode, .chunkSizes = {2, 5}});

  ASSERT_TRUE(Transact(GetModeFrame(), response).ok);
  EXPECT_THAT(Bytes(response, response + 7), ElementsAre(0x20, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00));
  // The copy holds as many bytes as the last chunk brought, from the start of the answer.
  EXPECT_THAT(LastResponse(), ElementsAre(0x20, 0x04, 0x00, 0x01, 0x00));
  EXPECT_EQ(count, 5u);
}

// Answers that never add up to 3 + their announced length end after one read time-out, and the
// copy of the last response stays as it was.
TEST_F(PrnChannelTest, IncompleteOrOverlongAnswersFailAfterOneTimeout) {
  ASSERT_TRUE(Transact(SetModeFrame(), response).ok);
  const Bytes before = LastResponse();

  for (FaultKind kind : {FaultKind::NoAnswer, FaultKind::ExtraByte, FaultKind::OverAnnounced}) {
    SCOPED_TRACE(static_cast<int>(kind));
    printer.AddFault({.kind = kind, .key = kKeyMode});
    const auto outcome = Transact(GetModeFrame(), response);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(why, Failure::NoAnswer);
    EXPECT_GE(outcome.took, kShortTimeout);
    EXPECT_LT(outcome.took, kShortTimeout * 3);
    EXPECT_EQ(LastResponse(), before);
    EXPECT_EQ(channel.lastRequest[4], kCommandGet);
  }
}

TEST_F(PrnChannelTest, SilentPrinterFailsAfterTheConfigTimeout) {
  printer.AddFault({.kind = FaultKind::NoAnswer, .key = kKeyMode});
  const auto outcome = Transact(GetModeFrame(), response, kConfigReadTimeout);
  EXPECT_FALSE(outcome.ok);
  EXPECT_GE(outcome.took, kConfigReadTimeout);
  EXPECT_LT(outcome.took, kConfigReadTimeout + milliseconds(500));
  EXPECT_EQ(channel.lastResponseLength, 0);
}

TEST_F(PrnChannelTest, NoDeviceFailsAtOnce) {
  prn.Close();
  const auto outcome = Transact(GetModeFrame(), response, kConfigReadTimeout);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(why, Failure::NoPrinter);
  EXPECT_LT(outcome.took, milliseconds(50));
  const ConfigFrame sent = GetModeFrame();
  EXPECT_TRUE(std::equal(sent.bytes, sent.bytes + sent.size, channel.lastRequest));
  EXPECT_TRUE(printer.requests().empty());
}

TEST_F(PrnChannelTest, UnplugDuringExchangeFailsWithoutWaitingOut) {
  printer.AddFault({.kind = FaultKind::UnplugMidExchange, .key = kKeyMode});
  const auto outcome = Transact(GetModeFrame(), response, kConfigReadTimeout);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(why, Failure::Gone);
  EXPECT_LT(outcome.took, kConfigReadTimeout);
  // Nothing more goes through the handle of a printer that has gone.
  EXPECT_FALSE(Transact(GetModeFrame(), response).ok);
}

// The read never asks for more than the room left, so a bigger answer cannot spill over.
TEST_F(PrnChannelTest, AnswerLargerThanTheBufferIsRefusedWithoutOverrun) {
  Bytes answer = {0x20, 0x10, 0x00};
  answer.resize(3 + 0x10, 0xAB);
  printer.AddFault(
      {.kind = FaultKind::RawAnswer, .key = kKeyMode, .answer = answer, .persistent = true});

  std::uint8_t guarded[32];
  // Room for exactly the answer: complete.
  EXPECT_TRUE(Transact(GetModeFrame(), std::span(guarded, answer.size())).ok);
  EXPECT_THAT(Bytes(guarded, guarded + answer.size()), ElementsAreArray(answer));

  std::fill(std::begin(guarded), std::end(guarded), 0x5A);
  EXPECT_FALSE(Transact(GetModeFrame(), std::span(guarded, 12)).ok);
  EXPECT_EQ(why, Failure::TooLarge);
  EXPECT_TRUE(std::all_of(guarded + 12, std::end(guarded), [](auto b) { return b == 0x5A; }));
}

}  // namespace
