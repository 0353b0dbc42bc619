// Input that reaches the window while a Read or Save holds its thread waits in the window
// system's queue until the handler returns: the second click of a double click, impatient clicks,
// Space pressed again on the button. Here it is queued the way the platform plugin queues input,
// before the click that starts the workflow is delivered, so it is still waiting when the
// workflow ends.
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

#include <QPushButton>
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

  // A click after the read is the user's next one.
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

}  // namespace
}  // namespace pwc
