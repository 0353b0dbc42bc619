#pragma once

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
// What the user may type into the SSID and password fields, as the printer keeps them.
inline constexpr int kTypedTextLimit = 30;
inline constexpr int kListItemHeight = 18;
inline constexpr int kFontHeight = 15;           // Tahoma, the window's font
inline constexpr int kIndicatorFontHeight = 16;  // the two presence captions

// Where a control stands in its parent's client area as designed, before the window moves the
// grey pair onto the bright one and the converter label to its left edge; labels then size
// themselves to their text. The window fills the client area.
Place DesignedPlace(Control control);
// "EditSSID": the name a test or an inspector finds the control by.
const char* ControlName(Control control);
// Whether the control stands on the settings panel (else on the window or the presence strip).
bool OnSettingsPanel(Control control);
// Right-aligned labels keep their right edge when their text changes.
bool RightAligned(Control control);

// The converter label's left edge: where the gateway label was designed to start in Chinese,
// 6 pixels from the panel's side in any other language.
int ConverterLabelLeft(std::int32_t language);

}  // namespace pwc
