/*
 * Turns mode and encryption values into names and back, and moves the seven settings between
 * WifiSettings and a printer. ReadSettings and WriteSettings walk kSettingsTable, where std::visit
 * on the entry's member pointer picks the GetValue or SetValue overload for the field's type. Both
 * hold a PrnChannel::Sequence throughout, so that bytes arriving unasked between two requests fail
 * the exchange instead of passing for an answer.
 */
#include "config/wifi_settings.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <string>
#include <variant>

#include "config/settings_table.h"
#include "link/prn_channel.h"

namespace pwc {
namespace {

// A printer answers within a few milliseconds.
constexpr std::chrono::milliseconds kSilenceAfterRead{10};

// One value's exchange, by the type WifiSettings keeps it in.
Result GetValue(PrnChannel& channel, const char* key, std::int32_t& value) {
  return GetConfigInt(channel, key, value);
}

Result GetValue(PrnChannel& channel, const char* key, std::string& text) {
  char buffer[256];
  Result got = GetConfigString(channel, key, buffer);
  if (got) text = buffer;  // up to the first NUL, which GetConfigString guarantees
  return got;
}

Result GetValue(PrnChannel& channel, const char* key, IPv4Address& address) {
  return GetConfigAddress(channel, key, address);
}

Result SetValue(PrnChannel& channel, const char* key, std::int32_t value) {
  return SetConfigInt(channel, key, value);
}

Result SetValue(PrnChannel& channel, const char* key, const std::string& text) {
  // A NUL inside text ends the value sent at that point.
  return SetConfigString(channel, key, text.c_str());
}

Result SetValue(PrnChannel& channel, const char* key, const IPv4Address& address) {
  return SetConfigBytes(channel, key, address.bytes);
}

}  // namespace

bool SameLetters(std::string_view a, std::string_view b) {
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  // Given both ends, std::equal also compares lengths, so "WPA" does not match "WPA_PSK".
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [&lower](char x, char y) { return lower(x) == lower(y); });
}

std::optional<std::string_view> EncryptionName(std::int32_t encryption) {
  // Settings keep the printer's raw index, so it may lie outside the table; a negative one would
  // turn into a huge subscript in the cast below.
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

std::int32_t EncryptionFromPrinter(std::int32_t sent) {
  // Going through unsigned sends negative values to the top: -1 becomes 4294967295 and so ends as
  // 5, just as 7 does.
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
  // A short answer leaves address untouched; bytes after the fourth are ignored.
  if (count < 4) {
    return Result{Failure::Malformed, key, std::to_string(count) + " address bytes"};
  }
  std::copy_n(buffer, 4, address.bytes);
  return {};
}

bool SameValue(const SettingEntry& entry, const WifiSettings& a, const WifiSettings& b) {
  return std::visit([&](auto member) { return a.*member == b.*member; }, entry.member);
}

bool SettingsRead::Has(const char* key) const {
  // Values are read in table order, so the first keysRead entries are the ones read: with 2, only
  // mode and ssid are found.
  for (std::size_t i = 0; i < keysRead; ++i) {
    if (std::strcmp(kSettingsTable[i].key, key) == 0) return true;
  }
  return false;
}

SettingsRead ReadSettings(PrnChannel& channel) {
  const PrnChannel::Sequence sequence(channel);
  SettingsRead read;
  for (const SettingEntry& entry : kSettingsTable) {
    read.result =
        std::visit([&](auto member) { return GetValue(channel, entry.key, read.settings.*member); },
                   entry.member);
    // Leaves before the count goes up, so the key that failed is not counted as read.
    if (!read.result) break;
    ++read.keysRead;
  }
  // The printer's answer to the last request may come behind one it sent unasked.
  if (read.result) {
    // Transact notices stray bytes only at the next request, and after the last value there is
    // none, hence this wait. If it fails, keysRead is already 7 and Has finds every key, so only
    // result shows the failure.
    read.result = channel.ExpectSilence(kSilenceAfterRead);
    if (!read.result) read.result.step = kSettingsTable.back().key;
  }
  return read;
}

Result WriteSettings(PrnChannel& channel, const WifiSettings& settings, Restart restart) {
  // Lives until the return, so the commit and the reset belong to the same sequence as the values.
  const PrnChannel::Sequence sequence(channel);
  for (const SettingEntry& entry : kSettingsTable) {
    Result sent = std::visit(
        [&](auto member) { return SetValue(channel, entry.key, settings.*member); }, entry.member);
    if (!sent) return sent;
  }
  // Reached only when all seven values went through; the restart follows the commit because values
  // not yet committed are not stored.
  if (Result committed = CommitConfig(channel, kCommandCommit); !committed) return committed;
  if (restart == Restart::No) return {};
  return ResetPrinter(channel, kCommandReset);
}

}  // namespace pwc
