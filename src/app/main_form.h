#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

// The one window of the program: the presence strip on top, the settings panel below.
// Constructing it makes it the process-wide Form1.
class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* owner = nullptr);
  ~TForm1() override;

  QTimer* TimerCheckPrinter;
  QWidget* PanelPrinterInfo;
  QLabel* ImagePrinter;
  QFrame* Shape1;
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
  QLineEdit* Edit1;
  QPushButton* ButtonConvert;

  // Both mode buttons, when one becomes checked.
  void RadioButtonSTAClick();
  void ComboBoxEncryptionChange();
  void ButtonReadConfigClick();
  void ButtonSaveConfigClick();
  // Both "Visible" boxes.
  void CheckBoxPasswordVisibleClick();
  void CheckBoxDynamicClick();
  void ButtonConvertClick();
  void TimerCheckPrinterTimer();
};
