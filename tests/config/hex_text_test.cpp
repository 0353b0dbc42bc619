/*
 * Checks the decoding of typed hex text into bytes, and the conversion of such text into a
 * password with a message that shows it. Both parts run from tables: each row becomes a test of
 * its own, and the suite's generator takes the row's name as the test's name. Names must therefore
 * be unique within their table and hold only letters and digits. A last test builds its input from
 * the size limit, so it follows when the limit changes.
 */
#include "config/hex_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace pwc {
namespace {

using Bytes = std::vector<std::uint8_t>;

// With ok false, bytes still holds what was decoded before the bad character, so a failing row
// expects a prefix and not always an empty list.
struct ParseCase {
  const char* name;
  std::string text;
  Bytes bytes;
  bool ok;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name where it would
// otherwise dump the struct's raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << c.name;
}

class HexTextToBytesTest : public testing::TestWithParam<ParseCase> {};

TEST_P(HexTextToBytesTest, DecodesUpToTheFirstBadCharacter) {
  const HexBytes result = HexTextToBytes(GetParam().text);
  EXPECT_EQ(result.bytes, GetParam().bytes);
  EXPECT_EQ(result.ok, GetParam().ok);
}

// Digits pair from the left within a run, and an odd last digit becomes a byte of its own: "12345"
// gives 12 34 05. A bad character drops a digit still waiting for its partner, so "12345z" gives
// 12 34 without 05. A tab is trimmed at either end but is a bad character between digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, HexTextToBytesTest,
    testing::Values(
        ParseCase{"PairsWithSpaces", "12 AB 3F", {0x12, 0xAB, 0x3F}, true},
        ParseCase{"PairsWithoutSeparators", "12AB3F", {0x12, 0xAB, 0x3F}, true},
        ParseCase{"SingleDigitsWithComma", "7,F", {0x07, 0x0F}, true},
        ParseCase{"RunOfThree", "123", {0x12, 0x03}, true},
        ParseCase{"RunOfFive", "12345", {0x12, 0x34, 0x05}, true},
        ParseCase{"OddRunBeforeSeparator", "123 4", {0x12, 0x03, 0x04}, true},
        ParseCase{"LowerCase", "ab cd ef", {0xAB, 0xCD, 0xEF}, true},
        ParseCase{"SurroundingAndDoubledSeparators", " ,12,, 34  ,", {0x12, 0x34}, true},
        ParseCase{"ZeroInTheMiddle", "12 00 34", {0x12, 0x00, 0x34}, true},
        ParseCase{"OneDigit", "9", {0x09}, true}, ParseCase{"Empty", "", {}, true},
        ParseCase{"CommasOnly", ",,,", {}, true},
        ParseCase{"ControlCharactersTrimmed", "\t\r\n12 34\x01\x20\n", {0x12, 0x34}, true},
        ParseCase{"DigitBeforeTrimmedEnd", "1 2\t", {0x01, 0x02}, true},
        ParseCase{"HexPrefix", "0x12", {}, false},
        ParseCase{"LettersBeyondF", "12 34 GH", {0x12, 0x34}, false},
        ParseCase{"BadCharacterAfterDigits", "12345z", {0x12, 0x34}, false},
        ParseCase{"TabInside", "12\t34", {0x12}, false}, ParseCase{"Minus", "-1", {}, false},
        ParseCase{"Colon", "12:34", {0x12}, false},
        ParseCase{"ByteAboveAscii", "12\xB2", {0x12}, false},
        ParseCase{"LatinLetter",
                  "\xE1"
                  "1",
                  {},
                  false},
        ParseCase{"LatinCapitalLetter", "A\xC1", {}, false}),
    [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

struct ConvertCase {
  const char* name;
  std::string text;
  bool accepted;
  std::u16string message;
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

// A zero byte ends the text but not the hex list: "41 00 42" lists three bytes, while the password
// is "A". Bytes above ASCII appear in the message as the code points of the same number, but stay
// single raw bytes in the password.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertHexPasswordTest,
    testing::Values(
        ConvertCase{"ThreeBytes", "41 62 7a", true, u"十六进制: 0x41,0x62,0x7A,\n\r字符串:Abz",
                    "Abz"},
        ConvertCase{"ZeroByteEndsTheText", "41 00 42", true,
                    u"十六进制: 0x41,0x00,0x42,\n\r字符串:A", "A"},
        ConvertCase{"LeadingZeroDigitKept", "5", true, u"十六进制: 0x05,\n\r字符串:\u0005", "\x05"},
        ConvertCase{"BytesAboveAsciiReadAsLatin1", "e9ff0a", true,
                    u"十六进制: 0xE9,0xFF,0x0A,\n\r字符串:\u00E9\u00FF\n", "\xE9\xFF\n"},
        ConvertCase{"Empty", "  ", true, u"十六进制: \n\r字符串:", ""},
        ConvertCase{"BadCharacter", "41 42 G", false, kHexPasswordError, ""},
        ConvertCase{"BadCharacterFirst", "x41", false, kHexPasswordError, ""}),
    [](const testing::TestParamInfo<ConvertCase>& info) { return info.param.name; });

TEST(ConvertHexPassword, AcceptsAtMostTheBytesThePasswordBufferHolds) {
  std::string text;
  // Each "61" is one byte, the letter a; no separators are needed because the pairs line up.
  for (std::size_t i = 1; i <= kMaxConvertedPasswordBytes; ++i) text += "61";

  const HexPasswordResult longest = ConvertHexPassword(text);
  EXPECT_TRUE(longest.accepted);
  EXPECT_EQ(longest.password, std::string(kMaxConvertedPasswordBytes, 'a'));

  // A lone digit counts as a whole byte, so this is exactly one byte over the limit. The text is
  // refused as a whole, not cut to fit.
  const HexPasswordResult tooLong = ConvertHexPassword(text + " 1");
  EXPECT_FALSE(tooLong.accepted);
  EXPECT_EQ(tooLong.message, kHexPasswordError);
  EXPECT_EQ(tooLong.password, "");
}

}  // namespace
}  // namespace pwc
