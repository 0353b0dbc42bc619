#include <stdlib.h>
#include <windows.h>

#include <optional>
#include <string>

#include "platform/wide_text.h"
#include "win32/main_window.h"

namespace {

constexpr wchar_t kProgramName[] = L"printer-wifi-config";
constexpr wchar_t kHelp[] =
    L"Usage: printer-wifi-config [--help | --version]\n\n"
    L"Opens the window that reads, checks and writes the Wi-Fi settings of a printer attached by "
    L"USB (vendor 0483, products 5740 to 574F). It takes no other arguments.\n\n"
    L"  -h, --help\tshow this text\n"
    L"  --version\tshow the version\n\n"
    L"Exit status: 0 once the window has closed, 2 for an unknown option.";
constexpr int kUsageStatus = 2;

// A window program has no terminal: --help and --version answer in a plain message box, an
// unknown word in an error box, and the window does not open. Nothing for the window's own run.
// The words are the C runtime's, split for wWinMain (-municode) by CommandLineToArgvW's rules
// without loading SHELL32, which most runs never need.
std::optional<int> AnswerCommandLine() {
  if (__argc < 2 || __wargv == nullptr) return std::nullopt;
  const std::wstring word = __wargv[1];
  if (word == L"--help" || word == L"-h") {
    MessageBoxW(nullptr, kHelp, kProgramName, MB_OK);
    return 0;
  }
  if (word == L"--version") {
    MessageBoxW(nullptr, pwc::WideFromUtf8("printer-wifi-config " PWC_VERSION).c_str(),
                kProgramName, MB_OK);
    return 0;
  }
  const std::wstring problem =
      (word.starts_with(L"-") ? L"unknown option " : L"unexpected argument ") + word +
      L" (see printer-wifi-config --help)";
  MessageBoxW(nullptr, problem.c_str(), kProgramName, MB_OK | MB_ICONERROR);
  return kUsageStatus;
}

}  // namespace

// Ends with 0 once the window has closed, whatever happened in it.
int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int nShowCmd) {
  if (const std::optional<int> answered = AnswerCommandLine()) return *answered;
  pwc::ShowingErrors(nullptr, [&] {
    pwc::MainWindow window(hInstance);
    ShowWindow(window.Window(), nShowCmd);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) window.Dispatch(message);
    return LRESULT{0};
  });
  return 0;
}
