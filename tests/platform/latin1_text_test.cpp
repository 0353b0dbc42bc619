/*
 * Checks the conversion between Latin-1 bytes and UTF-8 in both directions. ToLatin1 puts a
 * question mark where a character has no byte, while ExactLatin1 gives nullopt rather than alter
 * the text. FirstUncarriedCharacter names what caused such a refusal, so the last test holds the
 * two functions to the same verdict.
 */
#include "platform/latin1_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace pwc {
namespace {

// The counter is an int because an 8-bit one would wrap and never reach 256. Callers start at 0 to
// include NUL, or at 1 to leave it out where ExactLatin1 would refuse it.
std::string AllBytesFrom(int first) {
  std::string all;
  for (int byte = first; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
  return all;
}

TEST(AnsiText, EveryByteSurvivesTheRoundTrip) {
  const std::string all = AllBytesFrom(0);
  const std::string text = Latin1ToUtf8(all);
  // One byte below 0x80, two from there on.
  ASSERT_EQ(text.size(), 128u + 2 * 128u);
  EXPECT_EQ(text.substr(0, 128), all.substr(0, 128));
  // The 128 single bytes come first, then two for each character, so E9 starts at 128 + 2 * 105 =
  // 338.
  EXPECT_EQ(text.substr(128 + 2 * (0xE9 - 0x80), 2), "\u00E9");
  EXPECT_EQ(text.substr(text.size() - 2), "\u00FF");

  EXPECT_EQ(ToLatin1(text), all);
}

struct OutsideLatin1Case {
  const char* name;
  std::string text;
  std::string expected;
};

void PrintTo(const OutsideLatin1Case& c, std::ostream* os) {
  *os << c.name;
}

class AnsiTextOutsideLatin1 : public testing::TestWithParam<OutsideLatin1Case> {};

TEST_P(AnsiTextOutsideLatin1, BecomesOneQuestionMarkPerCharacter) {
  EXPECT_EQ(ToLatin1(GetParam().text), GetParam().expected);
}

// The lambda makes each case's name part of the test's name, where GoogleTest accepts no spaces.
// In BeyondBmp a four-byte character gives one mark, not one per byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnsiTextOutsideLatin1,
    testing::Values(OutsideLatin1Case{"Cjk", "a\u4E2Db", "a?b"},
                    OutsideLatin1Case{"EuroSign", "\u20AC\u00E9", "?\xE9"},
                    OutsideLatin1Case{"BeyondBmp", "x\U0001F600y\U00020000", "x?y?"},
                    // A surrogate written as UTF-8, an overlong slash, a lone continuation byte
                    // and a sequence cut short: each invalid byte counts once.
                    OutsideLatin1Case{"InvalidUtf8",
                                      "\xED\xA0\x80"
                                      "a\xC0\xAF\x80"
                                      "b\xE4\xB8",
                                      "???a???b??"}),
    [](const testing::TestParamInfo<OutsideLatin1Case>& info) { return info.param.name; });

// What a save may send: every byte 01 ... FF as it stands, and nothing else.
TEST(ExactLatin1, CarriesLatin1AndRefusesWhatItCannotCarry) {
  const std::string all = AllBytesFrom(1);
  EXPECT_EQ(ExactLatin1(Latin1ToUtf8(all)), all);
  EXPECT_EQ(ExactLatin1(""), std::string());

  // The NUL cases pass a length because a string built from the bare literal would end at the
  // first NUL, leaving a plain "abc" that can be carried.
  const struct {
    const char* name;
    std::string text;
  } refused[] = {
      {"Chinese", "pass\u4E2D"},
      {"Emoji", "\U0001F600"},
      {"Euro sign", "\u20AC"},
      {"Invalid UTF-8", "ab\xFF\xFE"},
      {"Latin-1 byte, not UTF-8", "caf\xE9"},
      {"Surrogate",
       "\xED\xA0\x80"
       "a"},
      {"NUL inside", std::string("abc\0def", 7)},
      {"NUL at the end", std::string("abc\0", 4)},
  };
  for (const auto& [name, text] : refused) {
    EXPECT_EQ(ExactLatin1(text), std::nullopt) << name;
  }
}

// The character a refusal names: the first that ExactLatin1 cannot carry.
TEST(FirstUncarriedCharacter, NamesTheFirstCharacterLatin1Lacks) {
  // The five bytes of the NUL case are "a", the NUL and three for the Chinese character; the NUL
  // comes first, so it is the one named.
  const struct {
    const char* name;
    std::string text;
    std::string character;
  } cases[] = {
      {"all Latin-1", Latin1ToUtf8(AllBytesFrom(1)), ""},
      {"empty", "", ""},
      {"Chinese after Latin-1", "caf\u00E9\u5BC6\u7801", "\u5BC6"},
      {"euro sign", "5\u20AC", "\u20AC"},
      {"emoji", "\U0001F600", "\U0001F600"},
      {"NUL before a Chinese character", std::string("a\0\u5BC6", 5), std::string(1, '\0')},
      {"invalid UTF-8", "ab\xFF", "\uFFFD"},
  };
  for (const auto& [name, text, character] : cases) {
    EXPECT_EQ(FirstUncarriedCharacter(text), character) << name;
    EXPECT_EQ(ExactLatin1(text).has_value(), character.empty()) << name;
  }
}

}  // namespace
}  // namespace pwc
