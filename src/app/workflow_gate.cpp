/*
 * Decides for guarded buttons whether a click runs its handler. A press records the state of the
 * gate, and the click that follows is compared with it. The handler runs inside Clicked, so clicks
 * delivered meanwhile find running_ set.
 */
#include "app/workflow_gate.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>
#include <utility>

namespace pwc {

void WorkflowGate::Guard(QAbstractButton* button, std::function<void()> handler,
                         SecondClick secondClick) {
  Guarded& guarded = guarded_.emplace_back(Guarded{std::move(handler), secondClick});
  // Every click starts with a press: the mouse's, a key's, click() and a screen reader's.
  connect(button, &QAbstractButton::pressed, this, [this, &guarded] { Pressed(guarded); });
  connect(button, &QAbstractButton::clicked, this, [this, &guarded] { Clicked(guarded); });
  button->window()->installEventFilter(this);
}

bool WorkflowGate::eventFilter(QObject* watched, QEvent* event) {
  // Qt sends this event to a window that a modal dialog blocks; outside a run it is of no
  // interest.
  if (event->type() == QEvent::WindowBlocked && running_) boxDuringRun_ = true;
  return QObject::eventFilter(watched, event);
}

void WorkflowGate::Pressed(Guarded& guarded) {
  guarded.pressedAfter = started_;
  guarded.pressedWhileRunning = running_;
}

void WorkflowGate::Clicked(Guarded& guarded) {
  // If started_ was 4 at the press and another handler has since made it 5, the click is stale.
  if (running_ || guarded.pressedWhileRunning || guarded.pressedAfter != started_) return;
  if (guarded.secondClick == SecondClick::Dropped && lastEnded_ == &guarded &&
      sinceLastEnded_.isValid() &&
      sinceLastEnded_.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval()) {
    return;
  }
  ++started_;
  running_ = true;
  boxDuringRun_ = false;
  // Also when the handler throws: the application shows the error and the window goes on.
  struct EndOfRun {
    WorkflowGate& gate;
    const Guarded& guarded;
    ~EndOfRun() {
      gate.running_ = false;
      gate.lastEnded_ = gate.boxDuringRun_ ? nullptr : &guarded;
      // Timed from the end, so a long run does not use up the interval.
      gate.sinceLastEnded_.start();
    }
  } end{*this, guarded};
  guarded.handler();
}

}  // namespace pwc
