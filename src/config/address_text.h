#pragma once

#include <cstdint>
#include <string>

namespace pwc {

// Four bytes, first octet first, as they go on the wire. 0.0.0.0 stands for "Dynamic".
struct IPv4Address {
  std::uint8_t bytes[4] = {};
  bool operator==(const IPv4Address&) const = default;
};

// The address that stands for one assigned by the network, and its text.
inline constexpr IPv4Address kDynamicAddress{};
inline constexpr char kDynamicAddressText[] = "0.0.0.0";

// Length in bytes of a NUL-terminated SSID made only of A-Z a-z 0-9 - _ . ; 0 for any other
// byte and for the empty text, which are refused.
std::int32_t ValidSsidLength(const char* text);

// Reads "%d.%d.%d.%d" from a NUL-terminated text: white space before each number, an optional
// sign and decimal digits, a point after each of the first three. Each number gives its low 8
// bits (300 -> 44, -1 -> 255, any size); numbers the text does not supply, up to the first
// mismatch, are 0. Anything after the fourth number is ignored. Writes all four bytes.
void ParseIPv4(const char* text, IPv4Address& address);

// "%d.%d.%d.%d" of the four bytes, each unsigned.
std::string FormatIPv4(const IPv4Address& address);

// An address field's 8-bit text as a save reads it, and the text of what it sends.
IPv4Address AddressFromText(const std::string& text);
std::string NormalisedAddressText(const std::string& text);

}  // namespace pwc
