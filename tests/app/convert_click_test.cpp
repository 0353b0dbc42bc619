/*
 * Feeds a table of typed hex texts through the Convert button of one window and checks the message
 * box, the password field and the hex field after each. Accepted and refused inputs share the same
 * steps, and the accepted flag only decides which password is expected at the end. As the window
 * is reused, each round first puts both fields into a known state.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <string>
#include <vector>

#include "workflow_fixture.h"

namespace pwc {
namespace {

// One row of the table: message is the whole text of the box, and password is left empty for
// refused input, where it is not looked at.
struct ConvertCase {
  const char* name;
  QString typed;
  bool accepted;
  QString message;
  QString password;  // EditPassword afterwards, when accepted
};

// Builds the rows at the length limit: 29 bytes are still accepted, 30 are refused.
QString Repeated(const char* text, int count) {
  QString repeated;
  for (int i = 0; i < count; ++i) repeated += QString::fromUtf8(text);
  return repeated;
}

// The message lists every byte and then the text up to the first zero byte; EditPassword takes
// that text only once the message is closed, and only on success.
TEST_F(FormTest, ConverterShowsTheBytesAndFillsThePassword) {
  const QString failure = QString::fromUtf8("错误的十六进制密码");
  const QString prefix = QString::fromUtf8("十六进制: ");
  // Follows the comma of the last byte, which stays: "1,2" gives the prefix, then "0x01,0x02,",
  // this separator and the two characters.
  const QString separator = QString::fromUtf8("\n\r字符串:");
  // A run of digits is cut into pairs from the left, and a digit left over is a byte of its own:
  // 41424 gives 41, 42 and 04. Spaces and commas separate bytes, and empty stretches between them
  // add none.
  const std::vector<ConvertCase> cases = {
      {"pairs cut by spaces", "41 42 43", true, prefix + "0x41,0x42,0x43," + separator + "ABC",
       "ABC"},
      {"pairs without separators", "414243", true, prefix + "0x41,0x42,0x43," + separator + "ABC",
       "ABC"},
      {"single digits cut by a comma", "1,2", true, prefix + "0x01,0x02," + separator + "\x01\x02",
       "\x01\x02"},
      {"a run of three digits", "414", true, prefix + "0x41,0x04," + separator + "A\x04", "A\x04"},
      {"a run of five digits", "41424", true, prefix + "0x41,0x42,0x04," + separator + "AB\x04",
       "AB\x04"},
      {"lower case", "6a 6B", true, prefix + "0x6A,0x6B," + separator + "jk", "jk"},
      {"separators around and doubled", " ,41,, 42 , ", true,
       prefix + "0x41,0x42," + separator + "AB", "AB"},
      {"control characters at the ends", "\t41 42\n", true,
       prefix + "0x41,0x42," + separator + "AB", "AB"},
      {"a zero byte ends the text", "41 00 42", true, prefix + "0x41,0x00,0x42," + separator + "A",
       "A"},
      {"one digit", "7", true, prefix + "0x07," + separator + "\x07", "\x07"},
      {"empty", "", true, prefix + separator, ""},
      {"commas only", ",,,", true, prefix + separator, ""},
      {"bytes above 7F as Latin-1", "80 A5 FF", true,
       prefix + "0x80,0xA5,0xFF," + separator + "\u0080¥ÿ", "\u0080¥ÿ"},
      {"29 bytes", Repeated("41", 29), true,
       prefix + Repeated("0x41,", 29) + separator + Repeated("A", 29), Repeated("A", 29)},
      {"0x prefix", "0x41", false, failure, {}},
      {"letters beyond F", "41 42 GH", false, failure, {}},
      {"a tab inside", "41\t42", false, failure, {}},
      {"a character outside Latin-1", "41 中", false, failure, {}},
      {"30 bytes", Repeated("41", 30), false, failure, {}},
  };
  // A fatal failure inside a helper only leaves the helper, so the macro is needed to end the test
  // here.
  ASSERT_NO_FATAL_FAILURE(ShowUsable());
  for (const ConvertCase& c : cases) {
    SCOPED_TRACE(c.name);
    // No row produces this word, so finding it afterwards proves that the field was not written.
    form->EditPassword->setText("before");
    form->EditHexPassword->setText(c.typed);
    BoxWatch box;

    Click(form->ButtonConvert);

    EXPECT_EQ(box.count, 1);
    EXPECT_EQ(box.text, c.message);
    EXPECT_EQ(box.icon, QMessageBox::NoIcon);
    EXPECT_EQ(box.buttons, QMessageBox::Ok);
    EXPECT_EQ(box.passwordWhileShown, "before");
    // Input without any byte is accepted too, so the rows "empty" and "commas only" replace
    // "before" with an empty password.
    EXPECT_EQ(form->EditPassword->text(), c.accepted ? c.password : QStringLiteral("before"));
    EXPECT_EQ(form->EditHexPassword->text(), c.typed);
  }
}

}  // namespace
}  // namespace pwc
