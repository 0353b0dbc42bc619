#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "link/usb_prn.h"
#include "simulator_test.h"

namespace pwc {

// What one printer-wifi command gave back.
struct CliRun {
  int code = -1;
  std::string out;
  std::string err;
};

// "office.json" in dir, holding json.
inline QString WriteProfile(const QTemporaryDir& dir, const char* json) {
  const QString path = dir.filePath("office.json");
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(json);
  return path;
}

// Runs printer-wifi commands in this process against simulated printers.
class CliTest : public SimulatorTest {
 protected:
  // Adds a printer and waits until a listing shows it beside those before it.
  printer_sim::Printer& Attach(std::uint16_t productId,
                               printer_sim::PrinterSettings settings = {}) {
    printer_sim::Printer& printer = simulator.AddPrinter(productId, std::move(settings));
    printer.SetResetDelay(std::chrono::milliseconds(100));
    const std::size_t count = simulator.printers().size();
    UsbPrn prn;
    EXPECT_TRUE(WaitFor([&] { return prn.ListPrinters().size() == count; }));
    return printer;
  }

  // count printers, 5740 upwards, attached; each stays away for delay(its index) on a restart.
  std::vector<printer_sim::Printer*> AttachRestarting(
      std::size_t count, const std::function<std::chrono::milliseconds(std::size_t)>& delay) {
    std::vector<printer_sim::Printer*> printers;
    for (std::size_t i = 0; i < count; ++i) {
      printers.push_back(&Attach(static_cast<std::uint16_t>(0x5740 + i)));
      printers.back()->SetResetDelay(delay(i));
    }
    return printers;
  }

  // A printer that was told to restart leaves the bus and comes back; true once it is listed again.
  bool WaitUntilBack(const printer_sim::Printer& printer) {
    if (!WaitUntilRestarted(printer)) return false;
    UsbPrn prn;
    return WaitFor([&] {
      const auto printers = prn.ListPrinters();
      return std::any_of(printers.begin(), printers.end(), [&](const PrinterInfo& info) {
        return info.devicePath == PathOf(printer);
      });
    });
  }

  // The words and the password are given as UTF-8, as a terminal passes them.
  CliRun Run(const QStringList& arguments, std::optional<QString> password = std::nullopt) {
    std::vector<std::string> words{"printer-wifi"};
    for (const QString& argument : arguments) words.push_back(argument.toStdString());
    std::optional<std::string> line;
    if (password) line = password->toStdString();
    std::ostringstream out;
    std::ostringstream err;
    CliIo io{out, err, [line] { return line; }, false, restartWait};
    const int code = RunPrinterWifi(words, io);
    return {code, out.str(), err.str()};
  }

  // "usb:0483:5741@1-2"
  static std::string PathOf(const printer_sim::Printer& printer) {
    char id[5];
    std::snprintf(id, sizeof id, "%04x", printer.productId());
    return "usb:0483:" + std::string(id) + "@" + printer.portPath();
  }

  std::chrono::milliseconds restartWait{20000};
};

}  // namespace pwc
