/*
 * Checks the window as someone without a mouse or a screen meets it. The first tests send Enter to
 * buttons and fields and compare the clicks, the message boxes and the frames sent to the
 * simulated printer with what a click would cause. The later ones ask Qt's accessibility interface
 * for the names it reports, once per language.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QPushButton>
#include <QSignalSpy>
#include <set>
#include <string>
#include <vector>

#include "workflow_fixture.h"

namespace pwc {
namespace {

struct Press {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};

// Qt reports the two keys with different codes, and the keypad's with a modifier as well. Code
// that compares only with Key_Return, or insists on no modifier at all, would miss the second.
const std::vector<Press> kEnterKeys = {
    {"Return", Qt::Key_Return, Qt::NoModifier},
    {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
};

// Enter on a focused button does what a click does, once per press; other fields keep Enter
// to themselves.
struct ButtonCase {
  // A pointer to member, because the table does not depend on a particular window: the test
  // applies it to the fixture's form.
  QPushButton* MainWindow::*button;
  int boxes;  // what the click shows: a read shows nothing, a refused SSID its message
  bool readsPrinter;
};

TEST_F(WorkflowTest, EnterOnAFocusedButtonClicksIt) {
  const ButtonCase cases[] = {{&MainWindow::ButtonReadConfig, 0, true},
                              {&MainWindow::ButtonSaveConfig, 1, false},  // the SSID is empty
                              {&MainWindow::ButtonConvert, 1, false}};
  for (const ButtonCase& c : cases) {
    QPushButton* button = form.get()->*c.button;
    for (const Press& press : kEnterKeys) {
      SCOPED_TRACE(button->objectName().toStdString() + " " + press.name);
      // A workflow button ignores a click that comes within the double-click interval after its
      // last run. Without this wait the keypad press could start nothing, as it follows the Return
      // press on the same button.
      WaitPastDoubleClickInterval();
      // With an SSID left in the field, Save would write to the printer instead of showing its one
      // box.
      form->EditSSID->clear();  // a read fills it
      form->activateWindow();
      // A widget has the keyboard focus only while its window is the active one, so hasFocus()
      // below depends on this.
      ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
      button->setFocus();
      ASSERT_TRUE(button->hasFocus());
      QSignalSpy clicks(button, &QPushButton::clicked);
      // Clears the frames of earlier presses, so that Sent() holds this press's alone.
      printer.ClearWireLog();
      BoxWatch box;

      QTest::keyClick(button, press.key, press.modifiers);

      EXPECT_EQ(clicks.count(), 1);
      EXPECT_EQ(box.count, c.boxes);
      EXPECT_EQ(Sent(), c.readsPrinter ? ReadFrames() : Frames{});
    }
  }

  // Held down, the key clicks once.
  form->ButtonConvert->setFocus();
  QSignalSpy clicks(form->ButtonConvert, &QPushButton::clicked);
  BoxWatch box;
  QTest::keyPress(form->ButtonConvert, Qt::Key_Return);
  // The last argument marks the event as auto-repeat, which is what a held key sends between its
  // press and its release.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(form->ButtonConvert, &repeat);
  QTest::keyRelease(form->ButtonConvert, Qt::Key_Return);
  EXPECT_EQ(clicks.count(), 1);
  // With Ctrl it is not a plain Enter.
  QTest::keyClick(form->ButtonConvert, Qt::Key_Return, Qt::ControlModifier);
  // Still the click of the held key: the spy was not reset, so a click from Ctrl+Return would make
  // it 2.
  EXPECT_EQ(clicks.count(), 1);
}

TEST_F(WorkflowTest, EnterInTheHexFieldConverts) {
  // Lives through both rounds, which is why the total expected after the loop is 2, one for each
  // key.
  QSignalSpy converts(form->ButtonConvert, &QPushButton::clicked);
  for (const Press& press : kEnterKeys) {
    SCOPED_TRACE(press.name);
    form->EditPassword->setText(QStringLiteral("before"));
    form->EditHexPassword->setFocus();
    Type(form->EditHexPassword, QStringLiteral("41 42"));
    BoxWatch box;

    QTest::keyClick(form->EditHexPassword, press.key, press.modifiers);

    EXPECT_EQ(box.count, 1);
    // The password changes only after the box is closed, just as when the button is clicked.
    EXPECT_EQ(box.passwordWhileShown, "before");
    EXPECT_EQ(form->EditPassword->text(), "AB");
  }
  EXPECT_EQ(converts.count(), 2);

  // Enter anywhere else converts nothing.
  BoxWatch box;
  for (QLineEdit* edit : {form->EditSSID, form->EditPassword, form->EditIPAddress,
                          form->EditNetmask, form->EditGateway}) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
  }
  // Lets the event loop run, so that a conversion started with a delay would be counted as well.
  QTest::qWait(20);
  EXPECT_EQ(converts.count(), 2);
  EXPECT_EQ(box.count, 0);
}

// ---- What the window tells a screen reader, in each language

QString AccessibleName(QObject* object) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
  // An object without an interface reads as an empty name, so the checks below fail instead of
  // following a null pointer.
  return accessible == nullptr ? QString() : accessible->text(QAccessible::Name);
}

class SpokenNameTest : public FormTest, public testing::WithParamInterface<int> {
 protected:
  // Replaces the fixture's own set-up, since the language can only be given when the window is
  // constructed.
  void SetUp() override { form = std::make_unique<MainWindow>(GetParam()); }
};

TEST_P(SpokenNameTest, FieldsBoxesAndPicturesAreNamed) {
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->role(), QAccessible::Window);
  EXPECT_EQ(window->text(QAccessible::Name), form->windowTitle());

  // Each field is named after its label, and the label points at it.
  const std::vector<std::pair<QLabel*, QWidget*>> labelled = {
      {form->LabelSSID, form->EditSSID},
      {form->LabelEncryption, form->ComboBoxEncryption},
      {form->LabelPassword, form->EditPassword},
      {form->LabelIPAddress, form->EditIPAddress},
      {form->LabelNetmask, form->EditNetmask},
      {form->LabelGateway, form->EditGateway},
      {form->LabelPasswordConvert, form->EditHexPassword}};
  for (const auto& [label, field] : labelled) {
    SCOPED_TRACE(field->objectName().toStdString());
    // Checked for the list too, before the loop skips the rest for it.
    EXPECT_EQ(label->buddy(), field);
    if (qobject_cast<QLineEdit*>(field) == nullptr) continue;  // a list is named by its item
    // Blanks go first, or chop(1) would take a trailing blank and leave the colon in place.
    QString caption = label->text().trimmed();
    caption.chop(1);  // the colon
    EXPECT_EQ(AccessibleName(field), caption);
  }

  // Both "Visible" boxes keep their caption and say what they make visible.
  const QString passwordBox = AccessibleName(form->CheckBoxPasswordVisible);
  const QString accessPointBox = AccessibleName(form->CheckBoxAPVisible);
  EXPECT_NE(passwordBox, accessPointBox);
  // The visible captions are the same, so only the spoken name tells the two boxes apart. It must
  // still contain the caption, which is compared without regard to case.
  EXPECT_EQ(form->CheckBoxPasswordVisible->text(), form->CheckBoxAPVisible->text());
  for (const QString& name : {passwordBox, accessPointBox}) {
    EXPECT_TRUE(name.contains(form->CheckBoxAPVisible->text(), Qt::CaseInsensitive))
        << name.toStdString();
  }
  EXPECT_TRUE(passwordBox.contains(form->LabelPassword->text().chopped(1)))
      << passwordBox.toStdString();

  const QString found = AccessibleName(form->ImagePrinter);
  const QString missing = AccessibleName(form->ImagePrinterDark);
  EXPECT_FALSE(found.isEmpty());
  EXPECT_FALSE(missing.isEmpty());
  EXPECT_NE(found, missing);
}

INSTANTIATE_TEST_SUITE_P(Languages, SpokenNameTest, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& info) {
                           // Names the runs by language in the test report, where the parameter
                           // would otherwise appear as a bare index.
                           return info.param == 1 ? std::string("Chinese") : std::string("English");
                         });

}  // namespace
}  // namespace pwc
