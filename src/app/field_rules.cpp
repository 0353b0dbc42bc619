/*
 * Keeps the settings panel in step with its own choices and with the printer's presence. The mode
 * buttons and check boxes all run the same full pass, which works from the current checks and one
 * remembered address, so it can be repeated at will. The timer handler probes for the printer,
 * switches the indicator and enables or disables the panel. Enabling ends in another pass, because
 * it also switches on an address field that the rules may want off.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "app/main_window.h"
#include "config/address_text.h"
#include "config/wifi_settings.h"

namespace pwc {

void MainWindow::UpdateFieldStates() {
  if (RadioButtonSTA->isChecked()) {
    CheckBoxAPVisible->setVisible(false);
    LabelGateway->setVisible(true);
    EditGateway->setVisible(true);
    CheckBoxDynamic->setVisible(true);
    const bool dynamic = CheckBoxDynamic->isChecked();
    if (dynamic) {
      // Filled only while empty, so later passes keep the user's address, not "0.0.0.0".
      if (rememberedIpText_.isEmpty()) rememberedIpText_ = EditIPAddress->text();
      EditIPAddress->setText(QString::fromLatin1(kDynamicAddressText));
      EditIPAddress->setEnabled(false);
    } else {
      // Only this branch puts the address back, so one remembered before a switch to AP waits
      // until STA is chosen again. A text shorter than two characters is not restored.
      if (rememberedIpText_.size() > 1) EditIPAddress->setText(rememberedIpText_);
      rememberedIpText_.clear();
      EditIPAddress->setEnabled(true);
    }
    LabelNetmask->setVisible(!dynamic);
    EditNetmask->setVisible(!dynamic);
    LabelGateway->setVisible(!dynamic);
    EditGateway->setVisible(!dynamic);
  }
  if (RadioButtonAP->isChecked()) {
    CheckBoxAPVisible->setVisible(true);
    // An earlier dynamic pass may have left the field disabled.
    EditIPAddress->setEnabled(true);
    LabelNetmask->setVisible(true);
    EditNetmask->setVisible(true);
    LabelGateway->setVisible(false);
    EditGateway->setVisible(false);
    // Unchecking runs a nested pass through CheckBoxDynamicClick before the box is hidden.
    CheckBoxDynamic->setChecked(false);
    CheckBoxDynamic->setVisible(false);
  }
  EditPassword->setEchoMode(CheckBoxPasswordVisible->isChecked() ? QLineEdit::Normal
                                                                 : QLineEdit::Password);
}

void MainWindow::SetPanelEnabled(QWidget* container, bool enabled) {
  // Asked relative to the parent, this tells the container's own flag even while the window is
  // disabled. Timer ticks that change nothing end here.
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

void MainWindow::ModeButtonClick() {
  UpdateFieldStates();
}

void MainWindow::VisibleBoxClick() {
  UpdateFieldStates();
}

void MainWindow::CheckBoxDynamicClick() {
  UpdateFieldStates();
}

void MainWindow::ComboBoxEncryptionChange() {
  if (EncryptionClearsPassword(ComboBoxEncryption->currentIndex()))
    EditPassword->setText(QString());
}

void MainWindow::TimerCheckPrinterTimer() {
  const bool found = printerConnection_.Probe();
  if (found) {
    ImagePrinterDark->setVisible(false);
    LabelPrinterInfoDark->setVisible(false);
    ImagePrinter->setVisible(true);
    LabelPrinterInfo->setVisible(true);
    indicatorBlink_ = 0;
    SetPanelEnabled(PanelConfig, true);
  } else {
    ImagePrinter->setVisible(false);
    LabelPrinterInfo->setVisible(false);
    // Misses alternate: the first gives 1 and shows the dark pair, the second gives 0 and hides
    // it. A found printer resets this to 0, so the next loss shows at once.
    indicatorBlink_ = indicatorBlink_ == 0 ? 1 : 0;
    ImagePrinterDark->setVisible(indicatorBlink_ != 0);
    LabelPrinterInfoDark->setVisible(indicatorBlink_ != 0);
    SetPanelEnabled(PanelConfig, false);
  }
}

}  // namespace pwc
