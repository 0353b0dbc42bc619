#include <QMessageLogContext>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/main_window.h"

namespace {

constexpr char kHelp[] = R"(Usage: printer-wifi-config [--help | --version]

Opens the window that reads, checks and writes the Wi-Fi settings of a printer attached by
USB (vendor 0483, products 5740 to 574F). It takes no arguments besides Qt's own options.

  -h, --help  show this text and exit
  --version   show the version and exit

Exit status: 0 once the window has closed, 1 when no display can be opened, 2 for an unknown
option.
)";

constexpr int kNoDisplayStatus = 1;
constexpr int kUsageStatus = 2;

// What Qt says while the application object starts, held back: when the display cannot be
// opened Qt ends the process with several lines and an abort, which become one line and an exit
// status of our own.
class StartupMessages {
 public:
  StartupMessages() : previous_(qInstallMessageHandler(&StartupMessages::Hold)) {}
  // Puts what was held back out through the handler that was there before.
  ~StartupMessages() {
    qInstallMessageHandler(previous_);
    for (const Held& message : held_) {
      const QMessageLogContext context(message.file.c_str(), message.line, message.function.c_str(),
                                       message.category.c_str());
      qt_message_output(message.type, context, message.text);
    }
  }
  StartupMessages(const StartupMessages&) = delete;
  StartupMessages& operator=(const StartupMessages&) = delete;

 private:
  struct Held {
    QtMsgType type;
    std::string file;
    int line;
    std::string function;
    std::string category;
    QString text;
  };

  static void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) ExitWithoutDisplay();
    const auto copy = [](const char* field) { return std::string(field != nullptr ? field : ""); };
    held_.push_back(Held{type, copy(context.file), context.line, copy(context.function),
                         copy(context.category), text});
  }

  [[noreturn]] static void ExitWithoutDisplay() {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const auto set = [](const char* value) { return value != nullptr && *value != '\0'; };
    if (!set(display) && !set(wayland)) {
      std::fputs("printer-wifi-config: no display to open the window on (DISPLAY is not set)\n",
                 stderr);
    } else {
      std::fprintf(stderr, "printer-wifi-config: cannot open the window on display %s\n",
                   set(display) ? display : wayland);
    }
    std::fflush(stderr);
    // Qt is half started: no destructor may run now.
    std::_Exit(kNoDisplayStatus);
  }

  static inline std::vector<Held> held_;
  QtMessageHandler previous_;
};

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
    {
      const StartupMessages startup;
      application.emplace(argc, argv);
    }
    // The application object took Qt's own options out of argv: anything left is not ours.
    if (argc > 1) {
      const bool option = argv[1][0] == '-';
      std::fprintf(stderr, "printer-wifi-config: %s %s (see printer-wifi-config --help)\n",
                   option ? "unknown option" : "unexpected argument", argv[1]);
      return kUsageStatus;
    }
    window = std::make_unique<pwc::MainWindow>();
    window->show();
    pwc::Application::exec();
  } catch (...) {
    pwc::ShowException(std::current_exception());
  }
  return 0;
}
