#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <utility>

#include "app/main_window.h"
#include "app/message_box.h"
#include "app/queued_input.h"
#include "app/window_latin1.h"
#include "config/address_text.h"
#include "config/wifi_settings.h"

namespace pwc {
namespace {

// The two texts go to the printer only when it stores them exactly as the fields show them.
Result SentExactly(const QLineEdit* ssid, const QLineEdit* password) {
  for (const auto& [field, key] : {std::pair{ssid, kKeySsid}, std::pair{password, kKeyPassword}}) {
    const QString text = field->text();
    if (ExactLatin1(text)) continue;
    const bool nul = text.contains(QChar(u'\0'));
    return Result{Failure::NotExactText, key, nul ? "a NUL" : "a character beyond Latin-1"};
  }
  return {};
}

std::string FieldText(const QLineEdit* field) {
  return ToLatin1(field->text());
}

}  // namespace

bool MainWindow::ValidateInputs() {
  if (ValidSsidLength(FieldText(EditSSID).c_str()) == 0) {
    EditSSID->selectAll();
    EditSSID->setFocus();
    ShowErrorBox(Text(txSsid) + Text(txValueError), Text(txError));
    return false;
  }
  for (QLineEdit* field : {EditIPAddress, EditNetmask, EditGateway}) {
    field->setText(QString::fromStdString(NormalisedAddressText(FieldText(field))));
  }
  return true;
}

void MainWindow::ButtonSaveConfigClick() {
  if (!ValidateInputs()) return;
  // A character beyond Latin-1 would reach the printer as '?', a NUL would end the text early.
  if (Result refusal = SentExactly(EditSSID, EditPassword); !refusal) {
    LogFailure("save", refusal);
    ShowErrorBox(QStringLiteral("Error Save Config"), Text(txError));
    return;
  }
  // All seven values go out whatever the mode, hidden fields included; the first refusal stops
  // the save, so nothing is stored or restarted unless every value was taken.
  WifiSettings settings;
  settings.mode = RadioButtonAP->isChecked() ? kAccessPointMode : kStationMode;
  settings.ssid = FieldText(EditSSID);
  settings.encryption = ComboBoxEncryption->currentIndex();
  settings.password = FieldText(EditPassword);
  settings.ipAddress = AddressFromText(FieldText(EditIPAddress));
  settings.netmask = AddressFromText(FieldText(EditNetmask));
  settings.gateway = AddressFromText(FieldText(EditGateway));
  Result saved = printerConnection_.Open();
  if (saved) saved = WriteSettings(requestChannel_, settings, Restart::Yes);
  printerConnection_.Close();
  DropQueuedInput();
  if (!saved) {
    LogFailure("save", saved);
    ShowErrorBox(QStringLiteral("Error Save Config"), Text(txError));
    return;
  }
  UpdateFieldStates();
}

}  // namespace pwc
