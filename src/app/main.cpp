#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "app/application.h"
#include "app/main_window.h"

namespace {

constexpr char kHelp[] = R"(Usage: printer-wifi-config [--help | --version]

Opens the window that reads, checks and writes the Wi-Fi settings of a printer attached by
USB (vendor 0483, products 5740 to 574F). It takes no arguments.

  -h, --help  show this text and exit
  --version   show the version and exit
)";

}  // namespace

int main(int argc, char* argv[]) {
  // Answered before the application object exists, which would need a display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::puts("printer-wifi-config " PWC_VERSION);
      return 0;
    }
  }

  std::optional<pwc::Application> application;
  std::unique_ptr<pwc::MainWindow> window;  // destroyed before the application object
  try {
    application.emplace(argc, argv);
    window = std::make_unique<pwc::MainWindow>();
    window->show();
    pwc::Application::exec();
  } catch (...) {
    pwc::ShowException(std::current_exception());
  }
  return 0;
}
