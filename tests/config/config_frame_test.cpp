/*
 * Checks the request frames that BuildGetFrame and BuildSetFrame produce, byte for byte, and the
 * size at which they refuse. Get and Set wrap the builders so that a frame can be made inside a
 * table row, and Sent cuts it to the bytes in use for the comparison.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/config_protocol.h"

namespace pwc {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Ascii(const char* text, bool withNul = true) {
  Bytes bytes(text, text + std::strlen(text));
  if (withNul) bytes.push_back(0);
  return bytes;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Takes only the first size bytes; what lies behind them in the fixed buffer is not part of the
// frame.
Bytes Sent(const ConfigFrame& frame) {
  return Bytes(frame.bytes, frame.bytes + frame.size);
}

// The order of the fields matters: a braced list is evaluated from left to right, so the call that
// makes frame has already set the flag when built copies it.
struct FrameCase {
  std::string name;
  ConfigFrame frame;
  bool built;
  Bytes expected;
};

ConfigFrame Get(ValueType type, const char* key, bool* built) {
  ConfigFrame frame;
  *built = BuildGetFrame(frame, type, key);
  return frame;
}

ConfigFrame Set(ValueType type, const char* key, Bytes value, bool* built) {
  ConfigFrame frame;
  *built = BuildSetFrame(frame, type, key, value);
  return frame;
}

// Bytes 2 and 3 hold the length of what follows them, low byte first. A get has 2 more bytes and
// the key with its NUL: 2 + 17 = 19 = 0x13 for the mode. A set has 6, which include the key and
// value lengths, then key and value: 6 + 17 + 4 = 27 = 0x1B.
TEST(ConfigFrame, RequestsAreBuiltByteForByte) {
  bool built[7];
  const std::vector<FrameCase> cases = {
      {"get mode", Get(ValueType::Int, kKeyMode, &built[0]), built[0],
       Concat({{0x1F, 0x52, 0x13, 0x00, 0x20, 0x00}, Ascii("WIFI_CONFIG_MODE")})},
      {"set mode 1", Set(ValueType::Int, kKeyMode, {1, 0, 0, 0}, &built[1]), built[1],
       Concat({{0x1F, 0x52, 0x1B, 0x00, 0x30, 0x00, 0x11, 0x00, 0x04, 0x00},
               Ascii("WIFI_CONFIG_MODE"),
               {0x01, 0x00, 0x00, 0x00}})},
      {"set address", Set(ValueType::Bytes, kKeyIpAddress, {0xC0, 0xA8, 0x01, 0x64}, &built[2]),
       built[2],
       Concat({{0x1F, 0x52, 0x20, 0x00, 0x30, 0x03, 0x16, 0x00, 0x04, 0x00},
               Ascii("WIFI_CONFIG_IPADDRESS"),
               {0xC0, 0xA8, 0x01, 0x64}})},
      {"commit", Set(ValueType::CommitCommand, kCommandCommit, {}, &built[3]), built[3],
       Concat({{0x1F, 0x52, 0x15, 0x00, 0x30, 0x12, 0x0F, 0x00, 0x00, 0x00},
               Ascii("reg_value_save")})},
      {"reset", Set(ValueType::ResetCommand, kCommandReset, {}, &built[4]), built[4],
       Concat(
           {{0x1F, 0x52, 0x12, 0x00, 0x30, 0x02, 0x0C, 0x00, 0x00, 0x00}, Ascii("power_reset")})},
      {"empty ssid", Set(ValueType::Text, kKeySsid, {0x00}, &built[5]), built[5],
       Concat({{0x1F, 0x52, 0x18, 0x00, 0x30, 0x01, 0x11, 0x00, 0x01, 0x00},
               Ascii("WIFI_CONFIG_SSID"),
               {0x00}})},
      {"get bytes", Get(ValueType::Bytes, kKeyGateway, &built[6]), built[6],
       Concat({{0x1F, 0x52, 0x16, 0x00, 0x20, 0x03}, Ascii("WIFI_CONFIG_GATEWAY")})},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.built);
    EXPECT_EQ(Sent(c.frame), c.expected);
    EXPECT_EQ(c.frame.size, c.expected.size());
  }
}

// 128 bytes is the most a frame may hold: a password of 96 bytes fits, 97 do not.
TEST(ConfigFrame, FramesOverOneHundredTwentyEightBytesAreRefused) {
  // A set takes 10 bytes besides key and value, NULs included: 10 + 21 + 97 = 128 for the
  // password, 10 + 17 + 101 = 128 for the SSID.
  for (const auto& [key, longest] :
       std::vector<std::pair<const char*, std::size_t>>{{kKeyPassword, 96}, {kKeySsid, 100}}) {
    SCOPED_TRACE(key);
    Bytes value(longest, 'x');
    value.push_back(0);
    ConfigFrame frame;
    ASSERT_TRUE(BuildSetFrame(frame, ValueType::Text, key, value));
    EXPECT_EQ(frame.size, ConfigFrame::kCapacity);

    // Grows the text at the front, so that the NUL stays last.
    value.insert(value.begin(), 'x');
    ConfigFrame refused;
    EXPECT_FALSE(BuildSetFrame(refused, ValueType::Text, key, value));
    EXPECT_EQ(refused.size, 0u);
  }
  // A get takes 6 bytes besides the key and its NUL: 6 + 122 + 1 = 129 is refused, and one letter
  // less gives exactly 128.
  const std::string longKey(122, 'K');
  ConfigFrame frame;
  EXPECT_FALSE(BuildGetFrame(frame, ValueType::Int, longKey.c_str()));
  EXPECT_TRUE(BuildGetFrame(frame, ValueType::Int, longKey.substr(1).c_str()));
  EXPECT_EQ(frame.size, 128u);
}

}  // namespace
}  // namespace pwc
