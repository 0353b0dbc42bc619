#include "app/field_rules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "app/main_form.h"
#include "app/process_objects.h"

namespace {

// The address field's text while the network assigns the address.
const QString kDynamicAddress = QStringLiteral("0.0.0.0");
constexpr int kAutoEncryption = 0;

}  // namespace

void UpdateFieldStates() {
  TForm1& form = *Form1;
  if (form.RadioButtonSTA->isChecked()) {
    form.CheckBoxAPVisible->setVisible(false);
    form.LabelGateway->setVisible(true);
    form.EditGateway->setVisible(true);
    form.CheckBoxDynamic->setVisible(true);
    const bool dynamic = form.CheckBoxDynamic->isChecked();
    if (dynamic) {
      // Filled only while empty, so later passes keep the user's address, not "0.0.0.0".
      if (RememberedIpText.isEmpty()) RememberedIpText = form.EditIPAddress->text();
      form.EditIPAddress->setText(kDynamicAddress);
      form.EditIPAddress->setEnabled(false);
    } else {
      if (RememberedIpText.size() > 1) form.EditIPAddress->setText(RememberedIpText);
      RememberedIpText.clear();
      form.EditIPAddress->setEnabled(true);
    }
    form.LabelNetmask->setVisible(!dynamic);
    form.EditNetmask->setVisible(!dynamic);
    form.LabelGateway->setVisible(!dynamic);
    form.EditGateway->setVisible(!dynamic);
  }
  if (form.RadioButtonAP->isChecked()) {
    form.CheckBoxAPVisible->setVisible(true);
    form.EditIPAddress->setEnabled(true);
    form.LabelNetmask->setVisible(true);
    form.EditNetmask->setVisible(true);
    form.LabelGateway->setVisible(false);
    form.EditGateway->setVisible(false);
    // Unchecking runs a nested pass through CheckBoxDynamicClick before the box is hidden.
    form.CheckBoxDynamic->setChecked(false);
    form.CheckBoxDynamic->setVisible(false);
  }
  form.EditPassword->setEchoMode(form.CheckBoxPasswordVisible->isChecked() ? QLineEdit::Normal
                                                                           : QLineEdit::Password);
}

void SetPanelEnabled(QWidget* container, bool enabled) {
  if (container->isEnabledTo(container->parentWidget()) == enabled) return;
  // The child count is read afresh on every step.
  for (qsizetype i = 0; i < container->children().size(); ++i) {
    if (auto* child = qobject_cast<QWidget*>(container->children().at(i))) {
      child->setEnabled(enabled);
      child->repaint();
    }
  }
  container->setEnabled(enabled);
  if (enabled) UpdateFieldStates();
}

void TForm1::RadioButtonSTAClick() {
  UpdateFieldStates();
}

void TForm1::CheckBoxPasswordVisibleClick() {
  UpdateFieldStates();
}

void TForm1::CheckBoxDynamicClick() {
  UpdateFieldStates();
}

void TForm1::ComboBoxEncryptionChange() {
  if (ComboBoxEncryption->currentIndex() == kAutoEncryption) EditPassword->setText(QString());
}

void TForm1::TimerCheckPrinterTimer() {
  const bool found = PrinterConnection.Probe();
  if (found) {
    ImagePrinterDark->setVisible(false);
    LabelPrinterInfoDark->setVisible(false);
    ImagePrinter->setVisible(true);
    LabelPrinterInfo->setVisible(true);
    IndicatorBlink = 0;
    SetPanelEnabled(PanelConfig, true);
  } else {
    ImagePrinter->setVisible(false);
    LabelPrinterInfo->setVisible(false);
    IndicatorBlink = IndicatorBlink == 0 ? 1 : 0;
    ImagePrinterDark->setVisible(IndicatorBlink != 0);
    LabelPrinterInfoDark->setVisible(IndicatorBlink != 0);
    SetPanelEnabled(PanelConfig, false);
  }
}
