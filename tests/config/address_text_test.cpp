/*
 * Checks the conversion between dotted IPv4 text and four address bytes, and the check of an
 * SSID's characters. ParseIPv4 is held to a table of odd texts, then to the C library's sscanf on
 * every short text of a small alphabet. FormatIPv4 is compared with fixed texts and then read back
 * through ParseIPv4, so that round trip means something only while the parse tests pass.
 */
#include "config/address_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <ostream>
#include <string>

namespace pwc {
namespace {

using Bytes = std::array<int, 4>;

// Widens the bytes to int, so that a failure prints them as numbers and the expected side can come
// from int arithmetic.
Bytes BytesOf(const IPv4Address& address) {
  return {address.bytes[0], address.bytes[1], address.bytes[2], address.bytes[3]};
}

struct ParseCase {
  const char* name;
  const char* text;
  Bytes expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParseCase.
void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << c.name;
}

class ParseIPv4Test : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseIPv4Test, GivesTheLowBitsOfEachNumberAndZeroForMissingOnes) {
  IPv4Address address{{9, 9, 9, 9}};  // stale bytes must not survive
  ParseIPv4(GetParam().text, address);
  EXPECT_EQ(BytesOf(address), GetParam().expected) << '"' << GetParam().text << '"';
}

// A number counts modulo 256, even when it overflows an int: 4294967297 is 2^32 + 1 and gives 1,
// 300 gives 44, -2 gives 254. White space may come before a number, but not after its sign or
// before the next point. Where reading fails, the remaining bytes are 0. The literal with \xA0 is
// split because a hex escape would take in the digit 1 after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseIPv4Test,
    testing::Values(
        ParseCase{"LeadingZeros", "192.168.001.010", {192, 168, 1, 10}},
        ParseCase{"Wraps256", "256.1.2.3", {0, 1, 2, 3}},
        ParseCase{"MinusOne", "-1.0.0.0", {255, 0, 0, 0}},
        ParseCase{"LeadingSpaceTrailingText", " 10.0.0.1xyz", {10, 0, 0, 1}},
        ParseCase{"Empty", "", {0, 0, 0, 0}}, ParseCase{"ThreeNumbers", "1.2.3", {1, 2, 3, 0}},
        ParseCase{"ThreeNumbersAndPoint", "1.2.3.", {1, 2, 3, 0}},
        ParseCase{"Letters", "a.b.c.d", {0, 0, 0, 0}},
        ParseCase{"LettersAfterTwo", "7.8.c.d", {7, 8, 0, 0}},
        ParseCase{
            "HugeNumbers", "4294967297.300.-256.123456789012345678901234567890", {1, 44, 0, 210}},
        ParseCase{"HugeNegative", "-4294967295.-99999999999999999999.0.0", {1, 1, 0, 0}},
        ParseCase{"Signs", "+1.-2.+3.-0", {1, 254, 3, 0}},
        ParseCase{"SpaceAfterPoints", "1. 2.\t3.\n\v\f\r4", {1, 2, 3, 4}},
        ParseCase{"SpaceBeforePoint", "1 .2.3.4", {1, 0, 0, 0}},
        ParseCase{"SpaceAfterSign", "1.- 2.3.4", {1, 0, 0, 0}},
        ParseCase{"DoubleSign", "--1.2.3.4", {0, 0, 0, 0}},
        ParseCase{"EmptyNumber", "1..2.3", {1, 0, 0, 0}},
        ParseCase{"OtherSeparator", "1,2,3,4", {1, 0, 0, 0}},
        ParseCase{"NoBreakSpaceIsNotWhiteSpace",
                  "\xA0"
                  "1.2.3.4",
                  {0, 0, 0, 0}},
        ParseCase{"HexPrefix", "0x10.1.1.1", {0, 0, 0, 0}},
        ParseCase{"FifthNumberIgnored", "1.2.3.4.5", {1, 2, 3, 4}}),
    [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

// Every text of up to six characters from this alphabet: numbers too short to overflow an int,
// so the C library's own scan is a trustworthy reference.
TEST(ParseIPv4, ReadsLikeTheCLibraryScanOnShortTexts) {
  constexpr char kAlphabet[] = "09.-+ x\t";
  // Leaves out the closing NUL: 8 symbols, so lengths 0 to 6 give 299593 texts.
  constexpr int kSymbols = sizeof kAlphabet - 1;
  std::string text;
  for (int length = 0; length <= 6; ++length) {
    int combinations = 1;
    for (int i = 0; i < length; ++i) combinations *= kSymbols;
    for (int n = 0; n < combinations; ++n) {
      text.clear();
      // Takes n as a base-8 number, lowest digit first: for length 2, n = 10 has the digits 2 and
      // 1 and gives ".9". The fixed length keeps high zero digits, so each text comes up once.
      for (int rest = n, i = 0; i < length; ++i, rest /= kSymbols)
        text += kAlphabet[rest % kSymbols];
      // sscanf stores nothing for numbers it does not reach, so these must start at zero.
      int numbers[4] = {};
      std::sscanf(text.c_str(), "%d.%d.%d.%d", &numbers[0], &numbers[1], &numbers[2], &numbers[3]);
      const Bytes expected = {numbers[0] & 0xFF, numbers[1] & 0xFF, numbers[2] & 0xFF,
                              numbers[3] & 0xFF};
      IPv4Address address;
      ParseIPv4(text.c_str(), address);
      ASSERT_EQ(BytesOf(address), expected) << '"' << text << '"';
    }
  }
}

TEST(FormatIPv4, WritesUnsignedDecimalNumbers) {
  EXPECT_EQ(FormatIPv4(IPv4Address{}), "0.0.0.0");
  EXPECT_EQ(FormatIPv4(IPv4Address{{192, 168, 1, 10}}), "192.168.1.10");
  EXPECT_EQ(FormatIPv4(IPv4Address{{255, 255, 255, 0}}), "255.255.255.0");
  // Bytes from 128 up would come out negative if formatted as signed.
  EXPECT_EQ(FormatIPv4(IPv4Address{{128, 255, 255, 255}}), "128.255.255.255");
}

TEST(FormatIPv4, ParseReadsBackEveryByteInEveryPosition) {
  for (int position = 0; position < 4; ++position) {
    for (int value = 0; value < 256; ++value) {
      // The other bytes differ from each other, so that mixed-up positions show.
      IPv4Address written{{10, 20, 30, 40}};
      written.bytes[position] = static_cast<std::uint8_t>(value);
      IPv4Address read;
      ParseIPv4(FormatIPv4(written).c_str(), read);
      ASSERT_EQ(BytesOf(read), BytesOf(written)) << FormatIPv4(written);
    }
  }
}

struct SsidCase {
  const char* name;
  const char* text;
  // 0 stands for an empty text and for a refused one alike.
  std::int32_t expected;
};

void PrintTo(const SsidCase& c, std::ostream* os) {
  *os << c.name;
}

class ValidSsidLengthTest : public testing::TestWithParam<SsidCase> {};

TEST_P(ValidSsidLengthTest, GivesTheLengthOnlyWhenEveryByteIsAllowed) {
  EXPECT_EQ(ValidSsidLength(GetParam().text), GetParam().expected) << '"' << GetParam().text << '"';
}

// Each refused byte sits just outside an allowed range, after valid bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValidSsidLengthTest,
    testing::Values(SsidCase{"Empty", "", 0}, SsidCase{"Space", "Home Net", 0},
                    SsidCase{"Typical", "Home-Net_2.4", 12}, SsidCase{"UpperCase", "AMZ", 3},
                    SsidCase{"LowerCase", "amz", 3}, SsidCase{"Digits", "059", 3},
                    SsidCase{"Punctuation", "-_.", 3},
                    SsidCase{"Long", "abcdefghijklmnopqrstuvwxyz0123456789", 36},
                    SsidCase{"LatinSmallEAcute", "caf\xE9", 0},
                    SsidCase{"HighBitLetter", "ab\xC1", 0}, SsidCase{"AtBeforeA", "ab@", 0},
                    SsidCase{"BracketAfterZ", "ab[", 0}, SsidCase{"BacktickBeforeLowerA", "ab`", 0},
                    SsidCase{"BraceAfterLowerZ", "ab{", 0}, SsidCase{"SlashBeforeZero", "ab/", 0},
                    SsidCase{"ColonAfterNine", "ab:", 0}, SsidCase{"CommaBeforeMinus", "ab,", 0},
                    SsidCase{"CaretBeforeUnderscore", "ab^", 0},
                    SsidCase{"RefusedFirstByte", "!abc", 0}, SsidCase{"Tab", "ab\tc", 0}),
    [](const testing::TestParamInfo<SsidCase>& info) { return info.param.name; });

}  // namespace
}  // namespace pwc
