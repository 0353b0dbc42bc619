#pragma once

// The rules the command line holds values to before it sends them. Stricter than the window,
// which keeps its own reading of its fields (ParseIPv4 wraps, any text is an address).

#include <cstdint>
#include <optional>
#include <string_view>

#include "config/address_text.h"

namespace pwc {

// Four decimal numbers 0-255 joined by dots and nothing else; leading zeros are taken ("010" is
// 10). Nothing for any other text.
std::optional<IPv4Address> ParseStrictIPv4(std::string_view text);
inline constexpr char kAddressRule[] = "four decimal numbers 0-255 with dots";

// Ones from the top bit down, then only zeros: 255.255.255.0 is, 255.0.255.0 is not.
bool IsContiguousNetmask(const IPv4Address& netmask);
inline constexpr char kNetmaskRule[] = "ones from the left, then only zeros, as in 255.255.255.0";

// Whether other lies in the subnet of address under netmask.
bool InSubnet(const IPv4Address& address, const IPv4Address& netmask, const IPv4Address& other);

// Whether an 8-bit password suits the encryption (an index into kEncryptionNames): the
// pre-shared keys take 8-63 printable ASCII characters or exactly 64 hex digits, WEP 5 or 13
// characters or 10 or 26 hex digits, AUTO none, WPA2_ENTERPRISE at least one character.
bool PasswordFits(std::int32_t encryption, std::string_view password);
// What PasswordFits asks of a password under the encryption, in words.
std::string_view PasswordRule(std::int32_t encryption);

}  // namespace pwc
