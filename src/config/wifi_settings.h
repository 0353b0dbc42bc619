#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/address_text.h"
#include "config/config_protocol.h"
#include "link/result.h"

namespace pwc {

class PrnChannel;

inline constexpr std::int32_t kStationMode = 0;
inline constexpr std::int32_t kAccessPointMode = 1;

// The encryption methods, by the index the printer keeps.
inline constexpr std::array<const char*, 6> kEncryptionNames{
    "AUTO", "WEP", "WPA_PSK", "WPA2_PSK", "WPA_WPA2_PSK", "WPA2_ENTERPRISE"};
inline constexpr std::int32_t kAutoEncryption = 0;
inline constexpr std::int32_t kLastEncryption = std::int32_t{kEncryptionNames.size()} - 1;

// The seven Wi-Fi values of a printer, as a save sends them. Read from a printer, a mode or
// encryption outside the known values stays as the printer holds it, so that it differs from
// every known one; ModeFromPrinter and EncryptionFromPrinter say how the window takes it.
struct WifiSettings {
  std::int32_t mode = kStationMode;           // or kAccessPointMode
  std::string ssid;                           // 8-bit text
  std::int32_t encryption = kLastEncryption;  // an index into kEncryptionNames
  std::string password;                       // 8-bit text
  IPv4Address ipAddress;                      // kDynamicAddress: assigned by the network
  IPv4Address netmask;
  IPv4Address gateway;
  bool operator==(const WifiSettings&) const = default;
};

// --- The rules on values ---

// Whether two words are the same but for the case of their ASCII letters, as the names below
// are taken.
bool SameLetters(std::string_view a, std::string_view b);

// The name of an encryption index; nothing for an index out of range.
std::optional<std::string_view> EncryptionName(std::int32_t encryption);
// The index of a name, in any letter case.
std::optional<std::int32_t> EncryptionFromName(std::string_view name);
std::string_view ModeName(std::int32_t mode);                     // "STA" or "AP"
std::optional<std::int32_t> ModeFromName(std::string_view name);  // "sta" / "ap", any case

// A mode as the window takes it from the printer: 0 is station mode, anything else access point.
std::int32_t ModeFromPrinter(std::int32_t sent);
// An encryption as the window takes it from the printer: taken unsigned, anything above the last
// is the last.
std::int32_t EncryptionFromPrinter(std::int32_t sent);

// Choosing AUTO empties the password: the printer negotiates without one.
inline bool EncryptionClearsPassword(std::int32_t encryption) {
  return encryption == kAutoEncryption;
}

// Station mode with the address 0.0.0.0: the network assigns the address.
bool IsDynamic(const WifiSettings& settings);

// The longest texts a set request carries in its 128 bytes, the text's NUL not counted.
inline constexpr std::size_t MaxTextBytes(std::size_t keySizeWithNul) {
  return ConfigFrame::kCapacity - 10 - keySizeWithNul - 1;
}
inline constexpr std::size_t kMaxSsidBytes = MaxTextBytes(sizeof kKeySsid);
inline constexpr std::size_t kMaxPasswordBytes = MaxTextBytes(sizeof kKeyPassword);

// --- Reading and writing them ---

// One address: the first four bytes of the answer, which must bring at least four.
Result GetConfigAddress(PrnChannel& channel, const char* key, IPv4Address& address);

// A read of the seven values, as far as it got.
struct SettingsRead {
  WifiSettings settings;            // the values read, as the printer holds them
  std::size_t keysRead = 0;         // values read, in kSettingsTable order; 7 on success
  Result result;                    // the first failure, with its key
  bool Has(const char* key) const;  // whether the value of key was read
};

// The seven values in kSettingsTable order, as one PrnChannel::Sequence, then a short wait in
// which the printer must send nothing more; texts end at their first NUL. Stops at the first
// failure.
SettingsRead ReadSettings(PrnChannel& channel);

enum class Restart { Yes, No };

// The seven values in kSettingsTable order, then "reg_value_save" and, with Restart::Yes,
// "power_reset", as one PrnChannel::Sequence. Stops at the first failure, whose step names the
// key or command; values sent before it stay written but are not stored.
Result WriteSettings(PrnChannel& channel, const WifiSettings& settings, Restart restart);

}  // namespace pwc
