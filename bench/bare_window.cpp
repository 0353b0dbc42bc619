// The yardstick of the window bench: a bare Qt window of the main window's size.

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Bare window"));
  window.setFixedSize(398, 426);
  window.show();
  return QApplication::exec();
}
