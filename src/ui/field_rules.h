#pragma once

#include <cstdint>
#include <string>

#include "ui/form.h"

namespace pwc {

// The rules that keep the settings panel in line with the mode and the switches, and what they
// remember between passes. One per window.
class FieldRules {
 public:
  explicit FieldRules(Form& form) : form_(form) {}

  // One pass: what the mode buttons, "Dynamic" and the password "Visible" box make shown,
  // enabled, checked and filled. In access-point mode it unchecks "Dynamic", whose handler runs
  // one nested pass.
  void UpdateFieldStates();
  // Enables or disables the settings panel and each of its direct children, then, when it
  // enables, runs one pass. Does nothing when the panel's own flag already equals enabled.
  void SetPanelEnabled(bool enabled);
  // The user picked an encryption: AUTO empties the password.
  void EncryptionChange();

  // The address the user had in EditIPAddress when "Dynamic" went on in station mode; handed
  // back, and emptied, by the first pass with "Dynamic" off.
  const std::string& RememberedIpText() const { return rememberedIpText_; }

 private:
  Form& form_;
  std::string rememberedIpText_;
};

// The presence strip: the bright pair while a printer is attached, else the grey pair blinking
// with the ticks; the settings panel usable only with a printer.
class PresenceIndicator {
 public:
  PresenceIndicator(Form& form, FieldRules& rules) : form_(form), rules_(rules) {}

  // One tick of the presence timer; found is what the probe said.
  void Tick(bool found);
  // 1 while the grey pair shows after a tick without a printer, else 0.
  std::int32_t IndicatorBlink() const { return indicatorBlink_; }

 private:
  Form& form_;
  FieldRules& rules_;
  std::int32_t indicatorBlink_ = 0;
};

// The window's creation after its controls stand at PlaceAtCreation: from hiding the bright pair
// to the disabled panel.
void FinishCreation(Form& form, FieldRules& rules, std::int32_t language);

}  // namespace pwc
