#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QStyleHints>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <memory>
#include <ostream>

#include "app/main_window.h"

// Qt types print in test failures through these, found beside the types.
inline void PrintTo(const QRect& r, std::ostream* out) {
  *out << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}
inline void PrintTo(const QPoint& p, std::ostream* out) {
  *out << p.x() << "," << p.y();
}
inline void PrintTo(const QSize& s, std::ostream* out) {
  *out << s.width() << "x" << s.height();
}
inline void PrintTo(const QString& s, std::ostream* out) {
  *out << '"' << s.toStdString() << '"';
}

namespace pwc {

// A new window as at program start.
class FormTest : public testing::Test {
 protected:
  void SetUp() override { form = std::make_unique<MainWindow>(); }

  // Shows the window with the panel enabled, as after a tick that found a printer. The timer is
  // stopped so that no probe disables the panel in the middle of a test.
  void ShowUsable() {
    form->TimerCheckPrinter->stop();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->SetPanelEnabled(form->PanelConfig, true);
  }

  static void Click(QAbstractButton* button) {
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->objectName().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
  }

  static void Type(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
  }

  // A click on Read Config or Save Config right after its workflow ended would be taken for the
  // second click of a double click: waits until the next one is the user's next click.
  static void WaitPastDoubleClickInterval() {
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
  }

  static bool Shown(const QWidget* widget) { return !widget->isHidden(); }
  bool Enabled(const QWidget* widget) const { return widget->isEnabledTo(form->PanelConfig); }

  std::unique_ptr<MainWindow> form;
};

// What a modal message box showed before a timer closed it with its OK button.
struct SeenBox {
  bool seen = false;
  QString text;
  QString caption;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
};

// From now on, closes the next modal message box as soon as it runs and records it.
inline std::shared_ptr<SeenBox> CloseNextMessageBox() {
  auto seen = std::make_shared<SeenBox>();
  auto* poll = new QTimer;
  // A box closed before its own event loop runs would leave that loop waiting for ever.
  const int loopLevel = QThread::currentThread()->loopLevel();
  QObject::connect(poll, &QTimer::timeout, [seen, poll, loopLevel] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || QThread::currentThread()->loopLevel() <= loopLevel) return;
    *seen = {true, box->text(), box->windowTitle(), box->icon(), box->standardButtons()};
    poll->stop();
    poll->deleteLater();
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
      ok->click();
    } else {
      box->reject();
    }
  });
  poll->start(10);
  return seen;
}

}  // namespace pwc
