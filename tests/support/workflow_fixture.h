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

namespace pwc {

using Bytes = std::vector<std::uint8_t>;
using printer_sim::Fault;
using printer_sim::FaultKind;
using printer_sim::PrinterSettings;

inline Fault MakeFault(FaultKind kind, std::string key, Bytes answer = {}) {
  return Fault{kind, std::move(key), {}, std::move(answer), false};
}

// Request frames as the printer expects them, written out field by field.
inline void PutU16(Bytes& frame, std::size_t value) {
  frame.push_back(static_cast<std::uint8_t>(value & 0xFF));
  frame.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline Bytes GetFrame(ValueType type, std::string_view key) {
  Bytes frame{0x1F, 0x52};
  PutU16(frame, key.size() + 3);
  frame.push_back(0x20);
  frame.push_back(static_cast<std::uint8_t>(type));
  frame.insert(frame.end(), key.begin(), key.end());
  frame.push_back(0);
  return frame;
}

inline Bytes SetFrame(ValueType type, std::string_view key, const Bytes& value) {
  Bytes frame{0x1F, 0x52};
  PutU16(frame, key.size() + 1 + value.size() + 6);
  frame.push_back(0x30);
  frame.push_back(static_cast<std::uint8_t>(type));
  PutU16(frame, key.size() + 1);
  PutU16(frame, value.size());
  frame.insert(frame.end(), key.begin(), key.end());
  frame.push_back(0);
  frame.insert(frame.end(), value.begin(), value.end());
  return frame;
}

inline Bytes IntValue(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
          static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
}

inline Bytes TextValue(std::string_view text) {
  Bytes value(text.begin(), text.end());
  value.push_back(0);
  return value;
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
  return Hex({GetFrame(ValueType::Int, kKeyMode), GetFrame(ValueType::Text, kKeySsid),
              GetFrame(ValueType::Int, kKeyEncrypt), GetFrame(ValueType::Text, kKeyPassword),
              GetFrame(ValueType::Bytes, kKeyIpAddress), GetFrame(ValueType::Bytes, kKeyNetmask),
              GetFrame(ValueType::Bytes, kKeyGateway)});
}

// The seven sets and the two commands of a save of these values.
inline Frames SaveFrames(const PrinterSettings& values) {
  return Hex({SetFrame(ValueType::Int, kKeyMode, IntValue(values.mode)),
              SetFrame(ValueType::Text, kKeySsid, TextValue(values.ssid)),
              SetFrame(ValueType::Int, kKeyEncrypt, IntValue(values.encryption)),
              SetFrame(ValueType::Text, kKeyPassword, TextValue(values.password)),
              SetFrame(ValueType::Bytes, kKeyIpAddress, values.ipAddress),
              SetFrame(ValueType::Bytes, kKeyNetmask, values.netmask),
              SetFrame(ValueType::Bytes, kKeyGateway, values.gateway),
              SetFrame(ValueType::CommitCommand, kCommandCommit, {}),
              SetFrame(ValueType::ResetCommand, kCommandReset, {})});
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
