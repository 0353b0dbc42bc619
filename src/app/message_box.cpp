/*
 * Both public functions share one helper, which blocks the caller in a nested event loop until the
 * box is closed.
 */
#include "app/message_box.h"

#include <QApplication>
#include <QMessageBox>

namespace pwc {
namespace {

void ShowModal(QMessageBox::Icon icon, const QString& text, const QString& caption) {
  // With no active window the parent is null.
  QMessageBox box(icon, caption, text, QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
}

}  // namespace

void ShowErrorBox(const QString& text, const QString& caption) {
  ShowModal(QMessageBox::Critical, text, caption);
}

void ShowPlainMessage(const QString& text) {
  ShowModal(QMessageBox::NoIcon, text, QGuiApplication::applicationDisplayName());
}

}  // namespace pwc
