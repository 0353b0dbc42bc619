#include "win32/main_window.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "config/wifi_settings.h"
#include "platform/wide_text.h"
#include "ui/layout.h"
#include "ui/ui_text.h"
#include "win32/accessible_name.h"
#include "win32/printer_picture.h"

namespace pwc {
namespace {

constexpr wchar_t kWindowClass[] = L"PrinterWifiConfigWindow";
constexpr wchar_t kPanelClass[] = L"PrinterWifiConfigPanel";
constexpr wchar_t kProgramName[] = L"printer-wifi-config";
constexpr UINT_PTR kPresenceTimer = 1;
// Control ids are this plus the control's position in the enum, which keeps them clear of IDOK (1)
// and IDCANCEL (2), the ids IsDialogMessageW sends for Enter and Esc.
constexpr int kFirstControlId = 100;
constexpr COLORREF kGreyText = RGB(128, 128, 128);
constexpr COLORREF kSilver = RGB(192, 192, 192);
// A fixed dialog border: no resize, no minimise or maximise box.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
// WS_EX_CONTROLPARENT here and on the settings panel lets Tab reach the controls nested inside the
// panel.
constexpr DWORD kWindowExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

int IdOf(Control control) {
  return kFirstControlId + static_cast<int>(control);
}

// Rests on the text ControlName gives, so a control whose name begins otherwise is not fitted to
// its text in FittedPlace.
bool IsLabel(Control control) {
  return std::string_view(ControlName(control)).starts_with("Label");
}

bool IsEdit(Control control) {
  return std::string_view(ControlName(control)).starts_with("Edit");
}

bool IsRadioButton(Control control) {
  return control == Control::RadioButtonSTA || control == Control::RadioButtonAP;
}

// Check boxes and radio buttons.
bool IsBox(Control control) {
  return IsRadioButton(control) || control == Control::CheckBoxPasswordVisible ||
         control == Control::CheckBoxDynamic || control == Control::CheckBoxAPVisible;
}

// Depends on the order of the enum: the strip's controls stand between the two panels. The
// separator stands there too but is left out, so it is not made a child of the strip.
bool InPresenceStrip(Control control) {
  return control > Control::PanelPrinterInfo && control < Control::PanelConfig &&
         control != Control::SeparatorLine;
}

// The reported length leaves out the terminator and may be larger than the text, so the buffer
// gets one more character and is then cut to what was copied. For "abc" that is a buffer of 4, cut
// to 3; an empty text gives an empty string.
std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// A negative height asks CreateFontW for that character height; a positive one would be the cell
// height, internal leading included, and give smaller letters.
HFONT Tahoma(int height) {
  return CreateFontW(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_SWISS, L"Tahoma");
}

// Leaves the font selected in the measuring context, which is why the destructor deletes that
// context before the fonts.
int TextWidth(HDC measuring, HFONT font, const std::wstring& text) {
  SelectObject(measuring, font);
  SIZE size{};
  GetTextExtentPoint32W(measuring, text.c_str(), static_cast<int>(text.size()), &size);
  return size.cx;
}

// Enabled and shown, and so are the panels it stands on: a control that can take the focus.
bool CanTakeFocus(HWND control, HWND window) {
  if (control == nullptr || !IsWindow(control) || !IsChild(window, control)) return false;
  for (HWND on = control; on != window; on = GetParent(on)) {
    if (!IsWindowEnabled(on) || (GetWindowLongPtrW(on, GWL_STYLE) & WS_VISIBLE) == 0) return false;
  }
  return true;
}

// GetWindowRect answers in screen coordinates, while moving a child takes those of its parent. The
// rectangle is mapped as two points, its corners.
RECT PlaceInParent(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

}  // namespace

MainWindow::MainWindow(HINSTANCE instance, std::int32_t language)
    : uiLanguage_(language), instance_(instance) {
  measuring_ = CreateCompatibleDC(nullptr);
  white_ = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));

  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  windowClass.hbrBackground = white_;
  windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  // Loaded at its size, not shrunk from the large one when the class is registered.
  windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                      GetSystemMetrics(SM_CXSMICON),
                                                      GetSystemMetrics(SM_CYSMICON), 0));
  windowClass.lpfnWndProc = &MainWindow::WindowProcedure;
  windowClass.lpszClassName = kWindowClass;
  RegisterClassExW(&windowClass);
  windowClass.hIcon = nullptr;
  windowClass.hIconSm = nullptr;
  windowClass.lpfnWndProc = &MainWindow::PanelProcedure;
  windowClass.lpszClassName = kPanelClass;
  RegisterClassExW(&windowClass);

  // Made hidden at the layout's size, then sized for the DPI of the monitor it stands on.
  RECT frame{0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&frame, kWindowStyle, FALSE, kWindowExStyle);
  window_ = CreateWindowExW(kWindowExStyle, kWindowClass,
                            WideFromUtf8(CaptionAtCreation(Control::Window, uiLanguage_)).c_str(),
                            kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                            frame.bottom - frame.top, nullptr, nullptr, instance, this);
  if (window_ == nullptr) throw std::runtime_error("the window could not be created");
  controls_.at(static_cast<std::size_t>(Control::Window)) = window_;
  dpi_ = GetDpiForWindow(window_);
  MakeFonts();
  Centre();
  SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  BuildPresenceStrip();
  BuildSettingsPanel();
  SetTimer(window_, kPresenceTimer, kPresenceIntervalMs, nullptr);
  FinishCreation(*this, fieldRules_, uiLanguage_);
  ApplySpokenNames();
}

MainWindow::~MainWindow() {
  // After a normal close, WM_CLOSE has already destroyed the window; this covers leaving without
  // one.
  if (IsWindow(window_)) DestroyWindow(window_);
  DeleteDC(measuring_);
  DeleteObject(font_);
  DeleteObject(indicatorFont_);
}

int MainWindow::Scaled(int pixels) const {
  return MulDiv(pixels, static_cast<int>(dpi_), USER_DEFAULT_SCREEN_DPI);
}

// Each edge of the layout's place at the window's DPI, so that neighbours stay neighbours.
RECT MainWindow::Scaled(const Place& place) const {
  return {Scaled(place.left), Scaled(place.top), Scaled(place.left + place.width),
          Scaled(place.top + place.height)};
}

void MainWindow::MakeFonts() {
  font_ = Tahoma(Scaled(kFontHeight));
  indicatorFont_ = Tahoma(Scaled(kIndicatorFontHeight));
}

// Centred on the work area of its monitor, frame included; the designed position is not used.
void MainWindow::Centre() {
  RECT frame{0, 0, Scaled(kClientWidth), Scaled(kClientHeight)};
  AdjustWindowRectExForDpi(&frame, kWindowStyle, FALSE, kWindowExStyle, dpi_);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& work = monitor.rcWork;
  SetWindowPos(window_, nullptr, work.left + (work.right - work.left - width) / 2,
               work.top + (work.bottom - work.top - height) / 2, width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// Another monitor's DPI: new fonts, the size Windows suggests, every control at its new place.
void MainWindow::DpiChanged(UINT dpi, const RECT& suggested) {
  HFONT oldFont = font_;
  HFONT oldIndicatorFont = indicatorFont_;
  dpi_ = dpi;
  MakeFonts();
  SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  // Where the frame does not scale as Windows thought, the client area is what counts.
  RECT client{};
  GetClientRect(window_, &client);
  const int wider = Scaled(kClientWidth) - client.right;
  const int higher = Scaled(kClientHeight) - client.bottom;
  if (wider != 0 || higher != 0) {
    SetWindowPos(window_, nullptr, 0, 0, suggested.right - suggested.left + wider,
                 suggested.bottom - suggested.top + higher,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  }
  SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  for (std::size_t i = 1; i < kControlCount; ++i) {
    const auto control = static_cast<Control>(i);
    HWND target = Of(control);
    SendMessageW(target, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(control)), FALSE);
    const RECT place = FittedPlace(control, CreationPlace(control), WindowText(target));
    SetWindowPos(target, nullptr, place.left, place.top, place.right - place.left,
                 place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  FitEncryptionList();
  DeleteObject(oldFont);
  DeleteObject(oldIndicatorFont);
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

HWND MainWindow::Make(Control control, const wchar_t* windowClass, DWORD style,
                      DWORD extendedStyle) {
  HWND parent = window_;
  if (OnSettingsPanel(control)) parent = Of(Control::PanelConfig);
  if (InPresenceStrip(control)) parent = Of(Control::PanelPrinterInfo);
  // Made at their final places, since each move lays a control out again, and the panel's
  // controls disabled, as the panel's rule leaves them until a printer is found.
  if (parent == Of(Control::PanelConfig)) style |= WS_DISABLED;
  const std::wstring wide = WideFromUtf8(CaptionAtCreation(control, uiLanguage_));
  const RECT place = FittedPlace(control, CreationPlace(control), wide);
  HWND made = CreateWindowExW(
      extendedStyle, windowClass, wide.c_str(), WS_CHILD | WS_VISIBLE | style, place.left,
      place.top, place.right - place.left, place.bottom - place.top, parent,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(IdOf(control))), instance_, this);
  if (made == nullptr)
    throw std::runtime_error(std::string("cannot create ") + ControlName(control));
  SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(control)), FALSE);
  controls_.at(static_cast<std::size_t>(control)) = made;
  if (parent == Of(Control::PanelConfig)) panelChildren_.push_back(made);
  return made;
}

// The shared place at creation at the window's DPI, the drop-down list's made to fit its items.
RECT MainWindow::CreationPlace(Control control) const {
  RECT place = Scaled(PlaceAtCreation(control, uiLanguage_));
  if (control == Control::ComboBoxEncryption) {
    // A drop-down list's height is that of the open list. Like the boxes, it grows to the right
    // where its longest item needs more room.
    int widest = 0;
    for (const char* name : kEncryptionNames)
      widest = std::max(widest, TextWidth(measuring_, font_, WideFromUtf8(name)));
    place.right = std::max(
        place.right, place.left + widest + GetSystemMetricsForDpi(SM_CXVSCROLL, dpi_) + Scaled(10));
    place.bottom += Scaled(static_cast<int>(kEncryptionNames.size()) * kListItemHeight + 4);
  }
  return place;
}

// Labels take the width of their text and keep the edge they are aligned to; boxes grow to the
// right where the font needs more room for their text than designed.
RECT MainWindow::FittedPlace(Control control, RECT place, const std::wstring& text) const {
  if (!IsLabel(control) && !IsBox(control)) return place;
  const int width = TextWidth(measuring_, FontOf(control), text);
  if (IsBox(control)) {
    // STA, designed 5 pixels into AP, ends where AP begins: its click and its background are its
    // own.
    if (control == Control::RadioButtonSTA)
      place.right = std::min<LONG>(place.right, Scaled(DesignedPlace(Control::RadioButtonAP).left));
    place.right = std::max(
        place.right, place.left + width + GetSystemMetricsForDpi(SM_CXMENUCHECK, dpi_) + Scaled(6));
  } else if (RightAligned(control)) {
    place.left = place.right - width;
  } else {
    place.right = place.left + width;
  }
  return place;
}

HFONT MainWindow::FontOf(Control control) const {
  const bool indicator =
      control == Control::LabelPrinterInfo || control == Control::LabelPrinterInfoDark;
  return indicator ? indicatorFont_ : font_;
}

// The panel comes first, being the parent of the pictures and captions. The owner-drawn ones ask
// for their painting with WM_DRAWITEM, which the panel forwards; the separator's request goes to
// the window directly.
void MainWindow::BuildPresenceStrip() {
  Make(Control::PanelPrinterInfo, kPanelClass, WS_CLIPSIBLINGS);
  Make(Control::ImagePrinter, L"STATIC", SS_OWNERDRAW);
  Make(Control::SeparatorLine, L"STATIC", SS_OWNERDRAW);
  Make(Control::LabelPrinterInfo, L"STATIC", SS_LEFT | SS_NOPREFIX);
  Make(Control::ImagePrinterDark, L"STATIC", SS_OWNERDRAW);
  Make(Control::LabelPrinterInfoDark, L"STATIC", SS_LEFT | SS_NOPREFIX);
}

// Made in tab order, each field right after its label, whose text names it for screen readers.
void MainWindow::BuildSettingsPanel() {
  Make(Control::PanelConfig, kPanelClass, WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT);
  const DWORD label = SS_NOPREFIX;
  const DWORD field = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
  Make(Control::LabelWifiMode, L"STATIC", label | SS_RIGHT);
  // A dialog's radio group: the arrow keys select, and only the checked button is a tab stop.
  Make(Control::RadioButtonSTA, L"BUTTON", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP);
  SendMessageW(Of(Control::RadioButtonSTA), BM_SETCHECK, BST_CHECKED, 0);
  Make(Control::RadioButtonAP, L"BUTTON", BS_AUTORADIOBUTTON);
  Make(Control::LabelSSID, L"STATIC", label | SS_RIGHT);
  Make(Control::EditSSID, L"EDIT", field | WS_GROUP);
  SendMessageW(Of(Control::EditSSID), EM_LIMITTEXT, kTypedTextLimit, 0);
  Make(Control::LabelEncryption, L"STATIC", label | SS_RIGHT);
  HWND list =
      Make(Control::ComboBoxEncryption, L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP);
  for (const char* name : kEncryptionNames) {
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideFromUtf8(name).c_str()));
  }
  FitEncryptionList();
  Make(Control::LabelPassword, L"STATIC", label | SS_RIGHT);
  Make(Control::EditPassword, L"EDIT", field | ES_PASSWORD);
  SendMessageW(Of(Control::EditPassword), EM_LIMITTEXT, kTypedTextLimit, 0);
  Make(Control::LabelIPAddress, L"STATIC", label | SS_RIGHT);
  Make(Control::EditIPAddress, L"EDIT", field);
  Make(Control::LabelNetmask, L"STATIC", label | SS_RIGHT);
  Make(Control::EditNetmask, L"EDIT", field);
  Make(Control::LabelGateway, L"STATIC", label | SS_RIGHT);
  Make(Control::EditGateway, L"EDIT", field);
  Make(Control::ButtonReadConfig, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP);
  Make(Control::ButtonSaveConfig, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP);
  Make(Control::CheckBoxPasswordVisible, L"BUTTON", BS_CHECKBOX | WS_TABSTOP);
  Make(Control::CheckBoxDynamic, L"BUTTON", BS_CHECKBOX | WS_TABSTOP);
  Make(Control::CheckBoxAPVisible, L"BUTTON", BS_CHECKBOX | WS_TABSTOP);
  SendMessageW(Of(Control::CheckBoxAPVisible), BM_SETCHECK, BST_CHECKED, 0);
  Make(Control::LabelPasswordConvert, L"STATIC", label | SS_LEFT);
  Make(Control::EditHexPassword, L"EDIT", field);
  Make(Control::ButtonConvert, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP);
}

// The field as high as designed, each item of the open list too. What a field's item height
// gives its frame differs between versions of the control: the height is set, measured and set
// once more by the difference.
void MainWindow::FitEncryptionList() {
  HWND list = Of(Control::ComboBoxEncryption);
  const RECT designed = Scaled(DesignedPlace(Control::ComboBoxEncryption));
  const auto fieldHeight = [list] {
    RECT field{};
    GetWindowRect(list, &field);
    return static_cast<int>(field.bottom - field.top);
  };
  auto itemHeight =
      static_cast<int>(SendMessageW(list, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
  // Each change of it lays the control out again.
  for (int round = 0; round < 2 && fieldHeight() != designed.bottom - designed.top; ++round) {
    itemHeight += designed.bottom - designed.top - fieldHeight();
    SendMessageW(list, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), itemHeight);
  }
  SendMessageW(list, CB_SETITEMHEIGHT, 0, Scaled(kListItemHeight));
}

// Where a control's text or its label does not say enough: the pictures, the two "Visible"
// boxes, and the fields by their labels without the colon.
void MainWindow::ApplySpokenNames() {
  // An empty spoken name leaves a control as it is, not subclassed and with the name the system
  // derives.
  for (std::size_t i = 0; i < kControlCount; ++i) {
    const auto control = static_cast<Control>(i);
    const std::string name = SpokenName(control, uiLanguage_);
    if (!name.empty()) SetAccessibleName(Of(control), WideFromUtf8(name));
  }
}

void MainWindow::Dispatch(MSG& message) {
  if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN) {
    const HWND focus = GetFocus();
    const bool repeated = (message.lParam & (1 << 30)) != 0;
    HWND button = nullptr;
    for (Control control :
         {Control::ButtonReadConfig, Control::ButtonSaveConfig, Control::ButtonConvert}) {
      if (Is(focus, control)) button = focus;
    }
    if (Is(focus, Control::EditHexPassword)) button = Of(Control::ButtonConvert);
    if (button != nullptr) {
      // Held down, it clicks once; a disabled button does not click. From the hex field the
      // click leaves the focus in the field, where a button's own click would take it.
      if (!repeated && IsWindowEnabled(button)) {
        if (button == focus) {
          SendMessageW(button, BM_CLICK, 0, 0);
        } else {
          SendMessageW(window_, WM_COMMAND, MAKEWPARAM(IdOf(Control::ButtonConvert), BN_CLICKED),
                       reinterpret_cast<LPARAM>(button));
        }
      }
      return;
    }
  }
  if (IsDialogMessageW(window_, &message)) return;
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

// Ties the window to its object: WM_NCCREATE brings the pointer given to CreateWindowExW, and
// later messages find it in the window's user data.
LRESULT CALLBACK MainWindow::WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Some messages arrive before WM_NCCREATE, and more before CreateWindowExW has returned and
  // window_ is set. They get the default handling, since Handle relies on window_ and on finished
  // controls.
  if (self == nullptr || self->window_ != window) {
    return DefWindowProcW(window, message, wParam, lParam);
  }
  // An exception must not leave a window procedure through the system's frames, so it is caught
  // around each message.
  return ShowingErrors(window, [&] { return self->Handle(message, wParam, lParam); });
}

// The panels pass what their controls tell them on to the window.
LRESULT CALLBACK MainWindow::PanelProcedure(HWND panel, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
    case WM_DRAWITEM:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      // The answer goes back to the control as well: for the colour messages it is the brush that
      // paints the background. lParam still names the control that asked.
      return SendMessageW(GetAncestor(panel, GA_ROOT), message, wParam, lParam);
    default:
      return DefWindowProcW(panel, message, wParam, lParam);
  }
}

LRESULT MainWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (lParam != 0 && id >= kFirstControlId &&
          id < kFirstControlId + static_cast<int>(kControlCount)) {
        Command(static_cast<Control>(id - kFirstControlId), HIWORD(wParam));
      }
      return 0;
    }
    case WM_TIMER:
      if (wParam == kPresenceTimer) TimerCheckPrinterTimer();
      return 0;
    case WM_ACTIVATE:
      // A box, or another program, takes the keyboard: the focused control is kept for the way
      // back, where the activation gives the focus to the window and so to WM_SETFOCUS.
      if (LOWORD(wParam) == WA_INACTIVE) KeepFocus(GetFocus());
      return DefWindowProcW(window_, message, wParam, lParam);
    case WM_SETFOCUS:
      GiveFocusBack();
      return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      return StaticColours(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      FillRect(item->hDC, &item->rcItem, white_);
      if (Is(item->hwndItem, Control::SeparatorLine)) {
        HBRUSH silver = CreateSolidBrush(kSilver);
        FrameRect(item->hDC, &item->rcItem, silver);
        DeleteObject(silver);
      } else {
        DrawPrinterPicture(item->hDC, item->rcItem, Is(item->hwndItem, Control::ImagePrinter));
      }
      return TRUE;
    }
    case WM_DPICHANGED:
      DpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_SYSCOMMAND:
      // The window is disabled under a box; a close asked for then waits for the workflow.
      if ((wParam & 0xFFF0) == SC_CLOSE && CloseWaitsForWorkflow()) return 0;
      return DefWindowProcW(window_, message, wParam, lParam);
    case WM_CLOSE:
      if (CloseWaitsForWorkflow()) return 0;
      DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      KillTimer(window_, kPresenceTimer);
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window_, message, wParam, lParam);
  }
}

// Labels and boxes on the window's white; the grey caption grey. Edits keep their own colours.
LRESULT MainWindow::StaticColours(HDC dc, HWND control) {
  wchar_t windowClass[16] = {};
  GetClassNameW(control, windowClass, static_cast<int>(std::size(windowClass)));
  // A disabled or read-only edit asks for its colours with WM_CTLCOLORSTATIC, like a label, so
  // only the class tells them apart. A class name too long for the buffer is cut to 15 characters
  // and cannot equal "Edit".
  if (std::wstring_view(windowClass) == L"Edit") {
    return DefWindowProcW(window_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                          reinterpret_cast<LPARAM>(control));
  }
  SetTextColor(dc, Is(control, Control::LabelPrinterInfoDark) ? kGreyText : RGB(0, 0, 0));
  SetBkColor(dc, RGB(255, 255, 255));
  return reinterpret_cast<LRESULT>(white_);
}

void MainWindow::Command(Control control, WORD notification) {
  switch (control) {
    case Control::RadioButtonSTA:
    case Control::RadioButtonAP:
      // The button checked itself, by a click or an arrow key; a click on the checked one, or
      // a click the program made, changes nothing.
      if (notification == BN_CLICKED && control != mode_ && Checked(control)) ModeChecked(control);
      break;
    case Control::CheckBoxPasswordVisible:
    case Control::CheckBoxAPVisible:
    case Control::CheckBoxDynamic:
      if (notification == BN_CLICKED) SetChecked(control, !Checked(control));
      break;
    case Control::ComboBoxEncryption:
      if (notification == CBN_SELCHANGE) fieldRules_.EncryptionChange();
      break;
    case Control::ButtonReadConfig:
      if (notification == BN_CLICKED) RunWorkflow(control, &Workflows::ReadConfigClick);
      break;
    case Control::ButtonSaveConfig:
      if (notification == BN_CLICKED) RunWorkflow(control, &Workflows::SaveConfigClick);
      break;
    case Control::ButtonConvert:
      if (notification == BN_CLICKED) workflows_.ConvertClick();
      break;
    default:
      break;
  }
}

void MainWindow::RunWorkflow(Control button, void (Workflows::*handler)()) {
  if (workflowRunning_) return;  // a message box's loop delivers it
  if (lastEnded_ == button && GetTickCount() - lastEndedAt_ < GetDoubleClickTime()) return;
  workflowRunning_ = true;
  boxDuringWorkflow_ = false;
  // Also when the handler throws: the window shows the error and goes on.
  struct EndOfRun {
    MainWindow& window;
    Control button;
    ~EndOfRun() {
      window.workflowRunning_ = false;
      window.lastEnded_ = window.boxDuringWorkflow_ ? Control::Window : button;
      window.lastEndedAt_ = GetTickCount();
      // Closed once the workflow and its box have ended, not in the middle of them.
      if (window.closeAsked_) PostMessageW(window.window_, WM_CLOSE, 0, 0);
      window.closeAsked_ = false;
    }
  } end{*this, button};
  (workflows_.*handler)();
}

bool MainWindow::CloseWaitsForWorkflow() {
  if (!workflowRunning_) return false;
  closeAsked_ = true;
  return true;
}

void MainWindow::KeepFocus(HWND control) {
  if (control != nullptr && control != window_ && IsChild(window_, control))
    focusToGiveBack_ = control;
}

void MainWindow::GiveFocusBack() {
  HWND target = focusToGiveBack_;
  if (!CanTakeFocus(target, window_)) target = GetNextDlgTabItem(window_, nullptr, FALSE);
  if (CanTakeFocus(target, window_)) SetFocus(target);
}

// The timer's message waits in the thread's queue while a workflow runs, so a probe can come in
// between only while a message box is up, and by then the workflow has closed its connection.
void MainWindow::TimerCheckPrinterTimer() {
  presence_.Tick(printerConnection_.Probe());
}

bool MainWindow::Checked(Control control) const {
  return SendMessageW(Of(control), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// The form toolkit's events: a radio button's click when it becomes checked, a check box's on
// every change; both run the field rules.
void MainWindow::SetChecked(Control control, bool checked) {
  if (Checked(control) == checked) return;
  SendMessageW(Of(control), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  if (IsRadioButton(control)) {
    if (checked) ModeChecked(control);
    return;
  }
  fieldRules_.UpdateFieldStates();
}

void MainWindow::ModeChecked(Control mode) {
  mode_ = mode;
  for (Control button : {Control::RadioButtonSTA, Control::RadioButtonAP}) {
    HWND window = Of(button);
    if (button != mode) SendMessageW(window, BM_SETCHECK, BST_UNCHECKED, 0);
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    SetWindowLongPtrW(window, GWL_STYLE,
                      button == mode ? style | WS_TABSTOP : style & ~LONG_PTR{WS_TABSTOP});
  }
  fieldRules_.UpdateFieldStates();
}

void MainWindow::SetVisible(Control control, bool visible) {
  // SW_SHOWNA shows the control without activating it, so the focus stays where the user has it.
  ShowWindow(Of(control), visible ? SW_SHOWNA : SW_HIDE);
}

void MainWindow::SetEnabled(Control control, bool enabled) {
  if (!enabled && GetFocus() == Of(control)) KeepFocus(Of(control));
  EnableWindow(Of(control), enabled ? TRUE : FALSE);
}

std::string MainWindow::Text(Control control) const {
  return Utf8FromWide(WindowText(Of(control)));
}

void MainWindow::SetText(Control control, std::string_view text) {
  const std::wstring wide = WideFromUtf8(text);
  HWND target = Of(control);
  // Only an edit does something on being given the text it holds.
  if (!IsEdit(control) && WindowText(target) == wide) return;
  SetWindowTextW(target, wide.c_str());
  // Measured from where the control stands now, not from the design: a right-aligned label keeps
  // its present right edge, and a box that once grew stays wide under a shorter text.
  const RECT place = PlaceInParent(target);
  const RECT fitted = FittedPlace(control, place, wide);
  // An edit always ends here, since FittedPlace returns its place unchanged.
  if (EqualRect(&place, &fitted)) return;
  SetWindowPos(target, nullptr, fitted.left, fitted.top, fitted.right - fitted.left,
               fitted.bottom - fitted.top, SWP_NOZORDER | SWP_NOACTIVATE);
  // What a shrinking label leaves behind.
  InvalidateRect(GetParent(target), &place, TRUE);
}

void MainWindow::SetPasswordMasked(bool masked) {
  HWND password = Of(Control::EditPassword);
  // The character 0 turns masking off and shows the typed text.
  SendMessageW(password, EM_SETPASSWORDCHAR, masked ? L'*' : 0, 0);
  InvalidateRect(password, nullptr, TRUE);
}

// Gives -1 (CB_ERR) while no entry is selected.
std::int32_t MainWindow::Encryption() const {
  return static_cast<std::int32_t>(
      SendMessageW(Of(Control::ComboBoxEncryption), CB_GETCURSEL, 0, 0));
}

void MainWindow::SetEncryption(std::int32_t index) {
  // An index of -1 clears the selection, so what Encryption returns can be given back here.
  SendMessageW(Of(Control::ComboBoxEncryption), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// The panel's own state, apart from that of its children, which SetPanelChildEnabled switches one
// by one.
bool MainWindow::PanelEnabled() const {
  return (GetWindowLongPtrW(Of(Control::PanelConfig), GWL_STYLE) & WS_DISABLED) == 0;
}

std::size_t MainWindow::PanelChildCount() const {
  return panelChildren_.size();
}

void MainWindow::SetPanelChildEnabled(std::size_t index, bool enabled) {
  HWND child = panelChildren_.at(index);
  if ((IsWindowEnabled(child) != FALSE) == enabled) return;  // nothing to change or redraw
  if (!enabled && GetFocus() == child) KeepFocus(child);
  EnableWindow(child, enabled ? TRUE : FALSE);
  if (IsWindowVisible(window_))
    RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void MainWindow::SetPanelOwnEnabled(bool enabled) {
  EnableWindow(Of(Control::PanelConfig), enabled ? TRUE : FALSE);
  // The panel's controls took the focus with them; it comes back where the keyboard is ours.
  const HWND focus = GetFocus();
  if (enabled && GetActiveWindow() == window_ && (focus == nullptr || focus == window_))
    GiveFocusBack();
}

// Also the control the next activation gives the focus to, whatever had it before: a box that
// follows leaves it there.
void MainWindow::SelectAllAndFocus(Control control) {
  SendMessageW(Of(control), EM_SETSEL, 0, -1);
  focusToGiveBack_ = Of(control);
  if (GetActiveWindow() == window_) SetFocus(Of(control));
}

void MainWindow::ShowErrorBox(std::string_view text, std::string_view caption) {
  // Noted before the box opens, for the end of the run in RunWorkflow to see.
  if (workflowRunning_) boxDuringWorkflow_ = true;
  MessageBoxW(window_, WideFromUtf8(text).c_str(), WideFromUtf8(caption).c_str(),
              MB_OK | MB_ICONERROR);
}

void MainWindow::ShowPlainMessage(std::string_view text) {
  if (workflowRunning_) boxDuringWorkflow_ = true;
  MessageBoxW(window_, WideFromUtf8(text).c_str(), kProgramName, MB_OK);
}

void MainWindow::ShowUnsentText(std::string_view why, std::string_view caption) {
  ShowErrorBox(why, caption);
}

void MainWindow::LogFailure(std::string_view line) {
  // A string_view need not end in a zero, so the length is passed along with the pointer.
  std::fprintf(stderr, "printer-wifi-config: %.*s\n", static_cast<int>(line.size()), line.data());
}

// Discards key and mouse input waiting for the thread's windows and leaves timers and painting in
// the queue. The loop goes on until neither range holds a message. Mouse messages of the window
// frame, such as a press on the close button, lie outside the range and stay.
void MainWindow::DropQueuedInput() {
  MSG message;
  while (PeekMessageW(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE) ||
         PeekMessageW(&message, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
  }
}

// Rethrows the stored exception to learn its type. One that does not derive from std::exception
// has no text to offer, so its box shows just the caption and the error icon.
void ShowException(HWND owner, std::exception_ptr error) {
  std::string message;
  try {
    std::rethrow_exception(std::move(error));
  } catch (const std::exception& known) {
    message = known.what();
  } catch (...) {
  }
  MessageBoxW(owner, WideFromUtf8(message).c_str(), kProgramName, MB_OK | MB_ICONERROR);
}

}  // namespace pwc
