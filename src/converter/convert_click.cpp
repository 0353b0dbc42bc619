#include <QLineEdit>

#include "app/main_form.h"
#include "app/message_box.h"
#include "converter/hex_text.h"
#include "platform/ansi_text.h"

// HexTextToBytes upper-cases and trims the 8-bit text itself, which gives the same bytes as
// doing so on the window text first: both steps touch only characters below 0x80.
void TForm1::ButtonConvertClick() {
  const HexPasswordResult result = ConvertHexPassword(ToAnsi(Edit1->text()).toStdString());
  ShowPlainMessage(QString::fromStdU16String(result.message));
  if (result.accepted) EditPassword->setText(FromAnsi(result.password));
}
