// A handler that throws: its error in a box, and the window answering the next message.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdexcept>
#include <string>

#include "win32/main_window.h"
#include "window_text.h"

namespace pwc {
namespace {

// Tests send messages to a window whose procedure runs each handler through ShowingErrors.
// SendMessageW does not return while an error box is open, so the test cannot close the box
// itself. A thread timer started in SetUp does it: the box's message loop dispatches the tick to
// CloseBox, which fills the shared `seen` and posts OK. Only then does the send return, and the
// test checks its result and `seen`.
constexpr UINT kThrowsKnown = WM_APP;
constexpr UINT kThrowsOther = WM_APP + 1;
constexpr UINT kAnswers = WM_APP + 2;

struct SeenBox {
  int count = 0;
  std::wstring caption;
  std::wstring text;
  bool errorIcon = false;
  int buttons = 0;
};

// What the box-closing timer saw; the timer's callback takes no context of its own.
SeenBox seen;

// Runs inside the box's own loop: notes what the thread's box shows, then presses OK.
void CALLBACK CloseBox(HWND, UINT, UINT_PTR, DWORD) {
  HWND box = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM found) -> BOOL {
        // #32770 is the system's dialog class, which message boxes use; the test's own window has
        // another class and is passed over.
        if (ClassOf(window) != L"#32770" || !IsWindowVisible(window)) return TRUE;
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&box));
  // A tick can come before a box is visible; the timer repeats, so a later one finds it.
  if (box == nullptr) return;
  ++seen.count;
  seen.caption = TextOf(box);
  seen.text.clear();
  seen.errorIcon = false;
  seen.buttons = 0;
  // With a null instance this yields the shared system icon, so handles can be compared and
  // nothing needs destroying.
  const HICON error = LoadIconW(nullptr, MAKEINTRESOURCEW(32513));  // IDI_ERROR
  for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    const std::wstring kind = ClassOf(child);
    const auto style = GetWindowLongPtrW(child, GWL_STYLE);
    if (kind == L"Button" && IsWindowVisible(child)) ++seen.buttons;
    if (kind != L"Static") continue;
    // Icon and message text are both Static controls; the mask leaves just the type bits, so other
    // style flags don't disturb the comparison.
    if ((style & SS_TYPEMASK) == SS_ICON) {
      seen.errorIcon = IsWindowVisible(child) &&
                       reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0)) == error;
    } else {
      seen.text += TextOf(child);
    }
  }
  // Posted, not sent, so this callback returns before the box handles the click.
  PostMessageW(box, WM_COMMAND, IDOK, 0);
}

// Handlers run as the program's window runs them.
LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kThrowsKnown:
      return ShowingErrors(window,
                           []() -> LRESULT { throw std::runtime_error("the printer went away"); });
    case kThrowsOther:
      return ShowingErrors(window, []() -> LRESULT { throw 42; });
    case kAnswers:
      return ShowingErrors(window, [] { return LRESULT{7}; });
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

class ShowingErrorsTest : public testing::Test {
 protected:
  void SetUp() override {
    seen = {};
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"ShowingErrorsTest";
    // In a process that runs both tests, the second registration fails because the class exists;
    // window creation then uses the first one.
    RegisterClassW(&windowClass);
    window_ = CreateWindowExW(0, L"ShowingErrorsTest", L"handlers", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                              100, nullptr, nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(window_, nullptr);
    // Without a window the timer belongs to this thread, and the returned id is what KillTimer
    // needs.
    timer_ = SetTimer(nullptr, 0, 20, CloseBox);
    ASSERT_NE(timer_, 0u);
  }
  void TearDown() override {
    KillTimer(nullptr, timer_);
    DestroyWindow(window_);
  }

  HWND window_ = nullptr;
  UINT_PTR timer_ = 0;
};

TEST_F(ShowingErrorsTest, AnErrorIsShownAndTheWindowGoesOn) {
  EXPECT_EQ(SendMessageW(window_, kThrowsKnown, 0, 0), 0);
  EXPECT_EQ(seen.count, 1);
  EXPECT_EQ(seen.caption, L"printer-wifi-config");
  EXPECT_EQ(seen.text, L"the printer went away");
  EXPECT_TRUE(seen.errorIcon);
  EXPECT_EQ(seen.buttons, 1);
  EXPECT_EQ(SendMessageW(window_, kAnswers, 0, 0), 7);
  // Still 1: the handler that answered normally raised no box.
  EXPECT_EQ(seen.count, 1);
}

TEST_F(ShowingErrorsTest, AnythingElseThrownShowsAnEmptyErrorBox) {
  // An int is no std::exception and carries no message, hence the empty text expected below.
  EXPECT_EQ(SendMessageW(window_, kThrowsOther, 0, 0), 0);
  EXPECT_EQ(seen.count, 1);
  EXPECT_EQ(seen.caption, L"printer-wifi-config");
  EXPECT_EQ(seen.text, L"");
  EXPECT_TRUE(seen.errorIcon);
  EXPECT_EQ(SendMessageW(window_, kAnswers, 0, 0), 7);
}

}  // namespace
}  // namespace pwc
