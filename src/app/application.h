#pragma once

#include <QApplication>
#include <exception>

namespace pwc {

// Desktop entry id; the installed .desktop file carries the same name.
inline constexpr char kDesktopFileName[] = "io.github.printerwifi.PrinterWifiConfig";

// The application object. An exception thrown by an event handler is shown in an error box and
// the event loop goes on.
class Application : public QApplication {
 public:
  Application(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;
};

// Shows error in an error box under the application's name: the message of a std::exception,
// an empty text for anything else. Without an application object it goes to stderr.
void ShowException(std::exception_ptr error);

}  // namespace pwc
