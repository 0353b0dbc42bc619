// printer-wifi: the command-line companion of the window, for scripted and batch set-up.

#include <unistd.h>

#include <QStringList>
#include <QTextStream>
#include <cstdio>
#include <cstring>

#include "cli/commands.h"
#include "cli/password_input.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("printer-wifi " PWC_VERSION);
    return 0;
  }
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  QTextStream out(stdout);
  QTextStream err(stderr);
  pwc::CliIo io{out, err, pwc::ReadPasswordLine, isatty(STDERR_FILENO) == 1};
  const int code = pwc::RunPrinterWifi(arguments, io);
  out.flush();
  err.flush();
  return code;
}
