#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "link/prn_channel.h"
#include "link/usb_prn.h"
#include "ui/field_rules.h"
#include "ui/form.h"
#include "ui/layout.h"
#include "ui/workflows.h"

namespace pwc {

// The one window of the program on Windows: the presence strip on top, the settings panel below,
// native controls at the layout's pixels. It owns the printer connection and what the handlers
// keep between events; what the handlers do is the shared rules' and workflows' (ui/).
class MainWindow final : public Form {
 public:
  // language 1 selects the Chinese texts, any other value the English ones.
  explicit MainWindow(HINSTANCE instance, std::int32_t language = 0);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  HWND Window() const { return window_; }
  // One message of the loop: Enter on a button or in the hex field, then the dialog manager's
  // keys (Tab, arrows, Space), then the window.
  void Dispatch(MSG& message);

  bool Checked(Control control) const override;
  void SetChecked(Control control, bool checked) override;
  void SetVisible(Control control, bool visible) override;
  void SetEnabled(Control control, bool enabled) override;
  std::string Text(Control control) const override;
  void SetText(Control control, std::string_view text) override;
  void SetPasswordMasked(bool masked) override;
  std::int32_t Encryption() const override;
  void SetEncryption(std::int32_t index) override;
  bool PanelEnabled() const override;
  std::size_t PanelChildCount() const override;
  void SetPanelChildEnabled(std::size_t index, bool enabled) override;
  void SetPanelOwnEnabled(bool enabled) override;
  void SelectAllAndFocus(Control control) override;
  void ShowErrorBox(std::string_view text, std::string_view caption) override;
  void ShowPlainMessage(std::string_view text) override;
  // In the box: a window on Windows has no terminal that would show the log.
  void ShowUnsentText(std::string_view why, std::string_view caption) override;
  void LogFailure(std::string_view line) override;
  void DropQueuedInput() override;

 private:
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK PanelProcedure(HWND panel, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  // A control's notification: the handler of the layout table it runs.
  void Command(Control control, WORD notification);
  // Read and Save hold the thread and drop the input queued meanwhile: a click while one runs,
  // and the same button's second click within the double-click time after it ended (no box in
  // between), start nothing.
  void RunWorkflow(Control button, void (Workflows::*handler)());
  // True when a workflow runs: the close asked for is remembered for its end.
  bool CloseWaitsForWorkflow();
  void TimerCheckPrinterTimer();
  // The mode button that became checked: the other unchecked, only it a tab stop, one pass of
  // the field rules.
  void ModeChecked(Control mode);
  // What a dialog does for its focus: the control that had it when the window went inactive, or
  // was disabled under it, gets it back on activation and when the panel is enabled again; the
  // first tab stop where that one cannot take it.
  void KeepFocus(HWND control);
  void GiveFocusBack();
  // The control with its designed caption.
  HWND Make(Control control, const wchar_t* windowClass, DWORD style, DWORD extendedStyle = 0);
  void BuildPresenceStrip();
  void BuildSettingsPanel();
  // The layout's pixels at the window's DPI: 96 gives them as they are, 144 half as many again.
  int Scaled(int pixels) const;
  RECT Scaled(const Place& place) const;
  void MakeFonts();
  void Centre();
  void DpiChanged(UINT dpi, const RECT& suggested);
  void FitEncryptionList();
  RECT CreationPlace(Control control) const;
  RECT FittedPlace(Control control, RECT place, const std::wstring& text) const;
  HFONT FontOf(Control control) const;
  void ApplySpokenNames();
  HWND Of(Control control) const { return controls_.at(static_cast<std::size_t>(control)); }
  bool Is(HWND window, Control control) const { return window == Of(control); }
  LRESULT StaticColours(HDC dc, HWND control);

  const std::int32_t uiLanguage_;
  HINSTANCE instance_;
  UsbPrn printerConnection_;
  PrnChannel requestChannel_{printerConnection_};
  FieldRules fieldRules_{*this};
  PresenceIndicator presence_{*this, fieldRules_};
  Workflows workflows_{*this, fieldRules_, printerConnection_, requestChannel_, uiLanguage_};
  UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
  HFONT font_ = nullptr;  // both at the window's DPI
  HFONT indicatorFont_ = nullptr;
  HDC measuring_ = nullptr;  // holds no bitmap: only measures text
  HBRUSH white_ = nullptr;
  HWND window_ = nullptr;
  std::array<HWND, kControlCount> controls_{};
  std::vector<HWND> panelChildren_;  // PanelConfig's, in the order they were made
  HWND focusToGiveBack_ = nullptr;
  Control mode_ = Control::RadioButtonSTA;  // the mode button the field rules last saw checked
  bool workflowRunning_ = false;
  bool boxDuringWorkflow_ = false;
  bool closeAsked_ = false;              // during a workflow: the window closes once it has ended
  Control lastEnded_ = Control::Window;  // the button whose workflow ended last, if it may repeat
  DWORD lastEndedAt_ = 0;                // GetTickCount()'s
};

// Shows error in an error box under the program's name: the message of a std::exception, an
// empty text for anything else.
void ShowException(HWND owner, std::exception_ptr error);

// Runs handler and returns what it returns. What it throws is shown in an error box owned by
// owner, and 0 returned: the window goes on, as under a form toolkit's message loop.
template <typename Handler>
LRESULT ShowingErrors(HWND owner, Handler&& handler) {
  try {
    return handler();
  } catch (...) {
    ShowException(owner, std::current_exception());
    return 0;
  }
}

}  // namespace pwc
