/*
 * Builds request frames for reading and writing printer settings, sends each over a PrnChannel and
 * decodes the answer. A public call goes through Get or Set, which builds the frame, lets Exchange
 * run it and then lets Echoed confirm the command byte. Reads go on to check the data size before
 * copying anything out. The functions share no state: frames and answer buffers live on the
 * caller's stack for one exchange.
 */
#include "config/config_protocol.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "link/prn_channel.h"

namespace pwc {
namespace {

constexpr std::size_t kFrameHeaderSize = 4;  // marker and length
constexpr std::size_t kResponseHeaderSize = 3;

// Low byte first: 19 is stored as 13 00. Higher bits are dropped, which cannot happen here because
// both builders check the size against the 128-byte capacity before calling.
void PutU16(std::uint8_t* at, std::size_t value) {
  at[0] = static_cast<std::uint8_t>(value & 0xFF);
  at[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// Names the exchange in a failure.
Result At(const char* key, Result result) {
  // A successful result passes through with its step untouched.
  if (!result) result.step = key;
  return result;
}

// One exchange; on success response holds a complete answer.
Result Exchange(PrnChannel& channel, const ConfigFrame& frame, std::span<std::uint8_t> buffer,
                ConfigResponse& response) {
  // The response is only a view into buffer, so buffer must outlive it. On failure the response
  // stays empty, and its accessors must not be called.
  if (Result done =
          channel.Transact(std::span(frame.bytes, frame.size), buffer, kConfigReadTimeout);
      !done) {
    return done;
  }
  // Length bytes 04 00 give 4, so the view covers 3 + 4 = 7 bytes and leaves out the unused rest
  // of the buffer.
  const std::size_t length = buffer[1] | std::size_t{buffer[2]} << 8;
  response.bytes = std::span<const std::uint8_t>(buffer.data(), kResponseHeaderSize + length);
  return {};
}

Result Echoed(const ConfigResponse& response, std::uint8_t command) {
  if (response.echo() == command) return {};
  char detail[16];
  std::snprintf(detail, sizeof detail, "echo %02X", response.echo());
  return Fail(Failure::Refused, detail);
}

Result Get(PrnChannel& channel, ValueType type, const char* key, std::span<std::uint8_t> buffer,
           ConfigResponse& response) {
  ConfigFrame frame;
  if (!BuildGetFrame(frame, type, key)) return At(key, Fail(Failure::FrameTooLong));
  Result done = Exchange(channel, frame, buffer, response);
  // The echo is read only after a successful exchange, since an empty response has no first byte.
  return At(key, done ? Echoed(response, kCommandGet) : std::move(done));
}

Result Set(PrnChannel& channel, ValueType type, const char* key,
           std::span<const std::uint8_t> value) {
  ConfigFrame frame;
  if (!BuildSetFrame(frame, type, key, value)) return At(key, Fail(Failure::FrameTooLong));
  std::uint8_t buffer[kResponseCapacity];
  ConfigResponse response;
  Result done = Exchange(channel, frame, buffer, response);
  return At(key, done ? Echoed(response, kCommandSet) : std::move(done));
}

}  // namespace

bool BuildGetFrame(ConfigFrame& frame, ValueType type, const char* key) {
  const std::size_t keyLength = std::strlen(key);
  // Six bytes precede the key and one NUL follows it. WIFI_CONFIG_MODE has 16 characters, so the
  // size is 23 and the length field holds 19.
  const std::size_t size = 6 + keyLength + 1;
  if (size > ConfigFrame::kCapacity) return false;
  // Restores the two marker bytes and clears leftovers when a frame is reused. It comes after the
  // size check, so a refused frame keeps its old content.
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
  // nameLength already counts the NUL. An integer for WIFI_CONFIG_MODE takes 10 + 17 + 4 = 31
  // bytes, with 27 in the length field.
  const std::size_t size = 10 + nameLength + value.size();
  if (size > ConfigFrame::kCapacity) return false;
  frame = ConfigFrame{};
  PutU16(frame.bytes + 2, size - kFrameHeaderSize);
  frame.bytes[4] = kCommandSet;
  frame.bytes[5] = static_cast<std::uint8_t>(type);
  PutU16(frame.bytes + 6, nameLength);
  PutU16(frame.bytes + 8, value.size());
  std::memcpy(frame.bytes + 10, key, nameLength);
  // An empty value may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!value.empty()) std::memcpy(frame.bytes + 10 + nameLength, value.data(), value.size());
  frame.size = size;
  return true;
}

Result GetConfigInt(PrnChannel& channel, const char* key, std::int32_t& value) {
  std::uint8_t buffer[kResponseCapacity];
  ConfigResponse response;
  if (Result got = Get(channel, ValueType::Int, key, buffer, response); !got) {
    return got;
  }
  // The four indexed reads below depend on this check; value is left unchanged when it fails.
  if (response.length() != 4) {
    return At(key, Fail(Failure::Malformed, std::to_string(response.length()) + " data bytes"));
  }
  const auto data = response.data();
  // Widening to unsigned first keeps the top byte from being shifted into a sign bit. FF FF FF FF
  // becomes -1.
  value = static_cast<std::int32_t>(std::uint32_t{data[0]} | std::uint32_t{data[1]} << 8 |
                                    std::uint32_t{data[2]} << 16 | std::uint32_t{data[3]} << 24);
  return {};
}

Result GetConfigString(PrnChannel& channel, const char* key, std::span<char> destination) {
  std::uint8_t buffer[kResponseCapacity];
  ConfigResponse response;
  if (Result got = Get(channel, ValueType::Text, key, buffer, response); !got) {
    return got;
  }
  const auto data = response.data();
  // The printer sends the NUL inside the data; one is added behind it all the same, so the
  // text never runs into bytes that were not received.
  if (data.size() >= destination.size()) return At(key, Fail(Failure::TooLarge));
  std::memcpy(destination.data(), data.data(), data.size());
  destination[data.size()] = '\0';
  return {};
}

Result GetConfigBytes(PrnChannel& channel, const char* key, std::span<std::uint8_t> destination,
                      std::size_t& count) {
  // Cleared before the exchange so that every early return leaves 0.
  count = 0;
  std::uint8_t buffer[kBytesResponseCapacity];
  ConfigResponse response;
  if (Result got = Get(channel, ValueType::Bytes, key, buffer, response); !got) {
    return got;
  }
  const auto data = response.data();
  // Data that exactly fills the destination is accepted, unlike in GetConfigString, because no
  // terminator is added.
  if (data.size() > destination.size()) return At(key, Fail(Failure::TooLarge));
  std::copy(data.begin(), data.end(), destination.begin());
  count = data.size();
  return {};
}

Result SetConfigInt(PrnChannel& channel, const char* key, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  const std::uint8_t bytes[4] = {
      static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
      static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
  return Set(channel, ValueType::Int, key, bytes);
}

Result SetConfigString(PrnChannel& channel, const char* key, const char* text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
  // The NUL is sent as part of the value, so an empty text still sends one byte.
  return Set(channel, ValueType::Text, key, std::span(bytes, std::strlen(text) + 1));
}

Result SetConfigBytes(PrnChannel& channel, const char* key, std::span<const std::uint8_t> bytes) {
  return Set(channel, ValueType::Bytes, key, bytes);
}

Result CommitConfig(PrnChannel& channel, const char* command) {
  // The command text travels in the key's place with an empty value, and the echo expected is that
  // of a set.
  return Set(channel, ValueType::CommitCommand, command, {});
}

Result ResetPrinter(PrnChannel& channel, const char* command) {
  return Set(channel, ValueType::ResetCommand, command, {});
}

}  // namespace pwc
