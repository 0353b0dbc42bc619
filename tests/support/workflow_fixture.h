#pragma once

// The window against a simulated printer: what the printer received, what a message box showed,
// and what the settings panel shows.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_protocol.h"
#include "form_fixture.h"
#include "link_fixture.h"
#include "request_frames.h"

namespace pwc {

using Bytes = std::vector<std::uint8_t>;
using printer_sim::Fault;
using printer_sim::FaultKind;
using printer_sim::PrinterSettings;

inline Fault MakeFault(FaultKind kind, std::string key, Bytes answer = {}) {
  return Fault{kind, std::move(key), {}, std::move(answer), false};
}

// Frames as hex text, so that a mismatch reads like a wire log.
using Frames = std::vector<std::string>;

inline Frames Hex(const std::vector<Bytes>& frames) {
  Frames text;
  for (const Bytes& frame : frames) {
    std::string line;
    for (const std::uint8_t byte : frame) {
      static constexpr char kDigits[] = "0123456789ABCDEF";
      if (!line.empty()) line += ' ';
      line += kDigits[byte >> 4];
      line += kDigits[byte & 0x0F];
    }
    text.push_back(std::move(line));
  }
  return text;
}

// The seven gets of a read, in their order.
inline Frames ReadFrames() {
  return Hex(request_frames::ReadRequests());
}

// The seven sets and the two commands of a save of these values.
inline Frames SaveFrames(const PrinterSettings& values) {
  using namespace request_frames;
  return Hex({SetInt("WIFI_CONFIG_MODE", values.mode), SetText("WIFI_CONFIG_SSID", values.ssid),
              SetInt("WIFI_CONFIG_ENCRYPT", values.encryption),
              SetText("WIFI_CONFIG_PASSWORD", values.password),
              Set(kByteArray, "WIFI_CONFIG_IPADDRESS", values.ipAddress),
              Set(kByteArray, "WIFI_CONFIG_NETMASK", values.netmask),
              Set(kByteArray, "WIFI_CONFIG_GATEWAY", values.gateway),
              Set(kCommit, "reg_value_save"), Set(kReset, "power_reset")});
}

inline Frames FirstFrames(Frames frames, std::size_t count) {
  frames.resize(count);
  return frames;
}

// Printer bytes as the window shows them: one Latin-1 character each.
inline QString Latin1(std::string_view bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

inline QString AddressText(const Bytes& address) {
  return QStringLiteral("%1.%2.%3.%4")
      .arg(address[0])
      .arg(address[1])
      .arg(address[2])
      .arg(address[3]);
}

// Closes every modal message box as soon as it opens, for as long as it lives, and records the
// first one together with what the window held while it was shown.
class BoxWatch {
  static const MainWindow& TheWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (const auto* window = qobject_cast<const MainWindow*>(widget)) return *window;
    }
    throw std::logic_error("a box opened without the main window");
  }

 public:
  BoxWatch() {
    QObject::connect(&poll_, &QTimer::timeout, [this] { CloseOpenBox(); });
    poll_.start(5);
  }

  int count = 0;
  QString text;
  QString caption;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  bool connectionClosed = false;  // the printer connection, while the box showed
  QString passwordWhileShown;

 private:
  void CloseOpenBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    if (count++ == 0) {
      const MainWindow& window = TheWindow();
      text = box->text();
      caption = box->windowTitle();
      icon = box->icon();
      buttons = box->standardButtons();
      connectionClosed = !window.PrinterConnection().IsOpen();
      passwordWhileShown = window.EditPassword->text();
    }
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
      ok->click();
    } else {
      box->reject();
    }
  }

  QTimer poll_;
};

// One error box of a workflow: its text under the caption "Error" with the Critical icon and OK,
// shown after the connection was closed.
inline void ExpectErrorBox(const BoxWatch& box, const char* text) {
  EXPECT_EQ(box.count, 1);
  EXPECT_EQ(box.text, QString::fromLatin1(text));
  EXPECT_EQ(box.caption, QStringLiteral("Error"));
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  EXPECT_EQ(box.buttons, QMessageBox::Ok);
  EXPECT_TRUE(box.connectionClosed);
}

// The values the settings panel shows, and the rule-driven states beside them.
struct PanelValues {
  bool accessPoint = false;
  bool apVisibleTicked = false;
  QString ssid;
  int encryption = 0;
  QString password;
  bool dynamic = false;
  QString ipAddress;
  QString netmask;
  QString gateway;
  bool operator==(const PanelValues&) const = default;
};

inline PanelValues ValuesOf(const MainWindow& form) {
  return {form.RadioButtonAP->isChecked(), form.CheckBoxAPVisible->isChecked(),
          form.EditSSID->text(),           form.ComboBoxEncryption->currentIndex(),
          form.EditPassword->text(),       form.CheckBoxDynamic->isChecked(),
          form.EditIPAddress->text(),      form.EditNetmask->text(),
          form.EditGateway->text()};
}

inline void PrintTo(const PanelValues& v, std::ostream* out) {
  *out << (v.accessPoint ? "AP" : "STA") << (v.apVisibleTicked ? " ssid-visible" : "") << " ssid=\""
       << v.ssid.toStdString() << "\" encryption=" << v.encryption << " password=\""
       << v.password.toStdString() << "\"" << (v.dynamic ? " dynamic" : "")
       << " ip=" << v.ipAddress.toStdString() << " netmask=" << v.netmask.toStdString()
       << " gateway=" << v.gateway.toStdString();
}

// One testbed for the whole process, made before the window's printer connection.
extern printer_sim::Simulator WorkflowSimulator;

// A new window, shown and usable, with a new simulated printer attached; the printer is
// unplugged at the end, so every test meets a printer of its own.
class WorkflowTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    ASSERT_TRUE(WaitForProbe(form->PrinterConnection(), true));
    ASSERT_NO_FATAL_FAILURE(ShowUsable());
  }

  void TearDown() override {
    printer.Unplug();
    EXPECT_TRUE(WaitForProbe(form->PrinterConnection(), false));
  }

  // The request frames the printer received.
  Frames Sent() const { return Hex(printer.requests()); }

  bool PanelUsable() const {
    return form->PanelConfig->isEnabledTo(form.get()) && Enabled(form->ButtonReadConfig) &&
           Enabled(form->ButtonSaveConfig) && Enabled(form->EditSSID) &&
           Enabled(form->ButtonConvert);
  }

  printer_sim::Printer& printer = WorkflowSimulator.AddPrinter();
};

}  // namespace pwc
