// The yardstick of the window bench: a plain Qt window with the main window's widgets, places
// and texts, built the obvious way, without the program's code.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

namespace {

// Builds a fixed-size Qt window from hard-coded rectangles and runs the event loop until it
// closes. Place creates each widget as a child of the parent it is given, so Qt's parent ownership
// frees them all when the stack-allocated window is destroyed. main fills two containers, a strip
// at the top and a panel below, whose children use coordinates relative to their container.
template <typename Widget>
Widget* Place(QWidget* parent, QRect geometry, const char* text = nullptr) {
  auto* widget = new Widget(parent);
  widget->setGeometry(geometry);
  // Decided at compile time for each widget type: QWidget, QFrame and QComboBox have no setText,
  // so for them this block is dropped and a text passed in would be ignored.
  if constexpr (requires { widget->setText(QString()); }) {
    if (text != nullptr) widget->setText(QString::fromUtf8(text));
  }
  return widget;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Printer Wifi Config Tool QTX-1.0"));
  window.setFixedSize(398, 426);
  QPalette white = window.palette();
  white.setColor(QPalette::Window, Qt::white);
  window.setPalette(white);
  window.setAutoFillBackground(true);

  auto* strip = Place<QWidget>(&window, {0, 0, 398, 61});
  Place<QLabel>(strip, {16, 16, 32, 32});
  // An explicit hide before the window is shown keeps this label hidden when window.show() reveals
  // the other children.
  Place<QLabel>(strip, {68, 24, 96, 19}, "Printer Found")->hide();
  Place<QLabel>(strip, {16, 16, 32, 32});
  Place<QLabel>(strip, {68, 24, 240, 19}, "Please Plug In Printer's USB Cable");
  Place<QFrame>(&window, {0, 61, 398, 12})->setFrameStyle(QFrame::Box | QFrame::Plain);

  // The heights stack without a gap: strip 61 + frame 12 = 73, the panel's top, and 73 + 353 =
  // 426, the window's height.
  auto* panel = Place<QWidget>(&window, {0, 73, 398, 353});
  Place<QLabel>(panel, {27, 18, 69, 18}, "WIFI Mode:");
  Place<QLabel>(panel, {59, 48, 37, 18}, "SSID:");
  Place<QLabel>(panel, {25, 85, 72, 18}, "Encryption:");
  Place<QLabel>(panel, {30, 120, 66, 18}, "Password:");
  Place<QLabel>(panel, {25, 155, 71, 18}, "IPAddress:");
  Place<QLabel>(panel, {33, 190, 63, 18}, "Netmask:");
  Place<QRadioButton>(panel, {112, 19, 64, 17}, "STA")->setChecked(true);
  Place<QRadioButton>(panel, {171, 19, 64, 17}, "AP");
  Place<QLineEdit>(panel, {112, 47, 161, 26});
  auto* encryption = Place<QComboBox>(panel, {112, 82, 145, 26});
  encryption->addItems({"AUTO", "WEP", "WPA_PSK", "WPA2_PSK", "WPA_WPA2_PSK", "WPA2_ENTERPRISE"});
  // The index counts from zero, so 5 selects WPA2_ENTERPRISE; the items must be added first, or
  // there is nothing to select.
  encryption->setCurrentIndex(5);
  Place<QLineEdit>(panel, {112, 117, 161, 26})->setEchoMode(QLineEdit::Password);
  Place<QLineEdit>(panel, {112, 152, 161, 26});
  Place<QLineEdit>(panel, {112, 187, 161, 26});
  Place<QLabel>(panel, {34, 225, 62, 18}, "Gateway:");
  Place<QLineEdit>(panel, {112, 222, 161, 26});
  Place<QPushButton>(panel, {25, 309, 110, 33}, "Read Config");
  Place<QPushButton>(panel, {264, 309, 110, 33}, "Save Config");
  Place<QCheckBox>(panel, {284, 121, 65, 17}, "Visible");
  Place<QCheckBox>(panel, {284, 156, 97, 17}, "Dynamic");
  Place<QCheckBox>(panel, {284, 51, 65, 17}, "Visible")->hide();
  Place<QLabel>(panel, {6, 264, 97, 18}, "Password For:");
  Place<QLineEdit>(panel, {112, 261, 169, 26});
  Place<QPushButton>(panel, {296, 264, 75, 25}, "Convert");
  // Disabling the panel disables all its children too, while the strip stays enabled.
  panel->setEnabled(false);

  window.show();
  return QApplication::exec();
}
