#include "app/field_behaviour.h"

#include <QAbstractItemDelegate>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <algorithm>

namespace pwc {
namespace {

// (QLineEdit's maxLength would cut a longer text as the program sets it.)
class TypingLimit : public QObject {
 public:
  TypingLimit(QLineEdit* edit, qsizetype limit)
      : QObject(edit), edit_(edit), limit_(limit), before_(edit->text()) {
    connect(edit, &QLineEdit::textChanged, this, [this] { before_ = edit_->text(); });
    connect(edit, &QLineEdit::textEdited, this, [this] { CutGrowthPastLimit(); });
  }

 private:
  void CutGrowthPastLimit() {
    const QString after = edit_->text();
    const qsizetype grown = after.size() - before_.size();
    if (grown <= 0 || after.size() <= limit_) return;
    // An insertion ends at the cursor; what follows it is the old text's end.
    const qsizetype end = edit_->cursorPosition();
    const qsizetype kept = after.size() - end;
    qsizetype start = 0;
    const qsizetype prefixLimit = std::min(end, before_.size() - kept);
    while (start < prefixLimit && after[start] == before_[start]) ++start;
    const bool insertion = kept <= before_.size() &&
                           QStringView(after).right(kept) == QStringView(before_).right(kept);
    qsizetype fits = limit_ - (start + kept);  // fewer than were inserted
    if (insertion && fits > 0 && after[start + fits - 1].isHighSurrogate()) --fits;  // no halves
    if (!insertion || fits <= 0) {
      // Nothing of it fits: the edit does not happen.
      const int cursor = edit_->cursorPosition() - static_cast<int>(grown);
      edit_->setText(before_);
      edit_->setCursorPosition(cursor);
      return;
    }
    edit_->setText(after.left(start + fits) + after.right(kept));
    edit_->setCursorPosition(static_cast<int>(start + fits));
  }

  QLineEdit* edit_;
  qsizetype limit_;
  QString before_;  // the text before the edit under way
};

// Rows of a fixed height in the open list; the style's own delegate still draws them. Heights are
// in device-independent pixels, so they grow with the screen's scale.
class FixedHeightRows : public QAbstractItemDelegate {
 public:
  FixedHeightRows(QAbstractItemDelegate* drawer, int height, QObject* owner)
      : QAbstractItemDelegate(owner), drawer_(drawer), height_(height) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    drawer_->paint(painter, option, index);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {drawer_->sizeHint(option, index).width(), height_};
  }
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
    return drawer_->editorEvent(event, model, option, index);
  }

 private:
  QAbstractItemDelegate* drawer_;  // kept alive by the list's view
  int height_;
};

// Qt clicks a focused push button on Enter by itself only inside dialogs.
class EnterClicks : public QObject {
 public:
  explicit EnterClicks(QAbstractButton* button) : QObject(button), button_(button) {
    button->installEventFilter(this);
  }

 private:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != button_ || event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
      return false;
    }
    if (!key->isAutoRepeat()) button_->click();
    return true;
  }

  QAbstractButton* button_;
};

class StarPasswordStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return '*';
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

}  // namespace

void LimitTyping(QLineEdit* edit, qsizetype limit) {
  new TypingLimit(edit, limit);
}

void ClickOnEnter(QAbstractButton* button) {
  new EnterClicks(button);
}

void MaskWithStars(QLineEdit* edit) {
  auto* style = new StarPasswordStyle(edit->style()->name());
  style->setParent(edit);
  edit->setStyle(style);
}

void FixedRowsComboBox::showPopup() {
  if (!rowsFixed_) {
    setItemDelegate(new FixedHeightRows(itemDelegate(), rowHeight_, this));
    rowsFixed_ = true;
  }
  QComboBox::showPopup();
}

void SetCaption(QLabel* label, const QString& text) {
  const int right = label->x() + label->width();
  label->setText(text);
  const int width = label->sizeHint().width();
  const int left = (label->alignment() & Qt::AlignRight) ? right - width : label->x();
  label->setGeometry(left, label->y(), width, label->height());
}

void SetCaption(QAbstractButton* button, const QString& text) {
  button->setText(text);
  // A push button centres its text, and the style asks at least 80 px for any.
  if (qobject_cast<QPushButton*>(button) == nullptr) GrowToFit(button);
}

void GrowToFit(QWidget* widget) {
  const int needed = widget->sizeHint().width();
  if (needed > widget->width()) widget->resize(needed, widget->height());
}

}  // namespace pwc
