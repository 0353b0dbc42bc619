#include "app/theme.h"

#include <QApplication>
#include <QWidget>

namespace pwc {
namespace {

constexpr QRgb kButtonFace = 0xFFF0F0F0;
// 5.7:1 on the white: greyed, yet readable while no printer is attached.
constexpr QRgb kDisabledText = 0xFF666666;

}  // namespace

QFont TahomaFont(int pixelSize) {
  QFont font(QStringLiteral("Tahoma"));
  font.setStyleHint(QFont::SansSerif);  // the fallback where Tahoma is missing
  font.setPixelSize(pixelSize);
  return font;
}

QPalette LightPalette(const QPalette& theme) {
  const QPalette light(QColor::fromRgb(kButtonFace), QColor(Qt::white));
  QPalette palette = theme;
  for (const QPalette::ColorGroup group :
       {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    for (const QPalette::ColorRole role :
         {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::AlternateBase,
          QPalette::Text, QPalette::PlaceholderText, QPalette::Button, QPalette::ButtonText,
          QPalette::BrightText, QPalette::Light, QPalette::Midlight, QPalette::Mid, QPalette::Dark,
          QPalette::Shadow, QPalette::Link, QPalette::LinkVisited}) {
      palette.setColor(group, role, light.color(group, role));
    }
  }
  for (const QPalette::ColorRole role :
       {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    palette.setColor(QPalette::Disabled, role, QColor::fromRgb(kDisabledText));
  }
  return palette;
}

void KeepThemeFace(QWidget* widget) {
  const QPalette theme = QApplication::palette(widget);
  QPalette palette = widget->palette();
  for (const QPalette::ColorGroup group :
       {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    for (const QPalette::ColorRole role :
         {QPalette::Button, QPalette::ButtonText, QPalette::Light, QPalette::Midlight,
          QPalette::Mid, QPalette::Dark, QPalette::Shadow}) {
      palette.setColor(group, role, theme.color(group, role));
    }
  }
  widget->setPalette(palette);
}

void SetForeground(QWidget* widget, QRgb color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, QColor::fromRgb(color));
  widget->setPalette(palette);
}

}  // namespace pwc
