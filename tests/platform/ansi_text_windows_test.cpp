// The printer's 8-bit text on Windows, under the code page the test runs with: 1252 in the
// suite's prefix, 936 in the Chinese one (tests/platform/CMakeLists.txt picks the cases).
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

#include "platform/latin1_text.h"

namespace pwc {
namespace {

std::string AllBytesFrom(int first, int last = 0xFF) {
  std::string all;
  for (int byte = first; byte <= last; ++byte) all.push_back(static_cast<char>(byte));
  return all;
}

struct Refused {
  const char* name;
  std::string text;
  std::string character;  // what FirstUncarriedCharacter names
};

void ExpectRefused(const Refused& c) {
  SCOPED_TRACE(c.name);
  EXPECT_EQ(ExactLatin1(c.text), std::nullopt);
  EXPECT_EQ(FirstUncarriedCharacter(c.text), c.character);
}

// What a save may send under any code page: ASCII as it stands, nothing with a NUL.
TEST(AnyCodePage, AsciiAsItStandsAndNoNul) {
  const std::string ascii = AllBytesFrom(1, 0x7F);
  EXPECT_EQ(Latin1ToUtf8(ascii), ascii);
  EXPECT_EQ(ExactLatin1(ascii), ascii);
  EXPECT_EQ(FirstUncarriedCharacter(ascii), "");
  EXPECT_EQ(ExactLatin1(""), std::string());
  EXPECT_EQ(Latin1ToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
  for (const Refused& c : {Refused{"NUL inside", std::string("abc\0def", 7), std::string(1, '\0')},
                           Refused{"emoji", "ok\U0001F600", "\U0001F600"},
                           Refused{"invalid UTF-8", "ab\xFF", "\uFFFD"}}) {
    ExpectRefused(c);
  }
}

// Windows-1252: 0x80 is the euro sign, 0x9F "Ÿ"; the five bytes it leaves undefined come back as
// the C1 controls of the same number. Every byte survives a read and a save.
TEST(CodePage1252, BytesAbove7FAsWindowsReadsThem) {
  ASSERT_EQ(GetACP(), 1252u);
  EXPECT_EQ(EightBitTextName(), "code page 1252");
  const std::string high = AllBytesFrom(0x80, 0x9F);
  const std::string text = Latin1ToUtf8(high);
  EXPECT_EQ(text.substr(0, 3), "\u20AC");             // 80
  EXPECT_EQ(text.substr(3, 2), "\u0081");             // 81, undefined
  EXPECT_EQ(text.substr(5, 3), "\u201A");             // 82
  EXPECT_EQ(text.substr(text.size() - 2), "\u0178");  // 9F
  EXPECT_EQ(Latin1ToUtf8("caf\xE9"), "caf\u00E9");
  EXPECT_EQ(ExactLatin1(text), high);
  const std::string all = AllBytesFrom(1);
  EXPECT_EQ(ExactLatin1(Latin1ToUtf8(all)), all);
  EXPECT_EQ(ToLatin1("\u20AC5"),
            "\x80"
            "5");
}

// What 1252 lacks is refused, look-alikes included: "ā" would go out as "a" by best fit.
TEST(CodePage1252, RefusesWhatItCannotCarry) {
  ASSERT_EQ(GetACP(), 1252u);
  for (const Refused& c : {Refused{"Chinese", "pass\u5BC6\u7801", "\u5BC6"},
                           Refused{"best fit a", "p\u0101ss", "\u0101"},
                           Refused{"best fit infinity", "\u221E", "\u221E"}}) {
    ExpectRefused(c);
  }
  EXPECT_EQ(ToLatin1("p\u0101ss\u5BC6"), "p?ss?");
}

// GBK, code page 936: the printer's B4 F2 D3 A1 is "打印" and goes back as the same bytes.
TEST(CodePage936, ChineseTextAsWindowsReadsIt) {
  ASSERT_EQ(GetACP(), 936u);
  EXPECT_EQ(EightBitTextName(), "code page 936");
  EXPECT_EQ(Latin1ToUtf8("\xB4\xF2\xD3\xA1"), "\u6253\u5370");
  EXPECT_EQ(ExactLatin1("\u6253\u5370"), "\xB4\xF2\xD3\xA1");
  EXPECT_EQ(ExactLatin1("pw\u5BC6\u7801"), "pw\xC3\xDC\xC2\xEB");
  EXPECT_EQ(Latin1ToUtf8("\xB4\xF2\xD3\xA1\xBB\xFA\xD2\xD1\xC1\xAC\xBD\xD3"),
            "\u6253\u5370\u673A\u5DF2\u8FDE\u63A5");
}

TEST(CodePage936, RefusesWhatItCannotCarry) {
  ASSERT_EQ(GetACP(), 936u);
  for (const Refused& c : {Refused{"Hangul", "pw\uD55C", "\uD55C"},
                           Refused{"a letter GBK lacks", "p\u00E4ss", "\u00E4"}}) {
    ExpectRefused(c);
  }
}

}  // namespace
}  // namespace pwc
