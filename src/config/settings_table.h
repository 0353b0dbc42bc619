#pragma once

// The seven values, each named once: the printer's key, its kind and limits, where WifiSettings
// keeps it, and the name the command line, its JSON and its profiles give it. What goes over
// every value goes over this table, in its order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "config/address_text.h"
#include "config/config_protocol.h"
#include "config/wifi_settings.h"

namespace pwc {

enum class Setting { Mode, Ssid, Encryption, Password, IpAddress, Netmask, Gateway };

enum class SettingKind {
  Mode,        // kStationMode or kAccessPointMode
  Encryption,  // an index into kEncryptionNames
  Text,        // 8-bit text
  Secret,      // 8-bit text shown only when asked for
  Address,     // four bytes; the ip's 0.0.0.0 in station mode is "dynamic"
};

using SettingMember = std::variant<std::int32_t WifiSettings::*, std::string WifiSettings::*,
                                   IPv4Address WifiSettings::*>;

struct SettingEntry {
  Setting setting;
  const char* key;  // the printer's
  SettingKind kind;
  SettingMember member;
  std::size_t maxBytes;  // texts: the longest a set request carries
  const char* name;      // in profiles, in JSON and in printer-wifi's words
};

// In the order they are read, written and shown.
inline constexpr std::array<SettingEntry, 7> kSettingsTable{{
    {Setting::Mode, kKeyMode, SettingKind::Mode, &WifiSettings::mode, 0, "mode"},
    {Setting::Ssid, kKeySsid, SettingKind::Text, &WifiSettings::ssid, kMaxSsidBytes, "ssid"},
    {Setting::Encryption, kKeyEncrypt, SettingKind::Encryption, &WifiSettings::encryption, 0,
     "encryption"},
    {Setting::Password, kKeyPassword, SettingKind::Secret, &WifiSettings::password,
     kMaxPasswordBytes, "password"},
    {Setting::IpAddress, kKeyIpAddress, SettingKind::Address, &WifiSettings::ipAddress, 0, "ip"},
    {Setting::Netmask, kKeyNetmask, SettingKind::Address, &WifiSettings::netmask, 0, "netmask"},
    {Setting::Gateway, kKeyGateway, SettingKind::Address, &WifiSettings::gateway, 0, "gateway"},
}};

// The entry of a setting; the table holds each in the order of the enumeration.
constexpr const SettingEntry& EntryOf(Setting setting) {
  return kSettingsTable[static_cast<std::size_t>(setting)];
}

// Whether a and b hold the same value of entry.
bool SameValue(const SettingEntry& entry, const WifiSettings& a, const WifiSettings& b);

}  // namespace pwc
