#include "app/queued_input.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace pwc {
namespace {

class InputSink : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::Shortcut:
      case QEvent::ContextMenu:
      case QEvent::InputMethod:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TabletPress:
      case QEvent::TabletRelease:
        return true;
      default:
        return QObject::eventFilter(watched, event);
    }
  }
};

}  // namespace

void DropQueuedInput() {
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr) return;
  InputSink sink;
  application->installEventFilter(&sink);
  // A platform may turn what it read into Qt's input events in one pass and deliver them in the
  // next: passes go on while they find work, a few at most, so that a storm cannot hold us here.
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  for (int pass = 0;
       pass < 4 && dispatcher != nullptr && dispatcher->processEvents(QEventLoop::AllEvents);
       ++pass) {
  }
  application->removeEventFilter(&sink);
}

}  // namespace pwc
