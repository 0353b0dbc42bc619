// The yardstick of the Windows window bench: a plain Win32 window with the main window's
// controls, places and texts in Tahoma, built the obvious way, without the program's code: the
// presence strip's two pictures and two texts (the bright pair hidden) on a panel of their own,
// the separator, and the settings panel with its 22 controls (the access point's box hidden).
#include <windows.h>

#include <initializer_list>

namespace {

// Creates a Win32 window with nested child controls and pumps messages until it is destroyed.
// wWinMain creates the shared font first, because Place sends that handle to each control it
// makes; then it registers the class, sizes the frame, and builds the strip and the panel before
// the children that need them as parents. Closing the window reaches Procedure, whose quit message
// ends the loop.
HFONT font = nullptr;

HWND Place(HWND parent, const wchar_t* kind, DWORD style, int x, int y, int width, int height,
           const wchar_t* text = L"") {
  // EDIT controls get a sunken border through the extended style. WS_VISIBLE is set on every
  // control, so one that should start hidden needs a ShowWindow call afterwards.
  HWND control = CreateWindowExW(lstrcmpW(kind, L"EDIT") == 0 ? WS_EX_CLIENTEDGE : 0, kind, text,
                                 WS_CHILD | WS_VISIBLE | style, x, y, width, height, parent,
                                 nullptr, nullptr, nullptr);
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return control;
}

// Handles the top-level window's destruction and leaves the rest to the default procedure, which
// answers a close request by destroying the window. Without PostQuitMessage the message loop would
// keep running after the window is gone.
LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int nShowCmd) {
  // The negative height asks for a character height of 15 units; a positive one would be matched
  // against the cell height, which includes internal leading, and give smaller letters.
  font =
      CreateFontW(-15, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma");
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = Procedure;
  windowClass.hInstance = hInstance;
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  windowClass.lpszClassName = L"PlainWindow";
  RegisterClassW(&windowClass);
  RECT frame{0, 0, 398, 426};
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
  // Grows the 398 x 426 client area to the outer size that CreateWindowExW expects. Left and top
  // become negative, so the width is right - left, not right alone. The style must match the one
  // the window is created with.
  AdjustWindowRect(&frame, style, FALSE);
  HWND window = CreateWindowExW(0, L"PlainWindow", L"Printer Wifi Config Tool QTX-1.0", style,
                                CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                                frame.bottom - frame.top, nullptr, nullptr, hInstance, nullptr);

  HWND strip = Place(window, L"STATIC", 0, 0, 0, 398, 61);
  ShowWindow(Place(strip, L"STATIC", SS_ETCHEDFRAME, 16, 16, 32, 32), SW_HIDE);
  ShowWindow(Place(strip, L"STATIC", 0, 68, 24, 96, 19, L"Printer Found"), SW_HIDE);
  Place(strip, L"STATIC", SS_ETCHEDFRAME, 16, 16, 32, 32);
  Place(strip, L"STATIC", 0, 68, 24, 240, 19, L"Please Plug In Printer's USB Cable");
  Place(window, L"STATIC", SS_GRAYFRAME, 0, 61, 398, 12);
  HWND panel = Place(window, L"STATIC", 0, 0, 73, 398, 353);
  // The field labels are right-aligned so that their right edges line up at 96 or 97, for example
  // 13 + 83 = 96 here and 11 + 86 = 97 for Encryption, just before the inputs at 112.
  Place(panel, L"STATIC", SS_RIGHT, 13, 18, 83, 18, L"WIFI Mode:");
  Place(panel, L"BUTTON", BS_AUTORADIOBUTTON, 112, 19, 64, 17, L"STA");
  Place(panel, L"BUTTON", BS_AUTORADIOBUTTON, 171, 19, 64, 17, L"AP");
  Place(panel, L"STATIC", SS_RIGHT, 55, 48, 41, 18, L"SSID:");
  Place(panel, L"EDIT", ES_AUTOHSCROLL, 112, 47, 161, 26);
  Place(panel, L"STATIC", SS_RIGHT, 11, 85, 86, 18, L"Encryption:");
  // For a drop-down combo box the height of 200 includes the opened list; the closed field takes
  // its height from the font.
  HWND list = Place(panel, L"COMBOBOX", CBS_DROPDOWNLIST, 112, 82, 145, 200);
  for (const wchar_t* item :
       {L"AUTO", L"WEP", L"WPA_PSK", L"WPA2_PSK", L"WPA_WPA2_PSK", L"WPA2_ENTERPRISE"}) {
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  }
  // The index counts from zero, so 5 selects WPA2_ENTERPRISE, the last string added.
  SendMessageW(list, CB_SETCURSEL, 5, 0);
  Place(panel, L"STATIC", SS_RIGHT, 20, 120, 76, 18, L"Password:");
  Place(panel, L"EDIT", ES_AUTOHSCROLL | ES_PASSWORD, 112, 117, 161, 26);
  Place(panel, L"STATIC", SS_RIGHT, 17, 155, 79, 18, L"IPAddress:");
  Place(panel, L"EDIT", ES_AUTOHSCROLL, 112, 152, 161, 26);
  Place(panel, L"STATIC", SS_RIGHT, 24, 190, 72, 18, L"Netmask:");
  Place(panel, L"EDIT", ES_AUTOHSCROLL, 112, 187, 161, 26);
  Place(panel, L"STATIC", SS_RIGHT, 25, 225, 71, 18, L"Gateway:");
  Place(panel, L"EDIT", ES_AUTOHSCROLL, 112, 222, 161, 26);
  Place(panel, L"BUTTON", BS_PUSHBUTTON, 25, 309, 110, 33, L"Read Config");
  Place(panel, L"BUTTON", BS_PUSHBUTTON, 264, 309, 110, 33, L"Save Config");
  Place(panel, L"BUTTON", BS_AUTOCHECKBOX, 284, 121, 65, 17, L"Visible");
  Place(panel, L"BUTTON", BS_AUTOCHECKBOX, 284, 156, 97, 17, L"Dynamic");
  ShowWindow(Place(panel, L"BUTTON", BS_AUTOCHECKBOX, 284, 51, 65, 17, L"Visible"), SW_HIDE);
  Place(panel, L"STATIC", 0, 6, 264, 105, 18, L"Password For:");
  Place(panel, L"EDIT", ES_AUTOHSCROLL, 112, 261, 169, 26);
  Place(panel, L"BUTTON", BS_PUSHBUTTON, 296, 264, 75, 25, L"Convert");
  // A disabled parent keeps mouse and keyboard input from its child controls, though each child's
  // own enabled state is unchanged.
  EnableWindow(panel, FALSE);

  ShowWindow(window, nShowCmd);
  MSG message;
  // GetMessageW returns 0 for WM_QUIT and -1 on an error, so testing for > 0 ends the loop in both
  // cases.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
