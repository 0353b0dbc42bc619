// Input that reaches the window while a Read or Save holds its thread waits in the window
// system's queue until the handler returns: the second click of a double click, impatient clicks,
// Space pressed again on the button. Here it is queued the way the platform plugin queues input,
// before the click that starts the workflow is delivered, so it is still waiting when the
// workflow ends.
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPushButton>
#include <QStyleHints>
#include <QWindow>
#include <string>

#include "workflow_fixture.h"

namespace pwc {
namespace {

using Queued = QWindowSystemInterface::AsynchronousDelivery;

enum class Input { Clicks, SpaceKeys };

// Queues count clicks of the left button on button, or count presses of Space with the focus
// on it.
void QueueInput(QPushButton* button, Input input, int count) {
  QWindow* window = button->window()->windowHandle();
  ASSERT_NE(window, nullptr);
  const QPoint global = button->mapToGlobal(button->rect().center());
  const QPointF local = window->mapFromGlobal(global);
  if (input == Input::SpaceKeys) button->setFocus();
  for (int i = 0; i < count; ++i) {
    if (input == Input::Clicks) {
      QWindowSystemInterface::handleMouseEvent<Queued>(
          window, local, QPointF(global), Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
      QWindowSystemInterface::handleMouseEvent<Queued>(window, local, QPointF(global), Qt::NoButton,
                                                       Qt::LeftButton, QEvent::MouseButtonRelease);
    } else {
      for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QWindowSystemInterface::handleKeyEvent<Queued>(window, type, Qt::Key_Space, Qt::NoModifier,
                                                       QStringLiteral(" "));
      }
    }
  }
}

// Delivers whatever is still queued, and what it sets off.
void DeliverQueued() {
  for (int i = 0; i < 5; ++i) QTest::qWait(20);
}

Frames Times(const Frames& frames, int times) {
  Frames all;
  for (int i = 0; i < times; ++i) all.insert(all.end(), frames.begin(), frames.end());
  return all;
}

struct QueuedCase {
  const char* name;
  Input input;
  int count;
};

void PrintTo(const QueuedCase& c, std::ostream* out) {
  *out << c.name;
}

std::string CaseName(const testing::TestParamInfo<QueuedCase>& info) {
  return info.param.name;
}

const QueuedCase kDoubleClick{"DoubleClick", Input::Clicks, 1};
const QueuedCase kSixFastClicks{"SixFastClicks", Input::Clicks, 5};
// A Read disables the panel, which takes the focus from its button; a Save leaves it there.
const QueuedCase kSpacePressedAgain{"SpacePressedAgain", Input::SpaceKeys, 2};

class QueuedDuringRead : public WorkflowTest, public testing::WithParamInterface<QueuedCase> {};
class QueuedDuringSave : public WorkflowTest, public testing::WithParamInterface<QueuedCase> {};

TEST_P(QueuedDuringRead, IsDropped) {
  const QueuedCase& c = GetParam();
  BoxWatch box;
  ASSERT_NO_FATAL_FAILURE(QueueInput(form->ButtonReadConfig, c.input, c.count));
  Click(form->ButtonReadConfig);
  DeliverQueued();
  EXPECT_EQ(Sent(), ReadFrames());
  EXPECT_EQ(box.count, 0);

  // A click after the read and the double-click interval is the user's next one.
  WaitPastDoubleClickInterval();
  Click(form->ButtonReadConfig);
  EXPECT_EQ(Sent(), Times(ReadFrames(), 2));
}

TEST_P(QueuedDuringSave, IsDropped) {
  const QueuedCase& c = GetParam();
  Type(form->EditSSID, "Home");
  BoxWatch box;
  ASSERT_NO_FATAL_FAILURE(QueueInput(form->ButtonSaveConfig, c.input, c.count));
  Click(form->ButtonSaveConfig);
  DeliverQueued();
  // One save: seven values, commit, restart; no second one against the restarting printer.
  EXPECT_EQ(printer.requests().size(), 9u);
  EXPECT_EQ(printer.stored().ssid, "Home");
  EXPECT_EQ(box.count, 0) << box.text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, QueuedDuringRead, testing::Values(kDoubleClick, kSixFastClicks),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Cases, QueuedDuringSave,
                         testing::Values(kDoubleClick, kSixFastClicks, kSpacePressedAgain),
                         CaseName);

// The second click of a double click that comes after the workflow ended, through the same
// queue: a save takes some 40 ms, so a double click's second click usually finds it over.
struct SecondClickCase {
  const char* name;
  QPushButton* MainWindow::*button;
  int afterEndMs;  // when the second click comes, after the first one's workflow ended
  int intervalMs;  // the platform's double-click interval, 0 for the default (400 ms)
  bool taken;
};

void PrintTo(const SecondClickCase& c, std::ostream* out) {
  *out << c.name;
}

class SecondClickAfterTheEnd : public WorkflowTest,
                               public testing::WithParamInterface<SecondClickCase> {
 protected:
  void TearDown() override {
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(-1);  // the platform's again
    WorkflowTest::TearDown();
  }
};

TEST_P(SecondClickAfterTheEnd, IsDroppedWithinTheDoubleClickInterval) {
  const SecondClickCase& c = GetParam();
  QStyleHints* hints = QGuiApplication::styleHints();
  if (c.intervalMs != 0) hints->setMouseDoubleClickInterval(c.intervalMs);
  const int interval = hints->mouseDoubleClickInterval();
  QPushButton* button = form.get()->*c.button;
  const bool save = button == form->ButtonSaveConfig;
  Type(form->EditSSID, "Home");
  BoxWatch box;

  QElapsedTimer sinceEnd;
  qint64 secondAfter = -1;
  QTimer second;
  second.setSingleShot(true);
  second.setTimerType(Qt::PreciseTimer);
  QObject::connect(&second, &QTimer::timeout, [&] {
    secondAfter = sinceEnd.elapsed();
    QueueInput(button, Input::Clicks, 1);
  });
  // Connected after the window's own handler, so it runs once the workflow has ended.
  const QMetaObject::Connection ended = QObject::connect(button, &QPushButton::clicked, [&] {
    if (sinceEnd.isValid()) return;
    sinceEnd.start();
    second.start(c.afterEndMs);
  });
  ASSERT_NO_FATAL_FAILURE(QueueInput(button, Input::Clicks, 1));
  QTRY_VERIFY_WITH_TIMEOUT(secondAfter >= 0, 10000);
  DeliverQueued();
  QObject::disconnect(ended);
  // The window measures from a moment before ours; a late timer would make another case.
  if (c.taken ? secondAfter < interval : secondAfter + 20 >= interval) {
    GTEST_SKIP() << "the second click came " << secondAfter << " ms after the end, not "
                 << c.afterEndMs << " ms: the machine is too loaded for this case";
  }

  const std::size_t workflow = save ? 9 : 7;
  EXPECT_EQ(printer.requests().size(), c.taken ? 2 * workflow : workflow);
  EXPECT_EQ(box.count, 0) << box.text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SecondClickAfterTheEnd,
    testing::Values(SecondClickCase{"Save80ms", &MainWindow::ButtonSaveConfig, 80, 0, false},
                    SecondClickCase{"Save300ms", &MainWindow::ButtonSaveConfig, 300, 0, false},
                    SecondClickCase{"Read80ms", &MainWindow::ButtonReadConfig, 80, 0, false},
                    SecondClickCase{"Read300ms", &MainWindow::ButtonReadConfig, 300, 0, false},
                    // Past a shorter interval of the platform's, the click is the user's next one.
                    SecondClickCase{"Read300msPastAnInterval200ms", &MainWindow::ButtonReadConfig,
                                    300, 200, true}),
    [](const testing::TestParamInfo<SecondClickCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace pwc
