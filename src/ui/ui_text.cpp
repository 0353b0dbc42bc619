/*
 * Supplies the window's wording in English or Chinese: captions, error messages and the names a
 * screen reader speaks. The texts lie in constant tables, InLanguage picks the side, and no state
 * is kept between calls. kCaptions ties controls to texts and serves both ApplyTexts, which fills
 * a whole form, and CaptionAtCreation, which answers for one control, so the two agree.
 */
#include "ui/ui_text.h"

#include <array>
#include <cstdio>

#include "platform/latin1_text.h"
#include "ui/layout.h"

namespace pwc {
namespace {

// Indexed by TextId.
constexpr std::array<TextPair, txError + 1> kTexts{{
    {"Printer Wifi Config Tool", "打印机Wifi设置工具"},
    {"Printer Found", "打印机已连接"},
    {"Please Plug In Printer's USB Cable", "请连接打印机USB数据线"},
    {"Visible", "可见"},
    {"WIFI Mode", "WIFI模式"},
    {"Encryption", "加密模式"},
    {"Password", "密码"},
    {"IPAddress", "IP地址"},
    {"Dynamic", "动态分配"},
    {"Netmask", "网络掩码"},
    {"Gateway", "网关地址"},
    {"Password For", "密码转换"},
    {"Convert", "转换"},
    {"Read Config", "读取设置"},
    {"Save Config", "保存设置"},
    {"SSID", "SSID"},
    {"Value Error", "设置错误"},
    {"Error", "错误"},
}};

// A control's text and what follows it in either language. List a control once: with two rows
// CaptionAtCreation would return the first, while ApplyTexts would leave the last.
struct Caption {
  Control control;
  TextId text;
  const char* suffix;
};

// In the order they are applied.
constexpr Caption kCaptions[] = {
    {Control::LabelPrinterInfo, txPrinterFound, ""},
    {Control::LabelPrinterInfoDark, txPlugIn, ""},
    {Control::Window, txTitle, " QTX-1.0"},
    {Control::CheckBoxAPVisible, txVisible, ""},
    {Control::LabelWifiMode, txWifiMode, ":"},
    {Control::LabelEncryption, txEncryption, ":"},
    {Control::LabelPassword, txPassword, ":"},
    {Control::CheckBoxPasswordVisible, txVisible, ""},
    {Control::LabelIPAddress, txIpAddress, ":"},
    {Control::CheckBoxDynamic, txDynamic, ""},
    {Control::LabelNetmask, txNetmask, ":"},
    {Control::LabelGateway, txGateway, ":"},
    {Control::LabelPasswordConvert, txPasswordFor, ":"},
    {Control::ButtonConvert, txConvert, ""},
    {Control::ButtonReadConfig, txReadConfig, ""},
    {Control::ButtonSaveConfig, txSaveConfig, ""},
};

// Each name holds the caption it stands for, so that the control can be called by what it shows.
constexpr TextPair kPrinterFoundPicture{"Printer found", "已找到打印机"};
constexpr TextPair kNoPrinterPicture{"No printer found", "未找到打印机"};
constexpr TextPair kPasswordVisibleBox{"Password Visible", "密码可见"};
constexpr TextPair kAccessPointVisibleBox{"Access Point Visible", "接入点可见"};
constexpr TextPair kPresenceStrip{"Printer status", "打印机状态"};
constexpr TextPair kSeparator{"Separator", "分隔线"};
constexpr TextPair kSettingsPanel{"Wi-Fi settings", "Wifi设置"};
constexpr TextPair kHexPasswordHelp{
    "Hexadecimal bytes; Convert puts their text into the password field",
    "十六进制字节；转换后填入密码"};

// Around the character of UnsentCharacterText, after the field's name.
constexpr TextPair kUnsentBefore{": the character ", "：字符 "};
// The spaces at the joints belong to these texts, since UnsentCharacterText adds none.
constexpr TextPair kUnsentAfter{" cannot be sent to the printer", " 无法发送到打印机"};

// "U+20AC": four hexadecimal digits at least.
std::string CodePointText(char32_t code) {
  std::array<char, 16> text{};
  // Longer codes keep all their digits, as in "U+1F600". Even eight digits need 11 bytes with the
  // prefix and the NUL, so the buffer suffices.
  std::snprintf(text.data(), text.size(), "U+%04X", static_cast<unsigned>(code));
  return text.data();
}

}  // namespace

std::string InLanguage(const TextPair& text, std::int32_t language) {
  return language == 1 ? text.chinese : text.english;
}

// The id is the row index, so kTexts must keep the order of TextId, and txError must stay the last
// id because the table's size comes from it. An id outside the table makes at() throw.
std::string UiText(TextId id, std::int32_t language) {
  return InLanguage(kTexts.at(static_cast<std::size_t>(id)), language);
}

std::string SsidErrorText(std::int32_t language) {
  return UiText(txSsid, language) + UiText(txValueError, language);
}

std::string UnsentCharacterText(Control field, std::string_view character, std::int32_t language) {
  const Utf8Character front = character.empty() ? Utf8Character{} : FrontCharacter(character);
  // A front character of length zero is reported as U+FFFD.
  const char32_t code = front.length == 0 ? 0xFFFD : front.code;
  // Codes below 0x20 and from 0x7F to 0x9F are control characters and appear by number alone: a
  // NUL gives U+0000, while 0x20AC gives the quoted character and its number.
  const bool shows = code >= 0x20 && (code < 0x7F || code > 0x9F);
  std::string shown;
  if (shows) {
    shown.append("\"").append(character.substr(0, front.length)).append("\" (");
    shown.append(CodePointText(code)).append(")");
  } else {
    shown = CodePointText(code);
  }
  // Any field other than EditSSID is named as the password.
  const TextId name = field == Control::EditSSID ? txSsid : txPassword;
  return UiText(name, language) + InLanguage(kUnsentBefore, language) + shown +
         InLanguage(kUnsentAfter, language);
}

void ApplyTexts(Form& form, std::int32_t language) {
  for (const Caption& caption : kCaptions) {
    form.SetText(caption.control, UiText(caption.text, language) + caption.suffix);
  }
}

// LabelSSID has no row in kCaptions and falls through to its designed "SSID:"; EditSSID has
// neither and gets an empty string.
std::string CaptionAtCreation(Control control, std::int32_t language) {
  for (const Caption& caption : kCaptions) {
    if (caption.control == control) return UiText(caption.text, language) + caption.suffix;
  }
  return DesignedCaption(control);
}

std::string SpokenName(Control control, std::int32_t language) {
  switch (control) {
    case Control::PanelPrinterInfo:
      return InLanguage(kPresenceStrip, language);
    case Control::SeparatorLine:
      return InLanguage(kSeparator, language);
    case Control::PanelConfig:
      return InLanguage(kSettingsPanel, language);
    case Control::ImagePrinter:
      return InLanguage(kPrinterFoundPicture, language);
    case Control::ImagePrinterDark:
      return InLanguage(kNoPrinterPicture, language);
    case Control::CheckBoxPasswordVisible:
      return InLanguage(kPasswordVisibleBox, language);
    case Control::CheckBoxAPVisible:
      return InLanguage(kAccessPointVisibleBox, language);
    case Control::EditSSID:
      return UiText(txSsid, language);
    case Control::ComboBoxEncryption:
      return UiText(txEncryption, language);
    case Control::EditPassword:
      return UiText(txPassword, language);
    case Control::EditIPAddress:
      return UiText(txIpAddress, language);
    case Control::EditNetmask:
      return UiText(txNetmask, language);
    case Control::EditGateway:
      return UiText(txGateway, language);
    case Control::EditHexPassword:
      return UiText(txPasswordFor, language);
    // CheckBoxDynamic, the mode buttons, the push buttons and the labels end here, as does the
    // window. A new edit or picture needs a case of its own, or it gets an empty name.
    default:
      return {};
  }
}

std::string HexPasswordHelp(std::int32_t language) {
  return InLanguage(kHexPasswordHelp, language);
}

}  // namespace pwc
