#pragma once

#include <QComboBox>
#include <QString>

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace pwc {

// Limits what the user types or pastes into edit to limit characters, like a native edit's text
// limit: of a paste only the first characters that fit go in. A longer text put there by the
// program stays whole and may still be shortened.
void LimitTyping(QLineEdit* edit, qsizetype limit);

// Enter or Return on the focused button clicks it, as Space does; held down, it clicks once.
void ClickOnEnter(QAbstractButton* button);

// The password echo shows each character as "*", not as the style's bullet.
void MaskWithStars(QLineEdit* edit);

// A list whose open rows are rowHeight high. The rows are set when the list first opens: asking
// for the delegate earlier would build the popup with the window.
class FixedRowsComboBox : public QComboBox {
 public:
  FixedRowsComboBox(QWidget* parent, int rowHeight) : QComboBox(parent), rowHeight_(rowHeight) {}

  void showPopup() override;

 private:
  int rowHeight_;
  bool rowsFixed_ = false;
};

// Labels size themselves to their text; a right-aligned one keeps its right edge.
void SetCaption(QLabel* label, const QString& text);
// Check boxes and radio buttons grow to the right where the font needs more room for the text.
void SetCaption(QAbstractButton* button, const QString& text);
// A control grows to the right to show its whole text where the fallback font is wider.
void GrowToFit(QWidget* widget);

}  // namespace pwc
