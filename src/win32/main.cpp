#include <windows.h>

#include "win32/main_window.h"

// The program takes nothing from its command line and ends with 0 on every path.
int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int nShowCmd) {
  pwc::ShowingErrors(nullptr, [&] {
    pwc::MainWindow window(hInstance);
    ShowWindow(window.Window(), nShowCmd);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) window.Dispatch(message);
    return LRESULT{0};
  });
  return 0;
}
