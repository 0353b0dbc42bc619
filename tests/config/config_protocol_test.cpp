/*
 * Runs the get, set, commit and reset calls, and ReadSettings on top of them, over a channel to a
 * simulated printer. Some tests queue a raw answer for a key and check how the call judges its
 * echo byte, length and data. Others let the simulator answer from its own settings, or look at
 * the settings and requests it ended up with. The printer and the channel come from the fixture's
 * base class.
 */
#include "config/config_protocol.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/wifi_settings.h"
#include "link_fixture.h"

namespace pwc {
namespace {

using printer_sim::Fault;
using printer_sim::FaultKind;
using testing::ElementsAre;
using Bytes = std::vector<std::uint8_t>;

class ConfigProtocolTest : public OpenPrinterTest {
 protected:
  // Queues the complete answer, echo byte and length included, for a request that names key. It
  // must be queued before the call under test. The tests count on one answer serving one request:
  // the table below queues a new one for the same key in each round.
  void Answer(const char* key, Bytes answer) {
    printer.AddFault({.kind = FaultKind::RawAnswer, .key = key, .answer = std::move(answer)});
  }
};

enum class Op { GetInt, GetString, GetBytes, SetInt, SetString, SetBytes, Commit, Reset };

struct JudgeCase {
  const char* name;
  Op op;
  Bytes answer;
  Failure failure;
};

// Runs one operation and keeps only its Result; the values read are dropped. Commit and reset also
// get kKeyMode, since the queued answer is found by key.
Result Perform(PrnChannel& channel, Op op) {
  std::int32_t value = 0;
  char text[256];
  std::uint8_t bytes[256];
  std::size_t count = 0;
  const std::uint8_t address[4] = {10, 0, 0, 1};
  switch (op) {
    case Op::GetInt:
      return GetConfigInt(channel, kKeyMode, value);
    case Op::GetString:
      return GetConfigString(channel, kKeyMode, text);
    case Op::GetBytes:
      return GetConfigBytes(channel, kKeyMode, bytes, count);
    case Op::SetInt:
      return SetConfigInt(channel, kKeyMode, 1);
    case Op::SetString:
      return SetConfigString(channel, kKeyMode, "x");
    case Op::SetBytes:
      return SetConfigBytes(channel, kKeyMode, address);
    case Op::Commit:
      return CommitConfig(channel, kKeyMode);
    case Op::Reset:
      return ResetPrinter(channel, kKeyMode);
  }
  // Reached only by a value outside Op; without a default label the compiler can warn about an
  // enumerator the switch leaves out.
  return Fail(Failure::Io, "no such operation");
}

// Every answer goes to the same key, so the table judges the answers alone; a failure names it.
TEST_F(ConfigProtocolTest, AnswersAreJudgedByEchoAndLength) {
  // An answer is an echo byte (0x20 for a get, 0x30 for a set, commit or reset), a two-byte length
  // with the low byte first, and the data. A wrong echo gives Refused, while a right echo with a
  // length that does not suit the type gives Malformed: 20 02 00 01 00 brings two bytes where an
  // int needs four. A set is accepted on its echo even when data follows.
  const std::vector<JudgeCase> cases = {
      {"int", Op::GetInt, {0x20, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00}, Failure::None},
      {"int of two bytes", Op::GetInt, {0x20, 0x02, 0x00, 0x01, 0x00}, Failure::Malformed},
      {"int answered as set",
       Op::GetInt,
       {0x30, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00},
       Failure::Refused},
      {"get answered 30 00 00", Op::GetString, {0x30, 0x00, 0x00}, Failure::Refused},
      {"bytes of any count", Op::GetBytes, {0x20, 0x02, 0x00, 0x0A, 0x0B}, Failure::None},
      {"bytes, wrong echo", Op::GetBytes, {0x21, 0x02, 0x00, 0x0A, 0x0B}, Failure::Refused},
      {"set int", Op::SetInt, {0x30, 0x00, 0x00}, Failure::None},
      {"set int answered as get", Op::SetInt, {0x20, 0x00, 0x00}, Failure::Refused},
      {"set string", Op::SetString, {0x30, 0x00, 0x00}, Failure::None},
      {"set bytes with data", Op::SetBytes, {0x30, 0x01, 0x00, 0x55}, Failure::None},
      {"commit", Op::Commit, {0x30, 0x00, 0x00}, Failure::None},
      {"commit answered as get", Op::Commit, {0x20, 0x00, 0x00}, Failure::Refused},
      {"reset", Op::Reset, {0x30, 0x00, 0x00}, Failure::None},
      {"reset, wrong echo", Op::Reset, {0x00, 0x00, 0x00}, Failure::Refused},
  };
  for (const JudgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Answer(kKeyMode, c.answer);
    const Result result = Perform(channel, c.op);
    EXPECT_EQ(result.failure, c.failure);
    // The step names the key that failed and stays empty on success.
    EXPECT_EQ(result.step, c.failure == Failure::None ? "" : kKeyMode);
  }
}

TEST_F(ConfigProtocolTest, GetsDeliverTheValues) {
  printer_sim::PrinterSettings settings;
  // A negative value shows that the sign survives the four bytes on the wire.
  settings.mode = -7;
  settings.ssid = "Home-Net_2.4";
  settings.netmask = {255, 255, 255, 0};
  printer.SetSettings(settings);

  std::int32_t mode = 0;
  ASSERT_TRUE(GetConfigInt(channel, kKeyMode, mode));
  EXPECT_EQ(mode, -7);

  char ssid[256];
  std::memset(ssid, 'Z', sizeof ssid);
  ASSERT_TRUE(GetConfigString(channel, kKeySsid, ssid));
  EXPECT_STREQ(ssid, "Home-Net_2.4");

  std::uint8_t netmask[256];
  // Starts at a wrong value, so the check fails if the call leaves the count alone.
  std::size_t count = 99;
  ASSERT_TRUE(GetConfigBytes(channel, kKeyNetmask, netmask, count));
  EXPECT_EQ(count, 4u);
  EXPECT_THAT(Bytes(netmask, netmask + 4), ElementsAre(255, 255, 255, 0));
}

TEST_F(ConfigProtocolTest, SetsReachThePrinter) {
  ASSERT_TRUE(SetConfigInt(channel, kKeyEncrypt, -1));
  ASSERT_TRUE(SetConfigString(channel, kKeySsid, ""));
  const std::uint8_t address[4] = {192, 168, 1, 100};
  ASSERT_TRUE(SetConfigBytes(channel, kKeyIpAddress, address));

  const auto current = printer.current();
  EXPECT_EQ(current.encryption, -1);
  EXPECT_EQ(current.ssid, "");
  EXPECT_THAT(current.ipAddress, ElementsAre(192, 168, 1, 100));
  const auto requests = printer.requests();
  ASSERT_EQ(requests.size(), 3u);
  // The value is the end of the frame: -1 as four bytes of 0xFF.
  EXPECT_THAT(Bytes(requests[0].end() - 4, requests[0].end()), ElementsAre(0xFF, 0xFF, 0xFF, 0xFF));
  // An empty text still sends its NUL: 10 bytes of header, 17 for the key with its NUL and 1 for
  // the value.
  EXPECT_EQ(requests[1].size(), 28u);
}

// A text answer is never read past the bytes received, whatever the destination held before.
TEST_F(ConfigProtocolTest, TextWithoutTerminatorEndsWithItsData) {
  Answer(kKeySsid, {0x20, 0x03, 0x00, 'a', 'b', 'c'});
  char text[256];
  // With no zero byte in the buffer beforehand, the text can end after "abc" only if the call
  // writes the terminator itself.
  std::memset(text, 'Z', sizeof text);
  ASSERT_TRUE(GetConfigString(channel, kKeySsid, text));
  EXPECT_STREQ(text, "abc");
}

TEST_F(ConfigProtocolTest, DataLargerThanTheDestinationIsRefused) {
  // Five data bytes are refused for text[5] although their NUL is among them: a text destination
  // needs room beyond the announced data.
  Answer(kKeySsid, {0x20, 0x05, 0x00, 'a', 'b', 'c', 'd', 0});
  char text[5];
  EXPECT_FALSE(GetConfigString(channel, kKeySsid, text));

  Answer(kKeyIpAddress, {0x20, 0x05, 0x00, 1, 2, 3, 4, 5});
  std::uint8_t address[4];
  std::size_t count = 99;
  EXPECT_FALSE(GetConfigBytes(channel, kKeyIpAddress, address, count));
  // The count is reset on failure, so it never describes bytes that were not delivered.
  EXPECT_EQ(count, 0u);
}

// The response buffers hold 256 bytes, 1024 for byte arrays, header included.
TEST_F(ConfigProtocolTest, AnnouncedLengthBeyondTheResponseBufferIsRefused) {
  auto answer = [](std::size_t length) {
    // The length goes out low byte first: 1021 is 0x3FD and becomes FD 03.
    Bytes bytes = {0x20, static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8)};
    bytes.resize(3 + length, 0x41);
    return bytes;
  };
  // Larger than either answer's data, so that the response buffer alone sets the limit: 3 + 1021 =
  // 1024 fits, 3 + 1022 = 1025 does not.
  std::uint8_t destination[1024];
  std::size_t count = 0;

  Answer(kKeyGateway, answer(1021));
  EXPECT_TRUE(GetConfigBytes(channel, kKeyGateway, destination, count));
  EXPECT_EQ(count, 1021u);

  Answer(kKeyGateway, answer(1022));
  EXPECT_EQ(GetConfigBytes(channel, kKeyGateway, destination, count).failure, Failure::TooLarge);
  EXPECT_EQ(count, 0u);
}

TEST_F(ConfigProtocolTest, OverlongTextIsRefusedBeforeAnythingIsSent) {
  // 10 + 21 + 97 letters + NUL = 129 bytes, one more than a frame holds; the 96 letters sent
  // further down make exactly 128.
  const std::string password(97, 'p');
  const Result refused = SetConfigString(channel, kKeyPassword, password.c_str());
  EXPECT_EQ(refused.failure, Failure::FrameTooLong);
  EXPECT_EQ(refused.step, kKeyPassword);
  // Has to come before the second set, which does send a request.
  EXPECT_TRUE(printer.requests().empty());
  EXPECT_TRUE(SetConfigString(channel, kKeyPassword, password.substr(1).c_str()));
  EXPECT_EQ(printer.current().password, password.substr(1));
}

// A printer that sends more than one read takes: the key it answered fails, and no later key
// takes its answer from what was left over.
TEST_F(ConfigProtocolTest, ReadSettingsTakesNoValueFromAnEarlierAnswer) {
  // An SSID announced as 253 bytes, then 7 more: an encryption answer that would be taken next.
  Bytes overrun = {0x20, 0xFD, 0x00};
  // Header and SSID fill the 256-byte response buffer exactly, 3 + 252 letters + NUL, so the 7
  // bytes after them are still waiting when that read is done.
  overrun.insert(overrun.end(), 252, 0x41);
  // The first zero ends the SSID; the rest is a well-formed int answer with the value 5.
  overrun.insert(overrun.end(), {0x00, 0x20, 0x04, 0x00, 0x05, 0x00, 0x00, 0x00});
  Answer(kKeySsid, overrun);

  const SettingsRead broken = ReadSettings(channel);
  EXPECT_EQ(broken.result.failure, Failure::Malformed);
  EXPECT_EQ(broken.result.step, kKeySsid);
  // Only the one key read ahead of the SSID counts; the failed one does not.
  EXPECT_EQ(broken.keysRead, 1u);

  // Uses the same channel again: bytes still left over from the broken answer would be taken for
  // the answer to a later key.
  const SettingsRead read = ReadSettings(channel);
  ASSERT_TRUE(read.result) << Reason(read.result);
  const printer_sim::PrinterSettings& held = printer.current();
  EXPECT_EQ(read.settings.ssid, held.ssid);
  EXPECT_EQ(read.settings.encryption, held.encryption);
  EXPECT_EQ(read.settings.password, held.password);
  EXPECT_THAT(read.settings.ipAddress.bytes, testing::ElementsAreArray(held.ipAddress));
  EXPECT_THAT(read.settings.netmask.bytes, testing::ElementsAreArray(held.netmask));
}

// What the printer holds is what a comparison sees: a mode or encryption outside the known
// values is kept, and differs from the known value the window would show for it.
TEST_F(ConfigProtocolTest, ReadSettingsKeepsModeAndEncryptionAsThePrinterHoldsThem) {
  const struct {
    std::int32_t mode, encryption;
    std::int32_t windowMode, windowEncryption;
  } cases[] = {
      {7, 9, kAccessPointMode, 5},
      {-1, -1, kAccessPointMode, 5},
      {kAccessPointMode, 2, kAccessPointMode, 2},
      {kStationMode, 0, kStationMode, 0},
  };
  for (const auto& c : cases) {
    // Starts from the current settings, so that only mode and encryption change between rounds.
    printer_sim::PrinterSettings held = printer.current();
    held.mode = c.mode;
    held.encryption = c.encryption;
    printer.SetSettings(held);
    const SettingsRead read = ReadSettings(channel);
    ASSERT_TRUE(read.result) << Reason(read.result);
    EXPECT_EQ(read.settings.mode, c.mode);
    EXPECT_EQ(read.settings.encryption, c.encryption);
    EXPECT_EQ(ModeFromPrinter(read.settings.mode), c.windowMode) << c.mode;
    EXPECT_EQ(EncryptionFromPrinter(read.settings.encryption), c.windowEncryption) << c.encryption;
    WifiSettings shown = read.settings;
    shown.mode = c.windowMode;
    shown.encryption = c.windowEncryption;
    // Replaces both values by what the window would show. For 7 and 9 that gives kAccessPointMode
    // and 5, which must compare unequal to what was read. If ReadSettings mapped the values
    // itself, the two would be equal and the difference would be lost.
    EXPECT_EQ(shown == read.settings, c.mode == c.windowMode && c.encryption == c.windowEncryption)
        << c.mode << " " << c.encryption;
  }
}

}  // namespace
}  // namespace pwc
