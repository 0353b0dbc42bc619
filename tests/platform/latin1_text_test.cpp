#include "platform/latin1_text.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace pwc
