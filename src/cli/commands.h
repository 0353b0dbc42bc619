#pragma once

// The commands of printer-wifi, callable in-process: main() wires them to the process, tests to
// strings and a simulated printer.

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <chrono>
#include <functional>
#include <optional>

namespace pwc {

struct CliIo {
  QTextStream& out;
  QTextStream& err;
  // The password for --password-stdin: one line of standard input, asked for without echo on a
  // terminal. Nothing when the input has ended.
  std::function<std::optional<QString>()> readPassword;
  bool progress = false;  // standard error is a terminal: show a line while waiting
  std::chrono::milliseconds restartWait{20000};  // how long --verify waits for a restart
};

// Runs one command line; arguments[0] is the program name. Returns the exit code.
int RunPrinterWifi(const QStringList& arguments, CliIo& io);

QString HelpText();

}  // namespace pwc
