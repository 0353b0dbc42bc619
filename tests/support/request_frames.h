#pragma once

// Request frames of the printer's configuration protocol, for tests to send or to expect, written
// out field by field from the message format and apart from the tool's own frame code, so that a
// fault there shows as a difference. Header-only: the fuzz targets use it too.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace request_frames {

using Bytes = std::vector<std::uint8_t>;

// The valueType byte: the kind of value, or the command.
inline constexpr std::uint8_t kInt = 0x00;
inline constexpr std::uint8_t kText = 0x01;
inline constexpr std::uint8_t kByteArray = 0x03;
inline constexpr std::uint8_t kCommit = 0x12;
inline constexpr std::uint8_t kReset = 0x02;

inline void PutU16(Bytes& frame, std::size_t value) {
  frame.push_back(static_cast<std::uint8_t>(value & 0xFF));
  frame.push_back(static_cast<std::uint8_t>(value >> 8));
}

// 1F 52, length, 20, valueType, the key, 00.
inline Bytes Get(std::uint8_t valueType, std::string_view key) {
  Bytes frame{0x1F, 0x52};
  PutU16(frame, key.size() + 3);
  frame.push_back(0x20);
  frame.push_back(valueType);
  frame.insert(frame.end(), key.begin(), key.end());
  frame.push_back(0x00);
  return frame;
}

// 1F 52, length, 30, valueType, name length (with its NUL), value length, the key, 00, the value.
inline Bytes Set(std::uint8_t valueType, std::string_view key, const Bytes& value = {}) {
  Bytes frame{0x1F, 0x52};
  PutU16(frame, key.size() + 1 + value.size() + 6);
  frame.push_back(0x30);
  frame.push_back(valueType);
  PutU16(frame, key.size() + 1);
  PutU16(frame, value.size());
  frame.insert(frame.end(), key.begin(), key.end());
  frame.push_back(0x00);
  frame.insert(frame.end(), value.begin(), value.end());
  return frame;
}

// Signed 32-bit, low byte first.
inline Bytes IntValue(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
          static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
}

// The text's bytes and the NUL that a set sends with them.
inline Bytes TextValue(std::string_view text) {
  Bytes value(text.begin(), text.end());
  value.push_back(0x00);
  return value;
}

inline Bytes SetInt(std::string_view key, std::int32_t value) {
  return Set(kInt, key, IntValue(value));
}

inline Bytes SetText(std::string_view key, std::string_view text) {
  return Set(kText, key, TextValue(text));
}

// The seven gets of a read, in their order.
inline std::vector<Bytes> ReadRequests() {
  return {Get(kInt, "WIFI_CONFIG_MODE"),
          Get(kText, "WIFI_CONFIG_SSID"),
          Get(kInt, "WIFI_CONFIG_ENCRYPT"),
          Get(kText, "WIFI_CONFIG_PASSWORD"),
          Get(kByteArray, "WIFI_CONFIG_IPADDRESS"),
          Get(kByteArray, "WIFI_CONFIG_NETMASK"),
          Get(kByteArray, "WIFI_CONFIG_GATEWAY")};
}

}  // namespace request_frames
