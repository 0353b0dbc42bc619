// Reads the window of printer-wifi-config from inside the Wine prefix, as a screen reader or a
// test tool on Windows would: each control's class, flags, place, text and MSAA name, and the
// message boxes it shows.
//   inspect_window controls     one line per control of the main window
//   inspect_window boxes        one line per message box the program shows
//   inspect_window close-box    presses OK on the first message box; ends once the box is gone
//                               and the window, if still open, has the keyboard back
//   inspect_window box-text     where the first message box shows its text, on the screen:
//                               left,top,width,height
//   inspect_window close        asks the window to close, as its close box does
//   inspect_window lone-boxes   the boxes the program shows without its window; fails while
//                               the window is there
//   inspect_window close-lone-box
//                               presses OK on the first of those
//   inspect_window focus        the name of the control that has the keyboard focus
//   inspect_window set-text NAME TEXT
//                               gives the control NAME the text TEXT, as a paste would
//   inspect_window activate-other
//                               a window of its own takes the activation a moment, then
//                               hands it back to the program's window
// clang-format off
#include <windows.h>
#include <initguid.h>  // IID_IAccessible defined here
#include <oleacc.h>
// clang-format on

#include <cstdio>
#include <string>
#include <vector>

#include "platform/wide_text.h"
#include "ui/form.h"
#include "ui/layout.h"
#include "window_text.h"

namespace {

// The window is found by this class name alone, so it must match the one the program registers.
constexpr wchar_t kWindowClass[] = L"PrinterWifiConfigWindow";
// A control's id is this number plus its place in pwc::Control: id 103 is the control with value
// 3.
constexpr int kFirstControlId = 100;

// Escaped for one line: \n, \r, \\ and \".
std::string Quoted(const std::wstring& text) {
  std::string out = "\"";
  // Works on UTF-8 bytes. Those of a character beyond ASCII never equal a quote, backslash or line
  // break, so they pass through whole.
  for (const char c : pwc::Utf8FromWide(text)) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Gives "?" when the window has no accessible object, and empty text when the object has no name.
std::wstring AccessibleName(HWND window) {
  IAccessible* accessible = nullptr;
  if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                        reinterpret_cast<void**>(&accessible))) ||
      accessible == nullptr) {
    return L"?";
  }
  VARIANT self;
  VariantInit(&self);
  // CHILDID_SELF asks for the name of the object itself, not of an element inside it.
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  std::wstring result;
  if (SUCCEEDED(accessible->get_accName(self, &name)) && name != nullptr) {
    // Copied before it is freed: the caller owns the returned BSTR.
    result = name;
    SysFreeString(name);
  }
  accessible->Release();
  return result;
}

HWND MainWindow() {
  return FindWindowW(kWindowClass, nullptr);
}

void PrintControl(HWND main, HWND control) {
  const int id = GetDlgCtrlID(control);
  // Child windows with ids outside the range are skipped, so the cast below only meets valid
  // values.
  if (id < kFirstControlId || id >= kFirstControlId + static_cast<int>(pwc::kControlCount)) return;
  const auto which = static_cast<pwc::Control>(id - kFirstControlId);
  RECT rect{};
  GetWindowRect(control, &rect);
  // Converts both corners at once, from screen to parent coordinates. The second rectangle is
  // relative to the main window, and differs when the control sits inside another one.
  MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  RECT inClient{};
  GetWindowRect(control, &inClient);
  MapWindowPoints(HWND_DESKTOP, main, reinterpret_cast<POINT*>(&inClient), 2);
  // The style bits tell the control's own state. IsWindowVisible would also say no when a parent
  // is hidden.
  const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
  const std::wstring windowClass = ClassOf(control);
  const char* checked = "-";
  // Plain push buttons keep "-", as they have no check state.
  if (windowClass == L"Button" && (style & BS_TYPEMASK) != BS_PUSHBUTTON) {
    checked = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? "1" : "0";
  }
  // The longest text is the combo box's: 17 characters of labels and two numbers of at most 20
  // each, 57 in all, so 64 is enough.
  char extra[64] = "";
  if (windowClass == L"Edit") {
    // The mask is a character code, 0 when the text is shown in the clear.
    std::snprintf(extra, sizeof extra, " mask=%lld limit=%lld",
                  static_cast<long long>(SendMessageW(control, EM_GETPASSWORDCHAR, 0, 0)),
                  static_cast<long long>(SendMessageW(control, EM_GETLIMITTEXT, 0, 0)));
  }
  if (windowClass == L"ComboBox") {
    // The selection is -1 when no item is chosen.
    std::snprintf(extra, sizeof extra, " selected=%lld items=%lld",
                  static_cast<long long>(SendMessageW(control, CB_GETCURSEL, 0, 0)),
                  static_cast<long long>(SendMessageW(control, CB_GETCOUNT, 0, 0)));
  }
  std::printf(
      "%s class=%s visible=%d enabled=%d checked=%s place=%ld,%ld,%ld,%ld client=%ld,%ld%s "
      "text=%s name=%s\n",
      pwc::ControlName(which), pwc::Utf8FromWide(windowClass).c_str(), (style & WS_VISIBLE) != 0,
      (style & WS_DISABLED) == 0, checked, rect.left, rect.top, rect.right - rect.left,
      rect.bottom - rect.top, inClient.left, inClient.top, extra, Quoted(TextOf(control)).c_str(),
      Quoted(AccessibleName(control)).c_str());
}

// TRUE keeps the enumeration going. It also reaches controls nested in other controls.
BOOL CALLBACK EachControl(HWND control, LPARAM main) {
  PrintControl(reinterpret_cast<HWND>(main), control);
  return TRUE;
}

// The message boxes the program's thread owns.
// The message boxes the program's thread owns; without a main window, the program's boxes
// among all top-level windows, by their caption.
std::vector<HWND> Boxes(HWND main) {
  std::vector<HWND> boxes;
  const auto keep = [](HWND window, LPARAM found) -> BOOL {
    if (ClassOf(window) == L"#32770" && IsWindowVisible(window))
      reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
    return TRUE;
  };
  if (main != nullptr) {
    EnumThreadWindows(GetWindowThreadProcessId(main, nullptr), keep,
                      reinterpret_cast<LPARAM>(&boxes));
    return boxes;
  }
  EnumWindows(keep, reinterpret_cast<LPARAM>(&boxes));
  std::erase_if(boxes, [](HWND box) { return TextOf(box) != L"printer-wifi-config"; });
  return boxes;
}

int PrintBoxes(HWND main) {
  for (HWND box : Boxes(main)) {
    std::wstring text;
    bool icon = false;
    int buttons = 0;
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
      const std::wstring windowClass = ClassOf(child);
      const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
      const bool shown = (style & WS_VISIBLE) != 0;
      if (windowClass == L"Static" && (style & SS_TYPEMASK) == SS_ICON && shown &&
          SendMessageW(child, STM_GETICON, 0, 0) != 0) {
        icon = true;
      }
      if (windowClass == L"Static" && (style & SS_TYPEMASK) != SS_ICON && text.empty())
        text = TextOf(child);
      if (windowClass == L"Button" && shown) ++buttons;
    }
    std::printf("box caption=%s icon=%d buttons=%d owner=%d text=%s\n", Quoted(TextOf(box)).c_str(),
                icon, buttons, main != nullptr && GetWindow(box, GW_OWNER) == main,
                Quoted(text).c_str());
  }
  return 0;
}

// Messages for a while, so that the windows of this thread see their activation.
void PumpFor(DWORD milliseconds) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < milliseconds) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    Sleep(10);
  }
}

int SetText(HWND main, const std::wstring& name, const wchar_t* text) {
  for (std::size_t i = 0; i < pwc::kControlCount; ++i) {
    const auto control = static_cast<pwc::Control>(i);
    if (pwc::WideFromUtf8(pwc::ControlName(control)) != name) continue;
    HWND found = FindChildById(main, kFirstControlId + static_cast<int>(i));
    if (found == nullptr) break;
    SendMessageW(found, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    return 0;
  }
  std::fprintf(stderr, "no control %ls\n", name.c_str());
  return 1;
}

int ActivateOther(HWND main) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"InspectorOtherWindow";
  RegisterClassW(&windowClass);
  HWND other = CreateWindowExW(0, windowClass.lpszClassName, L"other", WS_OVERLAPPEDWINDOW, 0, 0,
                               200, 100, nullptr, nullptr, windowClass.hInstance, nullptr);
  ShowWindow(other, SW_SHOW);
  SetForegroundWindow(other);
  PumpFor(500);
  const bool took = GetForegroundWindow() == other;
  DestroyWindow(other);
  SetForegroundWindow(main);
  PumpFor(500);
  if (!took || GetForegroundWindow() != main) {
    std::fprintf(stderr, "activation: taken %d, given back %d\n", took,
                 GetForegroundWindow() == main);
    return 1;
  }
  return 0;
}

int PrintBoxTextPlace(HWND main) {
  const std::vector<HWND> boxes = Boxes(main);
  if (boxes.empty()) return 1;
  for (HWND child = GetWindow(boxes.front(), GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
    if (ClassOf(child) != L"Static" || (style & SS_TYPEMASK) == SS_ICON) continue;
    RECT place{};
    GetWindowRect(child, &place);
    std::printf("%ld,%ld,%ld,%ld\n", place.left, place.top, place.right - place.left,
                place.bottom - place.top);
    return 0;
  }
  return 1;
}

// The name of the control that has the keyboard focus, or nothing when none of the window's has.
const char* FocusedControl(HWND main) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(main, nullptr), &info)) return nullptr;
  const int id = GetDlgCtrlID(info.hwndFocus);
  if (id < kFirstControlId || id >= kFirstControlId + static_cast<int>(pwc::kControlCount))
    return nullptr;
  return pwc::ControlName(static_cast<pwc::Control>(id - kFirstControlId));
}

// Wine gives the activation back to the window a moment after its box has gone.
int CloseBox(HWND main) {
  const std::vector<HWND> boxes = Boxes(main);
  if (boxes.empty()) return 1;
  const HWND box = boxes.front();
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  constexpr DWORD kWithin = 10000;
  for (const DWORD start = GetTickCount(); GetTickCount() - start < kWithin; Sleep(10)) {
    if (IsWindow(box)) continue;
    if (!IsWindow(main) || (GetForegroundWindow() == main && FocusedControl(main) != nullptr))
      return 0;
  }
  std::fprintf(stderr, "10 s after OK: box %s, window %s\n", IsWindow(box) ? "open" : "gone",
               GetForegroundWindow() == main ? "active" : "not active");
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  CoInitialize(nullptr);
  const std::wstring command = argc > 1 ? argv[1] : L"controls";
  HWND main = MainWindow();
  if (command == L"lone-boxes" || command == L"close-lone-box") {
    if (main != nullptr) {
      std::fputs("the window is open\n", stderr);
      return 1;
    }
    if (command == L"lone-boxes") return PrintBoxes(nullptr);
    const std::vector<HWND> boxes = Boxes(nullptr);
    if (boxes.empty()) return 1;
    PostMessageW(boxes.front(), WM_COMMAND, IDOK, 0);
    return 0;
  }
  if (main == nullptr) {
    std::fputs("no window\n", stderr);
    return 1;
  }
  if (command == L"controls") {
    RECT client{};
    GetClientRect(main, &client);
    const LONG_PTR style = GetWindowLongPtrW(main, GWL_STYLE);
    // awareness: 0 unaware, 1 of the system's DPI, 2 per monitor.
    std::printf(
        "MainWindow client=%ldx%ld resize=%d minimise=%d maximise=%d dpi=%u awareness=%d text=%s "
        "name=%s\n",
        client.right, client.bottom, (style & WS_THICKFRAME) != 0, (style & WS_MINIMIZEBOX) != 0,
        (style & WS_MAXIMIZEBOX) != 0, GetDpiForWindow(main),
        static_cast<int>(GetAwarenessFromDpiAwarenessContext(GetWindowDpiAwarenessContext(main))),
        Quoted(TextOf(main)).c_str(), Quoted(AccessibleName(main)).c_str());
    EnumChildWindows(main, &EachControl, reinterpret_cast<LPARAM>(main));
    return 0;
  }
  if (command == L"boxes") return PrintBoxes(main);
  if (command == L"box-text") return PrintBoxTextPlace(main);
  if (command == L"close-box") return CloseBox(main);
  if (command == L"focus") {
    const char* focused = FocusedControl(main);
    std::puts(focused != nullptr ? focused : "-");
    return 0;
  }
  if (command == L"activate-other") return ActivateOther(main);
  if (command == L"set-text" && argc > 3) return SetText(main, argv[2], argv[3]);
  if (command == L"close") {
    PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
    return 0;
  }
  std::fputs(
      "usage: inspect_window "
      "controls|boxes|box-text|close-box|close|focus|activate-other|set-text|"
      "lone-boxes|close-lone-box\n",
      stderr);
  return 2;
}
