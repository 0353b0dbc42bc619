#include "app/application.h"

#include <sys/prctl.h>

#include <cstdio>
#include <utility>

#include "app/artwork.h"
#include "app/message_box.h"

namespace pwc {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  // Any read brings the printer's password into the fields and Qt's buffers, where it stays until
  // the program ends: no core dump of the window and no debugger of the same user may take it.
  prctl(PR_SET_DUMPABLE, 0);
  setDesktopFileName(QString::fromLatin1(kDesktopFileName));
  setWindowIcon(ApplicationIcon());
}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ShowException(std::current_exception());
    return false;
  }
}

void ShowException(std::exception_ptr error) {
  QString message;
  try {
    std::rethrow_exception(std::move(error));
  } catch (const std::exception& known) {
    message = QString::fromUtf8(known.what());
  } catch (...) {
  }
  if (QCoreApplication::instance() == nullptr) {
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    return;
  }
  ShowErrorBox(message, QGuiApplication::applicationDisplayName());
}

}  // namespace pwc
