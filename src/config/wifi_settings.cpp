/*
 * Translates the Wi-Fi values between names and numbers and carries all seven over the channel.
 * Reading and writing make one exchange per value in a fixed order and stop at the first failure,
 * whose Result reaches the caller. A write stores the values by a commit only after the last one
 * is accepted. Reading keeps a mode or encryption as sent; fitting it to the known values is a
 * separate step for the caller.
 */
#include "config/wifi_settings.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

namespace pwc {
namespace {

// On failure text keeps what it held, so a value that was not read stays at its default.
Result GetText(PrnChannel& channel, const char* key, std::string& text) {
  char buffer[256];
  Result got = GetConfigString(channel, key, buffer);
  if (got) text = buffer;  // up to the first NUL, which GetConfigString guarantees
  return got;
}

}  // namespace

bool SameLetters(std::string_view a, std::string_view b) {
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  // With both ends passed, std::equal also compares lengths: "WPA" does not match "WPA_PSK".
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [&lower](char x, char y) { return lower(x) == lower(y); });
}

std::optional<std::string_view> EncryptionName(std::int32_t encryption) {
  // Has to come before the cast, which would turn a negative index into a huge one.
  if (encryption < 0 || encryption > kLastEncryption) return std::nullopt;
  return kEncryptionNames[static_cast<std::size_t>(encryption)];
}

std::optional<std::int32_t> EncryptionFromName(std::string_view name) {
  for (std::size_t i = 0; i < kEncryptionNames.size(); ++i) {
    if (SameLetters(name, kEncryptionNames[i])) return static_cast<std::int32_t>(i);
  }
  return std::nullopt;
}

std::string_view ModeName(std::int32_t mode) {
  return mode == kStationMode ? "STA" : "AP";
}

std::optional<std::int32_t> ModeFromName(std::string_view name) {
  if (SameLetters(name, "sta")) return kStationMode;
  if (SameLetters(name, "ap")) return kAccessPointMode;
  return std::nullopt;
}

std::int32_t ModeFromPrinter(std::int32_t sent) {
  return sent == kStationMode ? kStationMode : kAccessPointMode;
}

// Taken unsigned, -1 is 4294967295 and so becomes 5, just as 9 does; 3 stays 3.
std::int32_t EncryptionFromPrinter(std::int32_t sent) {
  return static_cast<std::int32_t>(
      std::min(static_cast<std::uint32_t>(sent), static_cast<std::uint32_t>(kLastEncryption)));
}

bool IsDynamic(const WifiSettings& settings) {
  return settings.mode == kStationMode && settings.ipAddress == kDynamicAddress;
}

Result GetConfigAddress(PrnChannel& channel, const char* key, IPv4Address& address) {
  std::uint8_t buffer[256];
  std::size_t count = 0;
  if (Result got = GetConfigBytes(channel, key, buffer, count); !got) return got;
  // Checked before the copy, so a short answer leaves address untouched and no unset buffer bytes
  // are used. Bytes behind the fourth are ignored.
  if (count < 4) {
    return Result{Failure::Malformed, key, std::to_string(count) + " address bytes"};
  }
  std::copy_n(buffer, 4, address.bytes);
  return {};
}

// Compares the position of key with the count read: after 3 values the encryption (position 2) was
// read, the password (position 3) was not. An unknown key gets position 7, which keysRead never
// exceeds.
bool SettingsRead::Has(const char* key) const {
  const auto at = std::find_if(kSettingKeys.begin(), kSettingKeys.end(),
                               [key](const char* known) { return std::strcmp(known, key) == 0; });
  return static_cast<std::size_t>(at - kSettingKeys.begin()) < keysRead;
}

SettingsRead ReadSettings(PrnChannel& channel) {
  SettingsRead read;
  WifiSettings& values = read.settings;
  // Each get runs only while every one before it succeeded.
  const auto get = [&read](const auto& exchange) {
    if (!read.result) return;
    read.result = exchange();
    // Counts successes only, and none follows a failure, so the values read are always the first
    // ones. Has relies on the calls below keeping the order of kSettingKeys.
    if (read.result) ++read.keysRead;
  };
  get([&] { return GetConfigInt(channel, kKeyMode, values.mode); });
  get([&] { return GetText(channel, kKeySsid, values.ssid); });
  get([&] { return GetConfigInt(channel, kKeyEncrypt, values.encryption); });
  get([&] { return GetText(channel, kKeyPassword, values.password); });
  get([&] { return GetConfigAddress(channel, kKeyIpAddress, values.ipAddress); });
  get([&] { return GetConfigAddress(channel, kKeyNetmask, values.netmask); });
  get([&] { return GetConfigAddress(channel, kKeyGateway, values.gateway); });
  return read;
}

Result WriteSettings(PrnChannel& channel, const WifiSettings& settings, Restart restart) {
  Result result;
  const auto next = [&result](Result sent) {
    result = std::move(sent);
    return result.ok();
  };
  // Each exchange is an argument of next, so && keeps it from being sent once an earlier one
  // failed. result then holds the last exchange made: the failure, or the final success. The
  // commit has to follow all seven values, and the reset the commit. With Restart::No the chain
  // ends at the commit.
  next(SetConfigInt(channel, kKeyMode, settings.mode)) &&
      next(SetConfigString(channel, kKeySsid, settings.ssid.c_str())) &&
      next(SetConfigInt(channel, kKeyEncrypt, settings.encryption)) &&
      next(SetConfigString(channel, kKeyPassword, settings.password.c_str())) &&
      next(SetConfigBytes(channel, kKeyIpAddress, settings.ipAddress.bytes)) &&
      next(SetConfigBytes(channel, kKeyNetmask, settings.netmask.bytes)) &&
      next(SetConfigBytes(channel, kKeyGateway, settings.gateway.bytes)) &&
      next(CommitConfig(channel, kCommandCommit)) &&
      (restart == Restart::No || next(ResetPrinter(channel, kCommandReset)));
  return result;
}

}  // namespace pwc
