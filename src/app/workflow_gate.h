#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <cstdint>
#include <deque>
#include <functional>

class QAbstractButton;

namespace pwc {

// Whether a button's click may start what it stands for. Read and Save hold the window's thread
// while they talk to the printer, and input that waited meanwhile must not start another one
// once they end, whatever way it came: a click delivered while a handler runs (the drop of
// queued input, a screen reader's action while a message box is open), a press made while one
// ran or before one started whose click comes after it (a screen reader's press clicks 100 ms
// later), and, where asked, a second click on the same button within the platform's double-click
// interval after its handler ended (unless a message box came in between, which the user had to
// answer).
class WorkflowGate : public QObject {
 public:
  enum class SecondClick { Dropped, Taken };

  explicit WorkflowGate(QObject* owner) : QObject(owner) {}

  // From now on a click on button runs handler when the rules above let it.
  void Guard(QAbstractButton* button, std::function<void()> handler, SecondClick secondClick);

 private:
  struct Guarded {
    std::function<void()> handler;
    SecondClick secondClick;
    std::uint64_t pressedAfter = 0;  // how many handlers had started at its last press
    bool pressedWhileRunning = false;
  };

  void Pressed(Guarded& guarded);
  void Clicked(Guarded& guarded);
  bool eventFilter(QObject* watched, QEvent* event) override;

  std::deque<Guarded> guarded_;  // stable addresses for the connections
  std::uint64_t started_ = 0;
  bool running_ = false;
  bool boxDuringRun_ = false;  // a modal box blocked the window while the handler ran
  const Guarded* lastEnded_ = nullptr;
  QElapsedTimer sinceLastEnded_;
};

}  // namespace pwc
