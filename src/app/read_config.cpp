#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <chrono>
#include <thread>

#include "app/main_window.h"
#include "app/message_box.h"
#include "app/queued_input.h"
#include "app/window_latin1.h"
#include "config/address_text.h"
#include "config/wifi_settings.h"

namespace pwc {
namespace {

// The panel stays locked a moment after the last answer.
constexpr std::chrono::milliseconds kPauseAfterRead{300};

QString AddressText(const IPv4Address& address) {
  return QString::fromStdString(FormatIPv4(address));
}

}  // namespace

void MainWindow::ButtonReadConfigClick() {
  const auto fail = [this](const Result& result) {
    printerConnection_.Close();
    LogFailure("read", result);
    DropQueuedInput();
    ShowErrorBox(QStringLiteral("Error Read Config"), Text(txError));
    SetPanelEnabled(PanelConfig, true);
  };
  if (Result opened = printerConnection_.Open(); !opened) return fail(opened);
  SetPanelEnabled(PanelConfig, false);

  const SettingsRead read = ReadSettings(requestChannel_);
  // Each value read goes to its field in the order read; a failure leaves the rest as they were.
  const WifiSettings& values = read.settings;
  if (read.Has(kKeyMode)) {
    // A mode other than 0 and 1 passes through station mode and ends in access-point mode.
    if (values.mode != kAccessPointMode) RadioButtonSTA->setChecked(true);
    if (ModeFromPrinter(values.mode) == kAccessPointMode) RadioButtonAP->setChecked(true);
    CheckBoxAPVisible->setChecked(true);
  }
  if (read.Has(kKeySsid)) EditSSID->setText(FromLatin1(values.ssid));
  if (read.Has(kKeyEncrypt))
    ComboBoxEncryption->setCurrentIndex(EncryptionFromPrinter(values.encryption));
  if (read.Has(kKeyPassword)) EditPassword->setText(FromLatin1(values.password));
  if (read.Has(kKeyIpAddress)) {
    CheckBoxDynamic->setChecked(values.ipAddress == kDynamicAddress);
    EditIPAddress->setText(AddressText(values.ipAddress));
  }
  if (read.Has(kKeyNetmask)) EditNetmask->setText(AddressText(values.netmask));
  if (read.Has(kKeyGateway)) EditGateway->setText(AddressText(values.gateway));
  if (!read.result) return fail(read.result);

  printerConnection_.Close();
  std::this_thread::sleep_for(kPauseAfterRead);
  SetPanelEnabled(PanelConfig, true);
  UpdateFieldStates();
  DropQueuedInput();
}

}  // namespace pwc
