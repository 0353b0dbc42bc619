#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QAbstractButton;
class QWidget;

namespace pwc {

inline constexpr QRgb kBlackText = 0xFF000000;
inline constexpr QRgb kGreyText = 0xFF808080;
inline constexpr QRgb kSilver = 0xFFC0C0C0;

// Tahoma at a pixel height; the system's sans-serif where Tahoma is missing.
QFont TahomaFont(int pixelSize);

// The window's white with the dark text that goes with it, whatever the desktop theme: a theme's
// text colours are made for its own background (near-white ones for a dark theme). Only the
// theme's selection colours stay, a pair that reads on any background.
QPalette LightPalette(const QPalette& theme);

// Push buttons and the list draw their own face, which some styles (Adwaita-Dark) paint in the
// theme's colours whatever the palette says: their text then takes the theme's colour too.
void KeepThemeFace(QWidget* widget);

// Some dark styles (Adwaita-Dark) paint an unticked check box or an unselected radio button as a
// solid dark shape whatever the palette says, which on the window's white reads as switched on.
// Under a dark theme the indicator of button is drawn here, white with a dark mark when on; its
// size, text, spacing and focus stay the theme's. Under a light theme nothing changes.
void DrawIndicatorForTheWhite(QAbstractButton* button);

// The colour of a label's text or of a frame's line.
void SetForeground(QWidget* widget, QRgb color);

}  // namespace pwc
