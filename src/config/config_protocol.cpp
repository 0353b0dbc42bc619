#include "config/config_protocol.h"

#include <algorithm>
#include <cstring>

#include "link/prn_channel.h"

namespace {

constexpr std::size_t kFrameHeaderSize = 4;  // marker and length
constexpr std::size_t kResponseHeaderSize = 3;

void PutU16(std::uint8_t* at, std::size_t value) {
  at[0] = static_cast<std::uint8_t>(value & 0xFF);
  at[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// One exchange; on success response holds a complete answer.
bool Exchange(PrnChannel& channel, const ConfigFrame& frame, std::span<std::uint8_t> buffer,
              ConfigResponse& response, Failure* why) {
  std::uint32_t received = 0;
  if (!channel.Transact(std::span(frame.bytes, frame.size), buffer, received, kConfigReadTimeout,
                        why)) {
    return false;
  }
  const std::size_t length = buffer[1] | buffer[2] << 8;
  response.bytes = std::span<const std::uint8_t>(buffer.data(), kResponseHeaderSize + length);
  return true;
}

bool Get(PrnChannel& channel, ValueType type, const char* key, std::span<std::uint8_t> buffer,
         ConfigResponse& response, Failure* why) {
  ConfigFrame frame;
  if (!BuildGetFrame(frame, type, key)) return Fail(why, Failure::FrameTooLong);
  return Exchange(channel, frame, buffer, response, why) &&
         (response.echo() == kCommandGet || Fail(why, Failure::Refused));
}

bool Set(PrnChannel& channel, ValueType type, const char* key, std::span<const std::uint8_t> value,
         Failure* why) {
  ConfigFrame frame;
  if (!BuildSetFrame(frame, type, key, value)) return Fail(why, Failure::FrameTooLong);
  std::uint8_t buffer[kResponseCapacity];
  ConfigResponse response;
  return Exchange(channel, frame, buffer, response, why) &&
         (response.echo() == kCommandSet || Fail(why, Failure::Refused));
}

}  // namespace

bool BuildGetFrame(ConfigFrame& frame, ValueType type, const char* key) {
  const std::size_t keyLength = std::strlen(key);
  const std::size_t size = 6 + keyLength + 1;
  if (size > ConfigFrame::kCapacity) return false;
  frame = ConfigFrame{};
  PutU16(frame.bytes + 2, size - kFrameHeaderSize);
  frame.bytes[4] = kCommandGet;
  frame.bytes[5] = static_cast<std::uint8_t>(type);
  std::memcpy(frame.bytes + 6, key, keyLength + 1);
  frame.size = size;
  return true;
}

bool BuildSetFrame(ConfigFrame& frame, ValueType type, const char* key,
                   std::span<const std::uint8_t> value) {
  const std::size_t nameLength = std::strlen(key) + 1;
  const std::size_t size = 10 + nameLength + value.size();
  if (size > ConfigFrame::kCapacity) return false;
  frame = ConfigFrame{};
  PutU16(frame.bytes + 2, size - kFrameHeaderSize);
  frame.bytes[4] = kCommandSet;
  frame.bytes[5] = static_cast<std::uint8_t>(type);
  PutU16(frame.bytes + 6, nameLength);
  PutU16(frame.bytes + 8, value.size());
  std::memcpy(frame.bytes + 10, key, nameLength);
  if (!value.empty()) std::memcpy(frame.bytes + 10 + nameLength, value.data(), value.size());
  frame.size = size;
  return true;
}

bool GetConfigInt(PrnChannel& channel, const char* key, std::int32_t& value, Failure* why) {
  std::uint8_t buffer[kResponseCapacity];
  ConfigResponse response;
  if (!Get(channel, ValueType::Int, key, buffer, response, why)) return false;
  if (response.length() != 4) return Fail(why, Failure::Malformed);
  const auto data = response.data();
  value = static_cast<std::int32_t>(std::uint32_t{data[0]} | std::uint32_t{data[1]} << 8 |
                                    std::uint32_t{data[2]} << 16 | std::uint32_t{data[3]} << 24);
  return true;
}

bool GetConfigString(PrnChannel& channel, const char* key, std::span<char> destination,
                     Failure* why) {
  std::uint8_t buffer[kResponseCapacity];
  ConfigResponse response;
  if (!Get(channel, ValueType::Text, key, buffer, response, why)) return false;
  const auto data = response.data();
  // The printer sends the NUL inside the data; one is added behind it all the same, so the
  // text never runs into bytes that were not received.
  if (data.size() >= destination.size()) return Fail(why, Failure::TooLarge);
  std::memcpy(destination.data(), data.data(), data.size());
  destination[data.size()] = '\0';
  return true;
}

bool GetConfigBytes(PrnChannel& channel, const char* key, std::span<std::uint8_t> destination,
                    std::int32_t& count, Failure* why) {
  count = 0;
  std::uint8_t buffer[kBytesResponseCapacity];
  ConfigResponse response;
  if (!Get(channel, ValueType::Bytes, key, buffer, response, why)) return false;
  const auto data = response.data();
  if (data.size() > destination.size()) return Fail(why, Failure::TooLarge);
  std::copy(data.begin(), data.end(), destination.begin());
  count = static_cast<std::int32_t>(data.size());
  return true;
}

bool SetConfigInt(PrnChannel& channel, const char* key, std::int32_t value, Failure* why) {
  const auto bits = static_cast<std::uint32_t>(value);
  const std::uint8_t bytes[4] = {
      static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
      static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
  return Set(channel, ValueType::Int, key, bytes, why);
}

bool SetConfigString(PrnChannel& channel, const char* key, const char* text, Failure* why) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
  return Set(channel, ValueType::Text, key, std::span(bytes, std::strlen(text) + 1), why);
}

bool SetConfigBytes(PrnChannel& channel, const char* key, std::span<const std::uint8_t> bytes,
                    Failure* why) {
  return Set(channel, ValueType::Bytes, key, bytes, why);
}

bool CommitConfig(PrnChannel& channel, const char* command, Failure* why) {
  return Set(channel, ValueType::CommitCommand, command, {}, why);
}

bool ResetPrinter(PrnChannel& channel, const char* command, Failure* why) {
  return Set(channel, ValueType::ResetCommand, command, {}, why);
}
