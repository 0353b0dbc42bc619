/*
 * Keeps the settings form in step with its mode buttons, its check boxes and the presence of a
 * printer. The central pass, UpdateFieldStates, reads the boxes and sets what is shown, enabled
 * and filled; the address it replaces for "Dynamic" is held in FieldRules between passes. Each
 * presence tick locks or unlocks the panel through SetPanelEnabled, which runs that pass again
 * after unlocking.
 */
#include "ui/field_rules.h"

#include <algorithm>

#include "config/address_text.h"
#include "config/wifi_settings.h"
#include "ui/ui_text.h"

namespace pwc {
namespace {

// Characters, not bytes, of UTF-8 text.
std::size_t CharacterCount(const std::string& text) {
  // UTF-8 continuation bytes have the form 10xxxxxx; counting the others counts characters, so C3
  // A9 counts as one.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
  }));
}

}  // namespace

void FieldRules::UpdateFieldStates() {
  if (form_.Checked(Control::RadioButtonSTA)) {
    form_.SetVisible(Control::CheckBoxAPVisible, false);
    form_.SetVisible(Control::LabelGateway, true);
    form_.SetVisible(Control::EditGateway, true);
    form_.SetVisible(Control::CheckBoxDynamic, true);
    const bool dynamic = form_.Checked(Control::CheckBoxDynamic);
    if (dynamic) {
      // Filled only while empty, so later passes keep the user's address, not "0.0.0.0".
      if (rememberedIpText_.empty()) rememberedIpText_ = form_.Text(Control::EditIPAddress);
      // Overwrites what the user typed, so the address has to be remembered before this.
      form_.SetText(Control::EditIPAddress, kDynamicAddressText);
      form_.SetEnabled(Control::EditIPAddress, false);
    } else {
      // A remembered text of no or one character is not put back; the field then keeps what it
      // shows.
      if (CharacterCount(rememberedIpText_) > 1)
        form_.SetText(Control::EditIPAddress, rememberedIpText_);
      // Emptied so that later passes leave new typing alone and the next switch to "Dynamic"
      // remembers the address of that time.
      rememberedIpText_.clear();
      form_.SetEnabled(Control::EditIPAddress, true);
    }
    for (Control control :
         {Control::LabelNetmask, Control::EditNetmask, Control::LabelGateway, Control::EditGateway})
      form_.SetVisible(control, !dynamic);
  }
  if (form_.Checked(Control::RadioButtonAP)) {
    form_.SetVisible(Control::CheckBoxAPVisible, true);
    // An earlier station pass with "Dynamic" on may have left the field disabled.
    form_.SetEnabled(Control::EditIPAddress, true);
    form_.SetVisible(Control::LabelNetmask, true);
    form_.SetVisible(Control::EditNetmask, true);
    form_.SetVisible(Control::LabelGateway, false);
    form_.SetVisible(Control::EditGateway, false);
    // Unchecking runs a nested pass through the box's handler before the box is hidden.
    form_.SetChecked(Control::CheckBoxDynamic, false);
    form_.SetVisible(Control::CheckBoxDynamic, false);
  }
  form_.SetPasswordMasked(!form_.Checked(Control::CheckBoxPasswordVisible));
}

void FieldRules::SetPanelEnabled(bool enabled) {
  // Presence ticks repeat the same state; this return spares them the walk over the children and
  // another pass.
  if (form_.PanelEnabled() == enabled) return;
  // The child count is read afresh on every step.
  for (std::size_t i = 0; i < form_.PanelChildCount(); ++i) form_.SetPanelChildEnabled(i, enabled);
  form_.SetPanelOwnEnabled(enabled);
  // The loop enabled every child, the address field included, so a pass must disable that one
  // again while "Dynamic" is on in station mode.
  if (enabled) UpdateFieldStates();
}

void FieldRules::EncryptionChange() {
  if (EncryptionClearsPassword(form_.Encryption())) form_.SetText(Control::EditPassword, "");
}

void PresenceIndicator::Tick(bool found) {
  if (found) {
    form_.SetVisible(Control::ImagePrinterDark, false);
    form_.SetVisible(Control::LabelPrinterInfoDark, false);
    form_.SetVisible(Control::ImagePrinter, true);
    form_.SetVisible(Control::LabelPrinterInfo, true);
    // Back to 0, so the first tick after the printer goes shows the grey pair at once.
    indicatorBlink_ = 0;
    rules_.SetPanelEnabled(true);
  } else {
    form_.SetVisible(Control::ImagePrinter, false);
    form_.SetVisible(Control::LabelPrinterInfo, false);
    // Alternates 1, 0, 1 over ticks without a printer, one tick shown and one hidden.
    indicatorBlink_ = indicatorBlink_ == 0 ? 1 : 0;
    form_.SetVisible(Control::ImagePrinterDark, indicatorBlink_ != 0);
    form_.SetVisible(Control::LabelPrinterInfoDark, indicatorBlink_ != 0);
    rules_.SetPanelEnabled(false);
  }
}

void FinishCreation(Form& form, FieldRules& rules, std::int32_t language) {
  // The bright pair stays hidden until a printer is found.
  form.SetVisible(Control::ImagePrinter, false);
  form.SetVisible(Control::LabelPrinterInfo, false);
  ApplyTexts(form, language);
  // Runs no handler, so this selection does not go through EncryptionChange and leaves the
  // password as it is.
  form.SetEncryption(kLastEncryption);
  // Fields in line with the mode; the panel waits for a printer.
  rules.UpdateFieldStates();
  // Disabling runs no pass, hence the separate one before it; the first tick that finds a printer
  // enables the panel and runs another.
  rules.SetPanelEnabled(false);
}

}  // namespace pwc
