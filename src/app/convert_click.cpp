#include <QLineEdit>

#include "app/main_window.h"
#include "app/message_box.h"
#include "app/window_latin1.h"
#include "config/hex_text.h"

namespace pwc {

// HexTextToBytes upper-cases and trims the 8-bit text itself, which gives the same bytes as
// doing so on the window text first: both steps touch only characters below 0x80.
void MainWindow::ButtonConvertClick() {
  const HexPasswordResult result = ConvertHexPassword(ToLatin1(EditHexPassword->text()));
  ShowPlainMessage(QString::fromStdU16String(result.message));
  if (result.accepted) EditPassword->setText(FromLatin1(result.password));
}

}  // namespace pwc
