#include "ui/ui_text.h"

#include <gtest/gtest.h>

#include <string>

namespace pwc {
namespace {

// The box of a save refused for a character the printer's 8-bit text cannot carry: the field by
// its name in the language, the character as it shows and by number, or by number alone where it
// shows as nothing.
TEST(UnsentCharacterText, NamesTheFieldAndTheCharacter) {
  const struct {
    Control field;
    std::string character;
    int language;
    std::string expected;
  } cases[] = {
      {Control::EditPassword, "\u20AC", 0,
       "Password: the character \"\u20AC\" (U+20AC) cannot be sent to the printer"},
      {Control::EditPassword, "\u0101", 2,
       "Password: the character \"\u0101\" (U+0101) cannot be sent to the printer"},
      {Control::EditSSID, "\U0001F600", 0,
       "SSID: the character \"\U0001F600\" (U+1F600) cannot be sent to the printer"},
      {Control::EditSSID, std::string(1, '\0'), 0,
       "SSID: the character U+0000 cannot be sent to the printer"},
      {Control::EditPassword, "\u0080", 0,
       "Password: the character U+0080 cannot be sent to the printer"},
      {Control::EditPassword, "\u5BC6", 1, "密码：字符 \"\u5BC6\" (U+5BC6) 无法发送到打印机"},
      {Control::EditSSID, "\t", 1, "SSID：字符 U+0009 无法发送到打印机"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UnsentCharacterText(c.field, c.character, c.language), c.expected) << c.expected;
  }
}

}  // namespace
}  // namespace pwc
