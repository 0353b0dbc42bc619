/*
 * Checks the form, collects its values into one WifiSettings and writes them to the printer with a
 * restart requested. Validation comes first, so a refused SSID ends the save before the connection
 * is opened.
 */
#include "config/save_config.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include "app/field_rules.h"
#include "app/main_form.h"
#include "app/message_box.h"
#include "app/process_objects.h"
#include "app/ui_text.h"
#include "config/address_text.h"
#include "config/wifi_settings.h"
#include "platform/ansi_text.h"

namespace {

IPv4Address ParsedAddress(const QLineEdit* field) {
  IPv4Address address;
  // The temporary from ToAnsi lives until the end of this statement, so the pointer stays valid
  // throughout the parse.
  ParseIPv4(ToAnsi(field->text()).constData(), address);
  return address;
}

}  // namespace

bool ValidateInputs() {
  QLineEdit* const ssid = Form1->EditSSID;
  if (IsValidSsid(ToAnsi(ssid->text()).constData()) == 0) {
    ssid->selectAll();
    ssid->setFocus();
    ShowErrorBox(UiText(txSsid) + UiText(txValueError), UiText(txError));
    return false;
  }
  for (QLineEdit* field : {Form1->EditIPAddress, Form1->EditNetmask, Form1->EditGateway}) {
    field->setText(QString::fromStdString(FormatIPv4(ParsedAddress(field))));
  }
  return true;
}

void TForm1::ButtonSaveConfigClick() {
  if (!ValidateInputs()) return;
  // All seven values go out whatever the mode, hidden fields included; the first refusal stops
  // the save, so nothing is stored or restarted unless every value was taken.
  WifiSettings settings;
  settings.mode = RadioButtonAP->isChecked() ? 1 : 0;
  settings.ssid = ToAnsi(EditSSID->text()).toStdString();
  settings.encryption = ComboBoxEncryption->currentIndex();
  settings.password = ToAnsi(EditPassword->text()).toStdString();
  settings.ipAddress = ParsedAddress(EditIPAddress);
  settings.netmask = ParsedAddress(EditNetmask);
  settings.gateway = ParsedAddress(EditGateway);
  const bool saved =
      PrinterConnection.Open() && WriteSettings(RequestChannel, settings, Restart::Yes);
  PrinterConnection.Close();
  if (!saved) {
    ShowErrorBox(QStringLiteral("Error Save Config"), UiText(txError));
    return;
  }
  UpdateFieldStates();
}
