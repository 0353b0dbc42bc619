// The window moved to a monitor of another DPI: WM_DPICHANGED lays every control out again at the
// layout's pixels scaled by the new DPI, in a font scaled the same way, and back.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "ui/layout.h"
#include "win32/main_window.h"
#include "window_text.h"

namespace pwc {
namespace {

constexpr int kFirstControlId = 100;  // the window's control ids: 100 + Control

int Scaled(int pixels, UINT dpi) {
  return MulDiv(pixels, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

HWND ControlOf(HWND window, Control control) {
  return FindChildById(window, kFirstControlId + static_cast<int>(control));
}

RECT InParent(HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// What Windows sends when the window crosses to a monitor of dpi: the window's frame for it.
void MoveToDpi(HWND window, UINT dpi) {
  RECT suggested{0, 0, Scaled(kClientWidth, dpi), Scaled(kClientHeight, dpi)};
  AdjustWindowRectExForDpi(&suggested, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)),
                           FALSE, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)), dpi);
  OffsetRect(&suggested, 40 - suggested.left, 40 - suggested.top);
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

void ExpectLayoutAt(HWND window, UINT dpi) {
  SCOPED_TRACE(std::to_string(dpi) + " dpi");
  RECT client{};
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, Scaled(kClientWidth, dpi));
  EXPECT_EQ(client.bottom, Scaled(kClientHeight, dpi));
  // Controls that keep their designed size; labels and boxes fit their text.
  for (Control control :
       {Control::PanelPrinterInfo, Control::SeparatorLine, Control::PanelConfig,
        Control::ImagePrinter, Control::EditSSID, Control::EditPassword, Control::EditIPAddress,
        Control::EditNetmask, Control::EditGateway, Control::ButtonReadConfig,
        Control::ButtonSaveConfig, Control::EditHexPassword, Control::ButtonConvert}) {
    SCOPED_TRACE(ControlName(control));
    const Place designed = DesignedPlace(control);
    const RECT place = InParent(ControlOf(window, control));
    EXPECT_LE(std::abs(place.left - Scaled(designed.left, dpi)), 1);
    EXPECT_LE(std::abs(place.top - Scaled(designed.top, dpi)), 1);
    EXPECT_LE(std::abs(place.right - Scaled(designed.left + designed.width, dpi)), 1);
    EXPECT_LE(std::abs(place.bottom - Scaled(designed.top + designed.height, dpi)), 1);
  }
  for (Control control : {Control::LabelWifiMode, Control::LabelGateway}) {
    SCOPED_TRACE(ControlName(control));
    const Place designed = DesignedPlace(control);
    const RECT place = InParent(ControlOf(window, control));
    EXPECT_LE(std::abs(place.right - Scaled(designed.left + designed.width, dpi)), 1);
    EXPECT_LE(std::abs(place.top - Scaled(designed.top, dpi)), 1);
  }
  const RECT field = InParent(ControlOf(window, Control::ComboBoxEncryption));
  EXPECT_LE(std::abs((field.bottom - field.top) - Scaled(26, dpi)), 1);
  LOGFONTW font{};
  GetObjectW(
      reinterpret_cast<HFONT>(SendMessageW(ControlOf(window, Control::EditSSID), WM_GETFONT, 0, 0)),
      sizeof font, &font);
  EXPECT_EQ(font.lfHeight, -Scaled(kFontHeight, dpi));
}

TEST(DpiChange, EveryControlScalesWithTheMonitor) {
  MainWindow window(GetModuleHandleW(nullptr));
  const UINT start = GetDpiForWindow(window.Window());
  ExpectLayoutAt(window.Window(), start);
  for (UINT dpi : {144u, 120u, start}) {
    MoveToDpi(window.Window(), dpi);
    ExpectLayoutAt(window.Window(), dpi);
  }
}

}  // namespace
}  // namespace pwc
