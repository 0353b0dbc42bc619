/*
 * Plugs and unplugs a simulated USB printer and checks what the presence strip and the settings
 * panel make of it. Most tests stop the window's timer and call its handler themselves, so the
 * state after a given number of ticks is exact; one test lets the timer run to check the real
 * pace. The printer outlives the single test, so each must begin and end with it unplugged.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPushButton>

#include "form_fixture.h"
#include "simulated_printer.h"
#include "simulator_test.h"

// Made before any window's printer connection, so that its libusb context starts inside the
// testbed and hears the hot-plug events of the printer below.
__attribute__((init_priority(101))) printer_sim::Simulator PresenceSimulator;

namespace pwc {
namespace {

printer_sim::Printer& ThePrinter() {
  // Added once, on the first call, and then shared by the tests, which only change whether it is
  // plugged in.
  static printer_sim::Printer& printer = PresenceSimulator.AddPrinter(0x5740, {}, false);
  return printer;
}

// The window with the presence ticks given by the test.
class PresenceTest : public FormTest {
 protected:
  void SetUp() override {
    // Checked before the window exists: a printer left over from another test would change what
    // the first tick finds.
    ASSERT_FALSE(ThePrinter().attached());
    FormTest::SetUp();
    // A tick from the real timer between two calls of Tick() would shift the blink by one and
    // upset the expected phase.
    form->TimerCheckPrinter->stop();
  }
  void TearDown() override {
    // Also reached when a test stops half-way, so its failure does not carry over to the next one.
    if (ThePrinter().attached()) Unplug();
  }

  void Plug() {
    ThePrinter().Plug();
    // The connection may learn of the change a little later than the simulator makes it. Waiting
    // for Probe() to agree makes the next Tick() see the new state.
    ASSERT_TRUE(WaitFor([this] { return form->PrinterConnection().Probe(); }));
  }
  void Unplug() {
    ThePrinter().Unplug();
    ASSERT_TRUE(WaitFor([this] { return !form->PrinterConnection().Probe(); }));
  }
  void Tick() { form->TimerCheckPrinterTimer(); }

  bool BrightShown() const { return Shown(form->ImagePrinter) && Shown(form->LabelPrinterInfo); }
  bool BrightHidden() const {
    // Not the opposite of BrightShown(): with only one of the two widgets visible both return
    // false, so a half-switched pair fails either check.
    return form->ImagePrinter->isHidden() && form->LabelPrinterInfo->isHidden();
  }
  bool GreyShown() const {
    return Shown(form->ImagePrinterDark) && Shown(form->LabelPrinterInfoDark);
  }
  bool GreyHidden() const {
    return form->ImagePrinterDark->isHidden() && form->LabelPrinterInfoDark->isHidden();
  }
  std::vector<std::string> EnabledChildren() const {
    std::vector<std::string> names;
    for (const QWidget* child :
         form->PanelConfig->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (Enabled(child)) names.push_back(child->objectName().toStdString());
    }
    return names;
  }
  // Keeps a picture of the window in the test output folder and also returns it, so that a test
  // can look at its pixels.
  QImage Render(const QString& name) {
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QImage image = form->grab().toImage();
    const QString folder = QStringLiteral(PWC_TEST_OUTPUT_DIR);
    EXPECT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(image.save(folder + "/" + name));
    return image;
  }
};

TEST_F(PresenceTest, WithoutPrinterTheGreyPairBlinksFromTheSecondTick) {
  for (int tick = 1; tick <= 6; ++tick) {
    Tick();
    SCOPED_TRACE(tick);
    // Odd ticks show the pair and even ones hide it: tick 1 leaves the blink value at 1, tick 2 at
    // 0, tick 3 at 1 again.
    const bool shown = tick % 2 == 1;
    EXPECT_EQ(form->IndicatorBlink(), shown ? 1 : 0);
    EXPECT_TRUE(shown ? GreyShown() : GreyHidden());
    EXPECT_TRUE(BrightHidden());
    // Asks for the panel's state relative to the form, so a disabled form could not be mistaken
    // for a disabled panel.
    EXPECT_FALSE(form->PanelConfig->isEnabledTo(form.get()));
    EXPECT_TRUE(EnabledChildren().empty());
  }
}

TEST_F(PresenceTest, RealTimerHidesTheGreyPairAtAboutOneSecond) {
  QElapsedTimer clock;
  clock.start();
  form->TimerCheckPrinter->start();
  ASSERT_TRUE(QTest::qWaitFor([this] { return GreyHidden(); }, 3000));
  EXPECT_GE(clock.elapsed(), 900);  // the first tick, at 500 ms, keeps it shown
  ASSERT_TRUE(QTest::qWaitFor([this] { return GreyShown(); }, 3000));
  // Ticks come every 500 ms: the second hides the pair at about 1000 ms and the third shows it at
  // about 1500 ms. The lower bounds leave 100 ms for an early timer, the 3000 ms waits leave room
  // for a slow machine.
  EXPECT_GE(clock.elapsed(), 1400);
  EXPECT_TRUE(BrightHidden());
}

TEST_F(PresenceTest, AttachEnablesEveryChildAndRunsTheRulesOnce) {
  {
    // Behind the rules' back, so that only a pass switches the mask off.
    QSignalBlocker quiet(form->CheckBoxPasswordVisible);
    form->CheckBoxPasswordVisible->setChecked(true);
  }
  Tick();
  Tick();
  ASSERT_TRUE(GreyHidden());
  // The box is ticked but the mask is still on, which proves that no pass has run yet. The change
  // to Normal after the attach must then come from that tick.
  ASSERT_EQ(form->EditPassword->echoMode(), QLineEdit::Password);

  Plug();
  Tick();
  EXPECT_TRUE(BrightShown());
  EXPECT_TRUE(GreyHidden());
  EXPECT_EQ(form->IndicatorBlink(), 0);
  EXPECT_TRUE(form->PanelConfig->isEnabledTo(form.get()));
  EXPECT_EQ(EnabledChildren().size(), 23u);
  EXPECT_EQ(form->EditPassword->echoMode(), QLineEdit::Normal);

  // Further ticks leave the panel alone: no child is touched, no pass runs.
  form->ButtonConvert->setEnabled(false);
  {
    QSignalBlocker quiet(form->CheckBoxPasswordVisible);
    form->CheckBoxPasswordVisible->setChecked(false);
  }
  Tick();
  Tick();
  EXPECT_TRUE(BrightShown());
  EXPECT_FALSE(Enabled(form->ButtonConvert));
  EXPECT_EQ(form->EditPassword->echoMode(), QLineEdit::Normal);

  // The coloured printer and the dark caption stand where the grey pair stood.
  const QImage image = Render("window-printer-found.png");
  bool coloured = false;
  // Scans the 32 × 32 pixels of the picture at (16, 16). Saturation runs from 0 to 255, and one
  // pixel above 128 is enough to tell the coloured printer from the grey one.
  for (int y = 16; y < 48; ++y) {
    for (int x = 16; x < 48; ++x)
      coloured = coloured || image.pixelColor(x, y).hsvSaturation() > 128;
  }
  EXPECT_TRUE(coloured);
  EXPECT_EQ(form->LabelPrinterInfo->pos(), QPoint(68, 24));
}

TEST_F(PresenceTest, RemovalShowsTheGreyPairAndDisablesThePanelAtOnce) {
  Plug();
  Tick();
  ASSERT_TRUE(BrightShown());

  Unplug();
  Tick();
  EXPECT_TRUE(BrightHidden());
  EXPECT_TRUE(GreyShown());
  // The blink starts again with its shown half, as on the first tick of a window without a
  // printer, so the next tick hides the pair.
  EXPECT_EQ(form->IndicatorBlink(), 1);
  EXPECT_FALSE(form->PanelConfig->isEnabledTo(form.get()));
  EXPECT_TRUE(EnabledChildren().empty());
  for (const QWidget* widget :
       {static_cast<QWidget*>(form->ButtonReadConfig),
        static_cast<QWidget*>(form->ButtonSaveConfig), static_cast<QWidget*>(form->EditHexPassword),
        static_cast<QWidget*>(form->ButtonConvert)}) {
    // Checked by name as well, so that a failure tells which control stayed usable.
    EXPECT_FALSE(Enabled(widget)) << widget->objectName().toStdString();
  }

  Tick();
  EXPECT_TRUE(GreyHidden());
}

}  // namespace
}  // namespace pwc
