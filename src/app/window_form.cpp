/*
 * Turns calls on the abstract form into calls on Qt widgets. A Control is looked up in the window
 * anew on each call, while the password field, encryption list and panel are reached as the
 * window's members; no widget state is kept here. Text crosses as UTF-8, becoming QString on the
 * way in and std::string on the way out.
 */
#include "app/window_form.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "app/field_behaviour.h"
#include "app/main_window.h"
#include "app/message_box.h"
#include "app/queued_input.h"
#include "ui/ui_text.h"

namespace pwc {
namespace {

// The size is passed along because a string_view need not end in a NUL.
QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The control must really be a Widget: the cast gives null otherwise, Q_ASSERT checks that in
// debug builds only, and callers dereference the result at once.
template <typename Widget>
Widget* As(const MainWindow& window, Control control) {
  auto* widget = qobject_cast<Widget*>(window.Widget(control));
  Q_ASSERT(widget != nullptr);
  return widget;
}

}  // namespace

bool WindowForm::Checked(Control control) const {
  return As<QAbstractButton>(window_, control)->isChecked();
}

void WindowForm::SetChecked(Control control, bool checked) {
  As<QAbstractButton>(window_, control)->setChecked(checked);
}

void WindowForm::SetVisible(Control control, bool visible) {
  window_.Widget(control)->setVisible(visible);
}

void WindowForm::SetEnabled(Control control, bool enabled) {
  window_.Widget(control)->setEnabled(enabled);
}

std::string WindowForm::Text(Control control) const {
  QWidget* widget = window_.Widget(control);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text().toStdString();
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdString();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text().toStdString();
  // Reached by a control that is no edit, label or button; SetText falls back to the title in the
  // same way.
  return widget->windowTitle().toStdString();
}

void WindowForm::SetText(Control control, std::string_view text) {
  QWidget* widget = window_.Widget(control);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    edit->setText(FromUtf8(text));
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    SetCaption(label, FromUtf8(text));
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    SetCaption(button, FromUtf8(text));
  } else {
    widget->setWindowTitle(FromUtf8(text));
  }
}

void WindowForm::SetPasswordMasked(bool masked) {
  window_.EditPassword->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
}

std::int32_t WindowForm::Encryption() const {
  // -1 when the list has no current entry.
  return window_.ComboBoxEncryption->currentIndex();
}

void WindowForm::SetEncryption(std::int32_t index) {
  window_.ComboBoxEncryption->setCurrentIndex(index);
}

bool WindowForm::PanelEnabled() const {
  // Looks at the panel and its parents below the window, so a disabled window alone does not make
  // this false.
  return window_.PanelConfig->isEnabledTo(&window_);
}

std::size_t WindowForm::PanelChildCount() const {
  return static_cast<std::size_t>(window_.PanelConfig->children().size());
}

void WindowForm::SetPanelChildEnabled(std::size_t index, bool enabled) {
  // The index counts in the same list as PanelChildCount, which also holds children that are not
  // widgets, such as a layout; those are passed over. With 5 children, 0 to 4 are valid.
  QObject* child = window_.PanelConfig->children().at(static_cast<qsizetype>(index));
  if (auto* widget = qobject_cast<QWidget*>(child)) {
    widget->setEnabled(enabled);
  }
}

// One repaint of the panel paints every child in its new state, at once.
void WindowForm::SetPanelOwnEnabled(bool enabled) {
  // A child disabled by its own call stays disabled when the panel is enabled again.
  window_.PanelConfig->setEnabled(enabled);
  window_.PanelConfig->repaint();
}

void WindowForm::SelectAllAndFocus(Control control) {
  auto* edit = As<QLineEdit>(window_, control);
  edit->selectAll();
  edit->setFocus();
}

void WindowForm::ShowErrorBox(std::string_view text, std::string_view caption) {
  pwc::ShowErrorBox(FromUtf8(text), FromUtf8(caption));
}

void WindowForm::ShowPlainMessage(std::string_view text) {
  pwc::ShowPlainMessage(FromUtf8(text));
}

void WindowForm::ShowUnsentText(std::string_view /*why*/, std::string_view caption) {
  ShowErrorBox(kSaveErrorText, caption);
}

void WindowForm::LogFailure(std::string_view line) {
  // The precision bounds the read, as line may lack a closing NUL; passed as an argument, a '%' in
  // it is printed as it stands.
  QMessageLogger(__FILE__, __LINE__, Q_FUNC_INFO)
      .warning(printerLog_, "%.*s", static_cast<int>(line.size()), line.data());
}

void WindowForm::DropQueuedInput() {
  // Without pwc:: the name would find this member first and recurse without end.
  pwc::DropQueuedInput();
}

}  // namespace pwc
