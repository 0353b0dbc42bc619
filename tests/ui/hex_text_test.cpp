/*
 * Runs a table of texts through HexTextToBytes and checks both the bytes it returns and its ok
 * flag. Each row becomes a test of its own, covering separators, odd runs of digits, trimmed ends
 * and characters that stop the decoding.
 */
#include "ui/hex_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace pwc {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct ParseCase {
  // Also the test's name suffix, so it must be unique in the table and hold only letters, digits
  // or underscores.
  const char* name;
  std::string text;
  // When ok is false, the bytes decoded before the bad character.
  Bytes bytes;
  bool ok;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in ParseCase's namespace.
void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << c.name;
}

class HexTextToBytesTest : public testing::TestWithParam<ParseCase> {};

TEST_P(HexTextToBytesTest, DecodesUpToTheFirstBadCharacter) {
  const HexBytes result = HexTextToBytes(GetParam().text);
  EXPECT_EQ(result.bytes, GetParam().bytes);
  EXPECT_EQ(result.ok, GetParam().ok);
}

// Digits pair from the left of each run, and an odd last digit becomes a byte itself: "12345"
// gives 12 34 05. A bad character drops a digit still waiting for its pair: "12345z" gives only 12
// 34.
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

}  // namespace
}  // namespace pwc
