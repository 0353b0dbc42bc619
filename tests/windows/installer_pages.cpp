// installer_pages TITLE: goes through a setup wizard whose window title starts with TITLE as a
// person does, from inside the Wine prefix: clicks the default button (I Agree, Next, Install)
// until a page shows check boxes beside a Finish button, prints each of those boxes as
// "TEXT=1" (checked) or "TEXT=0", unchecks them and clicks Finish. Exit status 1 when no such
// window comes within 60 s, or no such page within 60 s more.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Found {
  const wchar_t* title;
  HWND window = nullptr;
};

BOOL CALLBACK FindTop(HWND window, LPARAM param) {
  auto* found = reinterpret_cast<Found*>(param);
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  if (IsWindowVisible(window) && std::wstring(text).starts_with(found->title)) {
    found->window = window;
    return FALSE;
  }
  return TRUE;
}

std::wstring TextOf(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

BOOL CALLBACK CollectBoxes(HWND child, LPARAM param) {
  const LONG style = GetWindowLongW(child, GWL_STYLE);
  const LONG kind = style & BS_TYPEMASK;
  wchar_t className[32] = {};
  GetClassNameW(child, className, 32);
  if (IsWindowVisible(child) && std::wstring(className) == L"Button" &&
      (kind == BS_AUTOCHECKBOX || kind == BS_CHECKBOX)) {
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(child);
  }
  return TRUE;
}

std::string Utf8(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8.data(), size, nullptr, nullptr);
  utf8.resize(utf8.size() - 1);
  return utf8;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: installer_pages TITLE\n");
    return 2;
  }
  Found found{argv[1]};
  for (int tries = 0; tries < 300 && found.window == nullptr; ++tries) {
    EnumWindows(FindTop, reinterpret_cast<LPARAM>(&found));
    if (found.window == nullptr) Sleep(200);
  }
  if (found.window == nullptr) {
    std::fprintf(stderr, "installer_pages: no window titled %s\n", Utf8(argv[1]).c_str());
    return 1;
  }
  for (int steps = 0; steps < 300 && IsWindow(found.window); ++steps) {
    HWND next = GetDlgItem(found.window, IDOK);
    std::vector<HWND> boxes;
    EnumChildWindows(found.window, CollectBoxes, reinterpret_cast<LPARAM>(&boxes));
    const bool finish = next != nullptr && TextOf(next).find(L"Finish") != std::wstring::npos;
    // The button says Finish a moment before the page that holds the boxes is shown, filled in.
    if (finish && boxes.empty()) {
      Sleep(100);
      continue;
    }
    if (finish) {
      for (HWND box : boxes) {
        const bool checked = SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
        std::printf("%s=%d\n", Utf8(TextOf(box)).c_str(), checked ? 1 : 0);
        SendMessageW(box, BM_SETCHECK, BST_UNCHECKED, 0);
      }
      std::fflush(stdout);
      PostMessageW(found.window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(next));
      return 0;
    }
    if (next != nullptr && IsWindowEnabled(next)) {
      PostMessageW(found.window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(next));
    }
    Sleep(200);
  }
  std::fprintf(stderr, "installer_pages: the wizard ended before a Finish page\n");
  return 1;
}
