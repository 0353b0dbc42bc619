/*
 * Checks how typed hex digits become password bytes and the message shown for them. A table of
 * cases runs through one parameterized test that compares all three parts of the result, and a
 * separate test covers the length limit.
 */
#include "ui/hex_password.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace pwc {
namespace {

// The name becomes the end of the test's name, so it must be unique and made of letters and
// digits.
struct ConvertCase {
  const char* name;
  std::string text;
  bool accepted;
  std::string message;  // UTF-8
  std::string password;
};

void PrintTo(const ConvertCase& c, std::ostream* os) {
  *os << c.name;
}

class ConvertHexPasswordTest : public testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertHexPasswordTest, ShowsTheBytesAndTheirText) {
  const HexPasswordResult result = ConvertHexPassword(GetParam().text);
  EXPECT_EQ(result.accepted, GetParam().accepted);
  EXPECT_EQ(result.message, GetParam().message);
  EXPECT_EQ(result.password, GetParam().password);
}

// In "41 00 42" the message lists all three bytes, but text and password stop at the zero byte and
// give "A". For "e9ff0a" the message holds the characters in UTF-8, while the password keeps one
// byte for each.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertHexPasswordTest,
    testing::Values(ConvertCase{"ThreeBytes", "41 62 7a", true,
                                "十六进制: 0x41,0x62,0x7A,\n\r字符串:Abz", "Abz"},
                    ConvertCase{"ZeroByteEndsTheText", "41 00 42", true,
                                "十六进制: 0x41,0x00,0x42,\n\r字符串:A", "A"},
                    ConvertCase{"LeadingZeroDigitKept", "5", true,
                                "十六进制: 0x05,\n\r字符串:\u0005", "\x05"},
                    ConvertCase{"BytesAboveAsciiReadAsLatin1", "e9ff0a", true,
                                "十六进制: 0xE9,0xFF,0x0A,\n\r字符串:\u00E9\u00FF\n", "\xE9\xFF\n"},
                    ConvertCase{"Empty", "  ", true, "十六进制: \n\r字符串:", ""},
                    ConvertCase{"BadCharacter", "41 42 G", false, kHexPasswordError, ""},
                    ConvertCase{"BadCharacterFirst", "x41", false, kHexPasswordError, ""}),
    [](const testing::TestParamInfo<ConvertCase>& info) { return info.param.name; });

TEST(ConvertHexPassword, AcceptsAtMostTheBytesThePasswordBufferHolds) {
  std::string text;
  // Each "61" is one byte, the letter a; the pairs need no spaces between them.
  for (std::size_t i = 1; i <= kMaxConvertedPasswordBytes; ++i) text += "61";

  const HexPasswordResult longest = ConvertHexPassword(text);
  EXPECT_TRUE(longest.accepted);
  EXPECT_EQ(longest.password, std::string(kMaxConvertedPasswordBytes, 'a'));

  // A lone digit counts as a whole byte, so " 1" goes one past the limit. The refusal leaves no
  // partial password.
  const HexPasswordResult tooLong = ConvertHexPassword(text + " 1");
  EXPECT_FALSE(tooLong.accepted);
  EXPECT_EQ(tooLong.message, kHexPasswordError);
  EXPECT_EQ(tooLong.password, "");
}

}  // namespace
}  // namespace pwc
