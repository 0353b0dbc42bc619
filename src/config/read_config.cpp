/*
 * Fills the configuration form from the printer, one setting per exchange over a single open
 * connection. Each value is shown as soon as it arrives, so a failure midway leaves the earlier
 * fields updated and the later ones as they were. Success and failure both close the connection
 * and enable the panel again.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>
#include <chrono>
#include <thread>

#include "app/field_rules.h"
#include "app/main_form.h"
#include "app/message_box.h"
#include "app/process_objects.h"
#include "app/ui_text.h"
#include "config/address_text.h"
#include "config/config_protocol.h"
#include "config/wifi_settings.h"
#include "platform/ansi_text.h"

namespace {

// The panel stays locked a moment after the last answer.
constexpr std::chrono::milliseconds kPauseAfterRead{300};
constexpr std::uint32_t kLastEncryptionIndex = 5;

QString AddressText(const IPv4Address& address) {
  return QString::fromStdString(FormatIPv4(address));
}

}  // namespace

void TForm1::ButtonReadConfigClick() {
  // Shared exit for each failed step. It also runs when Open fails, before the panel has been
  // locked.
  const auto fail = [this] {
    PrinterConnection.Close();
    ShowErrorBox(QStringLiteral("Error Read Config"), UiText(txError));
    SetPanelEnabled(PanelConfig, true);
  };
  if (!PrinterConnection.Open()) return fail();
  SetPanelEnabled(PanelConfig, false);

  std::int32_t value = 0;
  if (!GetConfigInt(RequestChannel, kKeyMode, value)) return fail();
  // A mode other than 0 and 1 passes through station mode and ends in access-point mode.
  if (value != 1) RadioButtonSTA->setChecked(true);
  if (value != 0) RadioButtonAP->setChecked(true);
  CheckBoxAPVisible->setChecked(true);

  char text[256];
  if (!GetConfigString(RequestChannel, kKeySsid, text)) return fail();
  EditSSID->setText(FromAnsi(text));

  if (!GetConfigInt(RequestChannel, kKeyEncrypt, value)) return fail();
  // The unsigned cast lets one min cover both ends: -1 becomes 4294967295 and is capped at 5, just
  // as 9 is.
  const auto encryption = std::min(static_cast<std::uint32_t>(value), kLastEncryptionIndex);
  ComboBoxEncryption->setCurrentIndex(static_cast<int>(encryption));

  if (!GetConfigString(RequestChannel, kKeyPassword, text)) return fail();
  EditPassword->setText(FromAnsi(text));

  IPv4Address address;
  if (!GetConfigAddress(RequestChannel, kKeyIpAddress, address)) return fail();
  CheckBoxDynamic->setChecked(std::all_of(std::begin(address.bytes), std::end(address.bytes),
                                          [](std::uint8_t byte) { return byte == 0; }));
  EditIPAddress->setText(AddressText(address));

  if (!GetConfigAddress(RequestChannel, kKeyNetmask, address)) return fail();
  EditNetmask->setText(AddressText(address));

  if (!GetConfigAddress(RequestChannel, kKeyGateway, address)) return fail();
  EditGateway->setText(AddressText(address));

  PrinterConnection.Close();
  std::this_thread::sleep_for(kPauseAfterRead);
  SetPanelEnabled(PanelConfig, true);
  // Runs after the panel is enabled and with all fields filled, on the success path only.
  UpdateFieldStates();
}
