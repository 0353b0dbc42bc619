#include <windows.h>

#include <exception>
#include <memory>

#include "win32/main_window.h"

// The program takes nothing from its command line and ends with 0 on every path.
int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int nShowCmd) {
  try {
    pwc::MainWindow window(hInstance);
    ShowWindow(window.Window(), nShowCmd);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) window.Dispatch(message);
  } catch (...) {
    pwc::ShowException(nullptr, std::current_exception());
  }
  return 0;
}
