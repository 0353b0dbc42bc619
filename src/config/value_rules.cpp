/*
 * Judges addresses, netmasks and passwords from their values alone, keeping no state. The netmask
 * and subnet tests join the four address bytes into one 32-bit number and then need only bit
 * arithmetic. The password functions first sort the encryption index into a family of keys; the
 * test and its wording switch over the same families, so a changed rule has to be changed in both.
 */
#include "config/value_rules.h"

#include <algorithm>
#include <cstddef>

#include "config/wifi_settings.h"

namespace pwc {
namespace {

bool IsDecimal(char c) {
  return c >= '0' && c <= '9';
}

bool IsHex(char c) {
  return IsDecimal(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Bytes from 0x80 up fail whether char is signed (negative, below 0x20) or unsigned (above 0x7E).
bool IsPrintableAscii(char c) {
  return c >= 0x20 && c <= 0x7E;
}

bool AllHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), IsHex);
}

std::uint32_t Bits(const IPv4Address& address) {
  return std::uint32_t{address.bytes[0]} << 24 | std::uint32_t{address.bytes[1]} << 16 |
         std::uint32_t{address.bytes[2]} << 8 | std::uint32_t{address.bytes[3]};
}

enum class Keys { None, PreShared, Wep, Enterprise, Unknown };

// Goes by name, so the literals have to match kEncryptionNames. Any name not listed here, as the
// three PSK ones, counts as pre-shared.
Keys KeysOf(std::int32_t encryption) {
  const auto name = EncryptionName(encryption);
  if (!name) return Keys::Unknown;
  if (*name == "AUTO") return Keys::None;
  if (*name == "WEP") return Keys::Wep;
  if (*name == "WPA2_ENTERPRISE") return Keys::Enterprise;
  return Keys::PreShared;
}

}  // namespace

std::optional<IPv4Address> ParseStrictIPv4(std::string_view text) {
  IPv4Address address;
  for (std::size_t i = 0; i < 4; ++i) {
    if (i > 0) {
      // Also catches too few numbers: "1.2.3" is used up when the third dot is due.
      if (text.empty() || text.front() != '.') return std::nullopt;
      text.remove_prefix(1);
    }
    const std::size_t digits = static_cast<std::size_t>(
        std::find_if_not(text.begin(), text.end(), IsDecimal) - text.begin());
    if (digits == 0) return std::nullopt;
    unsigned value = 0;
    for (const char digit : text.substr(0, digits)) {
      value = value * 10 + static_cast<unsigned>(digit - '0');
      if (value > 255) return std::nullopt;  // also keeps long runs of digits from overflowing
    }
    address.bytes[i] = static_cast<std::uint8_t>(value);
    text.remove_prefix(digits);
  }
  if (!text.empty()) return std::nullopt;
  return address;
}

bool IsContiguousNetmask(const IPv4Address& netmask) {
  // The zeros below the ones, inverted, are a run of ones from bit 0: adding 1 clears them all.
  const std::uint32_t hostBits = ~Bits(netmask);
  return (hostBits & (hostBits + 1)) == 0;
}

bool InSubnet(const IPv4Address& address, const IPv4Address& netmask, const IPv4Address& other) {
  const std::uint32_t mask = Bits(netmask);
  return (Bits(address) & mask) == (Bits(other) & mask);
}

bool PasswordFits(std::int32_t encryption, std::string_view password) {
  switch (KeysOf(encryption)) {
    case Keys::None:
      return password.empty();
    case Keys::PreShared:
      return (password.size() >= 8 && password.size() <= 63 &&
              std::all_of(password.begin(), password.end(), IsPrintableAscii)) ||
             (password.size() == 64 && AllHex(password));
    case Keys::Wep:
      return password.size() == 5 || password.size() == 13 ||
             ((password.size() == 10 || password.size() == 26) && AllHex(password));
    case Keys::Enterprise:
      return !password.empty();
    case Keys::Unknown:
      break;
  }
  // An index outside the table has no rule to break, so any password passes.
  return true;
}

std::string_view PasswordRule(std::int32_t encryption) {
  switch (KeysOf(encryption)) {
    case Keys::None:
      return "no password";
    case Keys::PreShared:
      return "8-63 printable ASCII characters or exactly 64 hex digits";
    case Keys::Wep:
      return "5 or 13 characters or 10 or 26 hex digits";
    case Keys::Enterprise:
      return "at least one character";
    case Keys::Unknown:
      break;
  }
  return "any password";
}

}  // namespace pwc
