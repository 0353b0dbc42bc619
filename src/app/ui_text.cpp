/*
 * Looks up interface texts by id in a constant table and turns the chosen half of the pair into a
 * QString. The table's rows must stay in the order of TextId, because the id is used directly as
 * the index.
 */
#include "app/ui_text.h"

#include <array>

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

}  // namespace

QString InLanguage(const TextPair& text, std::int32_t language) {
  return QString::fromUtf8(language == 1 ? text.chinese : text.english);
}

QString UiText(TextId id, std::int32_t language) {
  // at() throws std::out_of_range for an id outside the table.
  return InLanguage(kTexts.at(static_cast<std::size_t>(id)), language);
}

}  // namespace pwc
