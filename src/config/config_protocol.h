#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "link/result.h"

namespace pwc {

class PrnChannel;

// Request frame: 1F 52, length (u16 LE, bytes after this field), command, valueType, body.
// A get body is the key and a NUL; a set body is nameLength, valueLength (u16 LE each), the key
// and its NUL, then the value bytes.
struct ConfigFrame {
  static constexpr std::size_t kCapacity = 128;
  std::uint8_t bytes[kCapacity] = {0x1F, 0x52};
  std::size_t size = 0;  // bytes to send: length + 4
};

// Answer: echo (the request's command), length (u16 LE), then length data bytes.
struct ConfigResponse {
  std::span<const std::uint8_t> bytes;  // a complete answer, at least 3 bytes
  std::uint8_t echo() const { return bytes[0]; }
  std::uint16_t length() const { return static_cast<std::uint16_t>(bytes[1] | bytes[2] << 8); }
  std::span<const std::uint8_t> data() const { return bytes.subspan(3, length()); }
};

inline constexpr std::uint8_t kCommandGet = 0x20;
inline constexpr std::uint8_t kCommandSet = 0x30;

enum class ValueType : std::uint8_t {
  Int = 0x00,
  Text = 0x01,
  ResetCommand = 0x02,
  Bytes = 0x03,
  CommitCommand = 0x12,
};

inline constexpr std::chrono::milliseconds kConfigReadTimeout{2000};
inline constexpr std::size_t kResponseCapacity = 256;
inline constexpr std::size_t kBytesResponseCapacity = 1024;

inline constexpr char kKeyMode[] = "WIFI_CONFIG_MODE";
inline constexpr char kKeySsid[] = "WIFI_CONFIG_SSID";
inline constexpr char kKeyEncrypt[] = "WIFI_CONFIG_ENCRYPT";
inline constexpr char kKeyPassword[] = "WIFI_CONFIG_PASSWORD";
inline constexpr char kKeyIpAddress[] = "WIFI_CONFIG_IPADDRESS";
inline constexpr char kKeyNetmask[] = "WIFI_CONFIG_NETMASK";
inline constexpr char kKeyGateway[] = "WIFI_CONFIG_GATEWAY";
inline constexpr char kCommandCommit[] = "reg_value_save";
inline constexpr char kCommandReset[] = "power_reset";

// Frame builders. False, with nothing built, when the frame would exceed 128 bytes.
bool BuildGetFrame(ConfigFrame& frame, ValueType type, const char* key);
bool BuildSetFrame(ConfigFrame& frame, ValueType type, const char* key,
                   std::span<const std::uint8_t> value);

// The eight operations: one exchange each. A failure names the key or command in its step.
// Keys are NUL-terminated ASCII.
Result GetConfigInt(PrnChannel& channel, const char* key, std::int32_t& value);
// Copies the text data to destination and terminates it after the data; fails when the data
// and its terminator do not fit.
Result GetConfigString(PrnChannel& channel, const char* key, std::span<char> destination);
// Copies the data bytes; count is their number, 0 after any failure.
Result GetConfigBytes(PrnChannel& channel, const char* key, std::span<std::uint8_t> destination,
                      std::size_t& count);
Result SetConfigInt(PrnChannel& channel, const char* key, std::int32_t value);
Result SetConfigString(PrnChannel& channel, const char* key, const char* text);
Result SetConfigBytes(PrnChannel& channel, const char* key, std::span<const std::uint8_t> bytes);
Result CommitConfig(PrnChannel& channel, const char* command);
Result ResetPrinter(PrnChannel& channel, const char* command);

}  // namespace pwc
