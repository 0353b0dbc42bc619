#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>

#include "app/window_form.h"
#include "link/prn_channel.h"
#include "link/usb_prn.h"
#include "ui/field_rules.h"
#include "ui/form.h"
#include "ui/workflows.h"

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

class WorkflowGate;

// The one window of the program: the presence strip on top, the settings panel below. It owns
// the printer connection and everything the handlers keep between events; what the handlers do
// is the shared rules' and workflows' (ui/), applied to its Qt widgets.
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
  QString RememberedIpText() const {
    return QString::fromStdString(fieldRules_.RememberedIpText());
  }
  // 1 while the grey indicator pair shows after a tick without a printer, else 0.
  std::int32_t IndicatorBlink() const { return presence_.IndicatorBlink(); }
  // The widget of a control; the window itself for Control::Window.
  QWidget* Widget(Control control) const { return controls_.at(static_cast<std::size_t>(control)); }

  // One pass of the field rules over the settings panel.
  void UpdateFieldStates() { fieldRules_.UpdateFieldStates(); }
  // Enables or disables PanelConfig, the one container of the rules, and each of its direct
  // children; when it enables, one pass of the rules follows. Does nothing when the panel's own
  // flag already equals enabled.
  void SetPanelEnabled(QWidget* container, bool enabled);
  // Checks the SSID and normalises the three address fields in place. False, after the SSID
  // message, when the SSID is refused.
  bool ValidateInputs() { return workflows_.ValidateInputs(); }

  // The handlers. One serves both mode buttons, when one becomes checked; one both "Visible"
  // boxes.
  void ModeButtonClick() { UpdateFieldStates(); }
  void VisibleBoxClick() { UpdateFieldStates(); }
  void CheckBoxDynamicClick() { UpdateFieldStates(); }
  void ComboBoxEncryptionChange() { fieldRules_.EncryptionChange(); }
  void ButtonReadConfigClick() { workflows_.ReadConfigClick(); }
  void ButtonSaveConfigClick() { workflows_.SaveConfigClick(); }
  void ButtonConvertClick() { workflows_.ConvertClick(); }
  void TimerCheckPrinterTimer() { presence_.Tick(printerConnection_.Probe()); }

 private:
  // Made before the widgets: the language, the connection and the channel bound to it, then the
  // rules and workflows over this window's controls.
  const std::int32_t uiLanguage_;
  UsbPrn printerConnection_;
  PrnChannel requestChannel_{printerConnection_};
  std::array<QWidget*, kControlCount> controls_{};
  WindowForm form_{*this};
  FieldRules fieldRules_{form_};
  PresenceIndicator presence_{form_, fieldRules_};
  Workflows workflows_{form_, fieldRules_, printerConnection_, requestChannel_, uiLanguage_};
  bool shownBefore_ = false;
  // Which clicks on the three buttons run their handlers.
  WorkflowGate* workflowGate_ = nullptr;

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
  // A widget of kind Kind at its designed place, named and registered as control.
  template <typename Kind, typename... Arguments>
  Kind* Make(QWidget* parent, Control control, Arguments&&... arguments);
  QLabel* MakePicture(QWidget* parent, Control control, bool attached);
  // Labels and buttons with their designed captions.
  QLabel* MakeLabel(QWidget* parent, Control control, int fontPixelSize = 0);
  template <typename Button>
  Button* MakeButton(QWidget* parent, Control control);
  void BuildWindow();
  void BuildPresenceStrip();
  void BuildSettingsPanel();
  void SetTabOrder();
  void ConnectHandlers();
  void CentreOnScreen();
  // What screen readers say for the pictures, the two "Visible" boxes and the fields.
  void ApplySpokenTexts();
};

}  // namespace pwc
