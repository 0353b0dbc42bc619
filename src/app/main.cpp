#include <memory>
#include <optional>

#include "app/application.h"
#include "app/main_form.h"

int main(int argc, char* argv[]) {
  std::optional<Application> application;
  std::unique_ptr<TForm1> form;  // destroyed before the application object
  try {
    application.emplace(argc, argv);
    form = std::make_unique<TForm1>();
    form->show();
    Application::exec();
  } catch (...) {
    ShowException(std::current_exception());
  }
  return 0;
}
