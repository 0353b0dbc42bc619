/*
 * Gives widgets a light look and a fixed font under whatever theme the desktop has. One function
 * derives a light palette from the theme's, and another puts the theme's face colours back on a
 * single widget. Check boxes and radio buttons get a proxy style that paints their indicators
 * itself, but only when the application's palette or the style's own is dark. Nothing is
 * remembered between calls: results are returned or set on the widget passed in.
 */
#include "app/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QStyleOption>
#include <QWidget>
#include <algorithm>

namespace pwc {
namespace {

constexpr QRgb kButtonFace = 0xFFF0F0F0;
// 5.7:1 on the white: greyed, yet readable while no printer is attached.
constexpr QRgb kDisabledText = 0xFF666666;

// Edges at 4.5:1 on the white when enabled; greyed, yet visible, when not.
constexpr QRgb kEdge = 0xFF767676;
constexpr QRgb kDisabledEdge = 0xFFA0A0A0;
constexpr QRgb kPressedFill = 0xFFE0E0E0;

// The theme's style, but for check box and radio button indicators, which it draws as a plain box
// or circle in the button's own palette: white, with a dark mark when on.
class WhiteIndicatorStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton) {
      QProxyStyle::drawPrimitive(element, option, painter, widget);
      return;
    }
    const bool enabled = (option->state & State_Enabled) != 0;
    // A theme's indicator may be taller than the designed 17 px of the button.
    const QRect area = widget != nullptr ? option->rect.intersected(widget->rect()) : option->rect;
    // One pixel less than the shorter side leaves room for the outline, whose 1 px pen straddles
    // the edge. In a 17 by 17 area at the origin side is 16 and the box runs from 0.5 to 16.5, so
    // the line fills whole pixels.
    const qreal side = std::min(area.width(), area.height()) - 1;
    QRectF box(0, 0, side, side);
    box.moveCenter(QRectF(area).center());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(QColor::fromRgb(enabled ? kEdge : kDisabledEdge), 1));
    painter->setBrush((option->state & State_Sunken) != 0 ? QBrush(QColor::fromRgb(kPressedFill))
                                                          : option->palette.base());
    const QColor mark =
        option->palette.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Text);
    if (element == PE_IndicatorRadioButton) {
      painter->drawEllipse(box);
      if ((option->state & State_On) != 0) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(mark);
        // The dot is inset by 28% on each side, leaving 44% of the width: about 7 px when side is
        // 16.
        painter->drawEllipse(box.adjusted(side * 0.28, side * 0.28, -side * 0.28, -side * 0.28));
      }
    } else {
      painter->drawRoundedRect(box, 2, 2);
      // The tick and the dash share this pen. It grows with the box, about 2.3 px for a side of
      // 16, and stops shrinking at 1.5 px.
      painter->setPen(
          QPen(mark, std::max<qreal>(1.5, side / 7), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      if ((option->state & State_On) != 0) {
        QPainterPath tick;
        tick.moveTo(box.left() + side * 0.22, box.top() + side * 0.52);
        tick.lineTo(box.left() + side * 0.42, box.top() + side * 0.72);
        tick.lineTo(box.left() + side * 0.78, box.top() + side * 0.30);
        // The tick is an open path; with the box's brush still set, the area between its strokes
        // would be filled too.
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(tick);
      } else if ((option->state & State_NoChange) != 0) {
        painter->drawLine(QPointF(box.left() + side * 0.25, box.center().y()),
                          QPointF(box.right() - side * 0.25, box.center().y()));
      }
    }
    painter->restore();
  }
};

// Lightness runs from 0 to 255, so 128 splits the range in the middle.
bool Dark(const QPalette& palette) {
  return palette.color(QPalette::Window).lightness() < 128;
}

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
  // This has to follow the loop above, which also writes these three roles in the Disabled group
  // and would overwrite the grey.
  for (const QPalette::ColorRole role :
       {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    palette.setColor(QPalette::Disabled, role, QColor::fromRgb(kDisabledText));
  }
  return palette;
}

void KeepThemeFace(QWidget* widget) {
  // The colours come from the application's palette for this kind of widget, since the widget's
  // own may already be the light one. Roles outside the list, such as Base and Text, keep the
  // widget's values.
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

void DrawIndicatorForTheWhite(QAbstractButton* button) {
  QStyle* theme = button->style();
  if (!Dark(QApplication::palette()) && !Dark(theme->standardPalette())) return;
  // The proxy gets the style's name and so makes its own base instance; given the pointer, it
  // would take ownership of a style that other widgets use. setStyle does not take ownership, so
  // the button is made the parent and deletes the proxy with itself.
  auto* style = new WhiteIndicatorStyle(theme->name());
  style->setParent(button);
  button->setStyle(style);
}

}  // namespace pwc
