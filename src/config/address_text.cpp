#include "config/address_text.h"

#include <cstdio>

namespace pwc {
namespace {

bool IsSsidByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

// White space as the C locale's %d skips it.
bool IsSpace(unsigned char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}

// One %d: advances text past the number and stores its low 8 bits. False, with text left as it
// was, when no digit follows the white space and sign.
bool ScanLowByte(const unsigned char*& text, std::uint8_t& low) {
  const unsigned char* cursor = text;
  while (IsSpace(*cursor)) ++cursor;
  const bool negative = *cursor == '-';
  if (*cursor == '-' || *cursor == '+') ++cursor;
  if (!IsDigit(*cursor)) return false;
  // Unsigned arithmetic wraps modulo 256, which is exactly the low 8 bits of any length of number.
  std::uint8_t value = 0;
  for (; IsDigit(*cursor); ++cursor)
    value = static_cast<std::uint8_t>(value * 10u + (*cursor - '0'));
  low = negative ? static_cast<std::uint8_t>(0u - value) : value;
  text = cursor;
  return true;
}

}  // namespace

std::int32_t ValidSsidLength(const char* text) {
  std::int32_t length = 0;
  for (; text[length] != '\0'; ++length) {
    if (!IsSsidByte(static_cast<unsigned char>(text[length]))) return 0;
  }
  return length;
}

void ParseIPv4(const char* text, IPv4Address& address) {
  address = IPv4Address{};
  const auto* cursor = reinterpret_cast<const unsigned char*>(text);
  for (int i = 0; i < 4; ++i) {
    if (i > 0 && *cursor++ != '.') return;
    if (!ScanLowByte(cursor, address.bytes[i])) return;
  }
}

std::string FormatIPv4(const IPv4Address& address) {
  char text[16];  // "255.255.255.255" and its NUL
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", address.bytes[0], address.bytes[1],
                address.bytes[2], address.bytes[3]);
  return text;
}

IPv4Address AddressFromText(const std::string& text) {
  IPv4Address address;
  ParseIPv4(text.c_str(), address);
  return address;
}

std::string NormalisedAddressText(const std::string& text) {
  return FormatIPv4(AddressFromText(text));
}

}  // namespace pwc
