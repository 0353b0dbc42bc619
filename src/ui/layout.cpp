/*
 * Holds the window's designed geometry, control names and fixed captions in one constant table,
 * and answers questions about single controls from it. The lookups go through Of, which uses the
 * Control value as the row index. PlaceAtCreation starts from the designed place and moves the few
 * controls that are made elsewhere.
 */
#include "ui/layout.h"

#include <array>

namespace pwc {
namespace {

// One row of kLayout. Rows must follow the order of Control: a swapped pair compiles and gives
// both controls the wrong place, and a row too few leaves the last control with a null name.
struct Designed {
  const char* name;
  Place place;
  const char* caption = "";
};

// Indexed by Control.
constexpr std::array<Designed, kControlCount> kLayout{{
    {"MainWindow", {0, 0, kClientWidth, kClientHeight}},
    {"PanelPrinterInfo", {0, 0, 398, 61}},
    {"ImagePrinter", {16, 16, 32, 32}},
    {"SeparatorLine", {0, 61, 398, 12}},
    {"LabelPrinterInfo", {68, 24, 96, 19}},
    {"ImagePrinterDark", {16, 42, 32, 32}},
    {"LabelPrinterInfoDark", {68, 49, 240, 19}},
    {"PanelConfig", {0, 73, 398, 353}},
    {"LabelWifiMode", {27, 18, 69, 18}},
    {"LabelSSID", {59, 48, 37, 18}, "SSID:"},
    {"LabelEncryption", {25, 85, 72, 18}},
    {"LabelPassword", {30, 120, 66, 18}},
    {"LabelIPAddress", {25, 155, 71, 18}},
    {"LabelNetmask", {33, 190, 63, 18}},
    {"RadioButtonSTA", {112, 19, 64, 17}, "STA"},
    {"RadioButtonAP", {171, 19, 64, 17}, "AP"},
    {"EditSSID", {112, 47, 161, 26}},
    {"ComboBoxEncryption", {112, 82, 145, 26}},
    {"EditPassword", {112, 117, 161, 26}},
    {"EditIPAddress", {112, 152, 161, 26}},
    {"EditNetmask", {112, 187, 161, 26}},
    {"LabelGateway", {34, 225, 62, 18}},
    {"EditGateway", {112, 222, 161, 26}},
    {"ButtonReadConfig", {25, 309, 110, 33}},
    {"ButtonSaveConfig", {264, 309, 110, 33}},
    {"CheckBoxPasswordVisible", {284, 121, 65, 17}},
    {"CheckBoxDynamic", {284, 156, 97, 17}},
    {"CheckBoxAPVisible", {284, 51, 65, 17}},
    {"LabelPasswordConvert", {7, 264, 97, 18}},
    {"EditHexPassword", {112, 261, 169, 26}},
    {"ButtonConvert", {296, 264, 75, 25}},
}};

constexpr int kConverterLabelLeftDefault = 6;

const Designed& Of(Control control) {
  return kLayout.at(static_cast<std::size_t>(control));
}

}  // namespace

Place DesignedPlace(Control control) {
  return Of(control).place;
}

const char* ControlName(Control control) {
  return Of(control).name;
}

const char* DesignedCaption(Control control) {
  return Of(control).caption;
}

// Relies on the order of Control: everything declared after PanelConfig stands on the panel, and
// the panel itself does not. A new control for the window or the strip must be declared before
// PanelConfig.
bool OnSettingsPanel(Control control) {
  return control > Control::PanelConfig;
}

bool RightAligned(Control control) {
  switch (control) {
    case Control::LabelWifiMode:
    case Control::LabelSSID:
    case Control::LabelEncryption:
    case Control::LabelPassword:
    case Control::LabelIPAddress:
    case Control::LabelNetmask:
    case Control::LabelGateway:
      return true;
    default:
      return false;
  }
}

Place PlaceAtCreation(Control control, std::int32_t language) {
  Place place = DesignedPlace(control);
  // Only the position is taken over, the size stays: LabelPrinterInfoDark moves from top 49 to 24
  // and remains 240 wide.
  if (control == Control::ImagePrinterDark || control == Control::LabelPrinterInfoDark) {
    const Place bright = DesignedPlace(
        control == Control::ImagePrinterDark ? Control::ImagePrinter : Control::LabelPrinterInfo);
    place.left = bright.left;
    place.top = bright.top;
  }
  // Left becomes 34 for language 1 and 6 for any other, so the designed 7 is used in neither case.
  if (control == Control::LabelPasswordConvert)
    place.left =
        language == 1 ? DesignedPlace(Control::LabelGateway).left : kConverterLabelLeftDefault;
  return place;
}

}  // namespace pwc
