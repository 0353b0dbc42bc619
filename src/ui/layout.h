#pragma once

#include <array>
#include <cstdint>

#include "ui/form.h"

namespace pwc {

// Pixels at 96 dots per inch.
struct Place {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

inline constexpr int kClientWidth = 398;
inline constexpr int kClientHeight = 426;
// The presence timer's interval.
inline constexpr int kPresenceIntervalMs = 500;
// What the user may type into the SSID and password fields: the window's own limit, well under
// what a set request carries (kMaxSsidBytes, kMaxPasswordBytes).
inline constexpr int kTypedTextLimit = 30;
inline constexpr int kListItemHeight = 18;
inline constexpr int kFontHeight = 15;           // Tahoma, the window's font
inline constexpr int kIndicatorFontHeight = 16;  // the two presence captions

// The order Tab takes through the controls.
inline constexpr std::array<Control, 15> kTabOrder{Control::RadioButtonSTA,
                                                   Control::RadioButtonAP,
                                                   Control::EditSSID,
                                                   Control::ComboBoxEncryption,
                                                   Control::EditPassword,
                                                   Control::EditIPAddress,
                                                   Control::EditNetmask,
                                                   Control::EditGateway,
                                                   Control::ButtonReadConfig,
                                                   Control::ButtonSaveConfig,
                                                   Control::CheckBoxPasswordVisible,
                                                   Control::CheckBoxDynamic,
                                                   Control::CheckBoxAPVisible,
                                                   Control::EditHexPassword,
                                                   Control::ButtonConvert};

// Each field and the label before it, which names it for screen readers.
struct LabelledField {
  Control label;
  Control field;
};
inline constexpr std::array<LabelledField, 7> kLabelledFields{{
    {Control::LabelSSID, Control::EditSSID},
    {Control::LabelEncryption, Control::ComboBoxEncryption},
    {Control::LabelPassword, Control::EditPassword},
    {Control::LabelIPAddress, Control::EditIPAddress},
    {Control::LabelNetmask, Control::EditNetmask},
    {Control::LabelGateway, Control::EditGateway},
    {Control::LabelPasswordConvert, Control::EditHexPassword},
}};

// Where a control stands in its parent's client area as designed. The window fills the client
// area.
Place DesignedPlace(Control control);
// Where the window makes it: the designed place, but the grey pair stands where the bright pair
// does and the converter label's left edge follows the language (where the gateway label was
// designed to start in Chinese, 6 pixels from the panel's side in any other). Labels then size
// themselves to their text.
Place PlaceAtCreation(Control control, std::int32_t language);
// "EditSSID": the name a test or an inspector finds the control by.
const char* ControlName(Control control);
// The caption of a control that shows the same in every language ("SSID:", "STA", "AP"), UTF-8;
// empty for every other: the labels and buttons take theirs from the interface texts (see
// CaptionAtCreation), and the panels, the pictures and the edits have none.
const char* DesignedCaption(Control control);
// Whether the control stands on the settings panel (else on the window or the presence strip).
bool OnSettingsPanel(Control control);
// Right-aligned labels keep their right edge when their text changes.
bool RightAligned(Control control);

}  // namespace pwc
