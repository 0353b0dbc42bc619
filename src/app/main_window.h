#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QWidget>
#include <cstdint>

#include "app/ui_text.h"
#include "link/prn_channel.h"
#include "link/usb_prn.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QShowEvent;
class QTimer;

namespace pwc {

// The one window of the program: the presence strip on top, the settings panel below. It owns
// the printer connection and everything the handlers keep between events.
class MainWindow : public QWidget {
  Q_OBJECT

 public:
  // language 1 selects the Chinese texts, any other value the English ones.
  explicit MainWindow(std::int32_t language = 0, QWidget* owner = nullptr);
  ~MainWindow() override;

  // The connection the presence ticks probe and the workflows open; closed between clicks.
  UsbPrn& PrinterConnection() { return printerConnection_; }
  const UsbPrn& PrinterConnection() const { return printerConnection_; }
  // The address the user had in EditIPAddress when "Dynamic" went on in station mode.
  const QString& RememberedIpText() const { return rememberedIpText_; }
  // 1 while the grey indicator pair shows after a tick without a printer, else 0.
  std::int32_t IndicatorBlink() const { return indicatorBlink_; }

  // One pass of the field rules over the settings panel: what the mode buttons, "Dynamic" and
  // the password "Visible" box make shown, enabled, checked and filled.
  void UpdateFieldStates();
  // Enables or disables container and each of its direct children; when it enables, one pass of
  // the rules follows. Does nothing when the container's own flag already equals enabled.
  void SetPanelEnabled(QWidget* container, bool enabled);
  // Checks the SSID and normalises the three address fields in place, each to the text of the
  // four bytes a save sends. False, after the SSID message, when the SSID is refused.
  bool ValidateInputs();

  // The handlers. One serves both mode buttons, when one becomes checked; one both "Visible"
  // boxes.
  void ModeButtonClick();
  void VisibleBoxClick();
  void CheckBoxDynamicClick();
  void ComboBoxEncryptionChange();
  void ButtonReadConfigClick();
  void ButtonSaveConfigClick();
  void ButtonConvertClick();
  void TimerCheckPrinterTimer();

 private:
  // Made before the widgets and released after them: the language, the connection and the
  // channel bound to it, then what the field rules and the indicator remember.
  const std::int32_t uiLanguage_;
  UsbPrn printerConnection_;
  PrnChannel requestChannel_{printerConnection_};
  QString rememberedIpText_;
  std::int32_t indicatorBlink_ = 0;  // the grey pair's visibility after the last empty tick
  bool shownBefore_ = false;
  // Why a workflow failed goes to standard error as "printer-wifi-config: …".
  const QLoggingCategory printerLog_{"printer-wifi-config"};

 public:
  QTimer* TimerCheckPrinter;
  QWidget* PanelPrinterInfo;
  QLabel* ImagePrinter;
  QFrame* SeparatorLine;
  QLabel* LabelPrinterInfo;
  QLabel* ImagePrinterDark;
  QLabel* LabelPrinterInfoDark;
  QWidget* PanelConfig;
  QLabel* LabelWifiMode;
  QLabel* LabelSSID;
  QLabel* LabelEncryption;
  QLabel* LabelPassword;
  QLabel* LabelIPAddress;
  QLabel* LabelNetmask;
  QRadioButton* RadioButtonSTA;
  QRadioButton* RadioButtonAP;
  QLineEdit* EditSSID;
  QComboBox* ComboBoxEncryption;
  QLineEdit* EditPassword;
  QLineEdit* EditIPAddress;
  QLineEdit* EditNetmask;
  QLabel* LabelGateway;
  QLineEdit* EditGateway;
  QPushButton* ButtonReadConfig;
  QPushButton* ButtonSaveConfig;
  QCheckBox* CheckBoxPasswordVisible;
  QCheckBox* CheckBoxDynamic;
  QCheckBox* CheckBoxAPVisible;
  QLabel* LabelPasswordConvert;
  QLineEdit* EditHexPassword;
  QPushButton* ButtonConvert;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QString Text(TextId id) const { return UiText(id, uiLanguage_); }
  void BuildWindow();
  void BuildPresenceStrip();
  void BuildSettingsPanel();
  void SetTabOrder();
  void ConnectHandlers();
  void CentreOnScreen();
  void PlaceIndicatorsAndConverterLabel();
  void ApplyTexts();
  // What screen readers say for the pictures, the two "Visible" boxes and the fields.
  void ApplySpokenTexts();
  // Logs why a workflow failed, for the person at the terminal; the box stays as it is.
  void LogFailure(const char* workflow, const Result& result) const;
};

}  // namespace pwc
