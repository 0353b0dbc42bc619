#include "platform/latin1_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace pwc {
namespace {

TEST(AnsiText, EveryByteSurvivesTheRoundTrip) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<char>(byte));

  const QString text = FromLatin1(all);
  ASSERT_EQ(text.size(), 256);
  for (int byte = 0; byte < 256; ++byte) EXPECT_EQ(text[byte].unicode(), byte) << byte;

  const QByteArray back = ToLatin1(text);
  EXPECT_EQ(std::string(back.constData(), static_cast<std::size_t>(back.size())), all);
}

struct OutsideLatin1Case {
  const char* name;
  QString text;
  QByteArray expected;
};

void PrintTo(const OutsideLatin1Case& c, std::ostream* os) {
  *os << c.name;
}

class AnsiTextOutsideLatin1 : public testing::TestWithParam<OutsideLatin1Case> {};

TEST_P(AnsiTextOutsideLatin1, BecomesOneQuestionMarkPerCharacter) {
  EXPECT_EQ(ToLatin1(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnsiTextOutsideLatin1,
    testing::Values(
        OutsideLatin1Case{"Cjk", QString::fromUtf8("a\u4E2Db"), "a?b"},
        OutsideLatin1Case{"EuroSign", QString::fromUtf8("\u20AC\u00E9"), "?\xE9"},
        OutsideLatin1Case{"BeyondBmp", QString::fromUtf8("x\U0001F600y\U00020000"), "x?y?"},
        OutsideLatin1Case{"LoneSurrogates",
                          QString(QChar(0xD800)) + u'a' + QChar(0xDC00) + QChar(0xD801), "?a??"}),
    [](const testing::TestParamInfo<OutsideLatin1Case>& info) { return info.param.name; });

// What a save may send: every byte 01 ... FF as it stands, and nothing else.
TEST(ExactLatin1, CarriesLatin1AndRefusesWhatItCannotCarry) {
  std::string all;
  for (int byte = 1; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
  EXPECT_EQ(ExactLatin1(FromLatin1(all)), all);
  EXPECT_EQ(ExactLatin1(QString()), std::string());

  const struct {
    const char* name;
    QString text;
  } refused[] = {
      {"Chinese", QString::fromUtf8("pass\u4E2D")},
      {"Emoji", QString::fromUtf8("\U0001F600")},
      {"Euro sign", QString::fromUtf8("\u20AC")},
      {"Invalid UTF-8", QString::fromUtf8("ab\xFF\xFE")},
      {"Lone surrogate", QString(QChar(0xD800)) + u'a'},
      {"NUL inside", QString::fromLatin1("abc\0def", 7)},
      {"NUL at the end", QString::fromLatin1("abc\0", 4)},
  };
  for (const auto& [name, text] : refused) {
    EXPECT_EQ(ExactLatin1(text), std::nullopt) << name;
  }
}

}  // namespace
}  // namespace pwc
