/*
 * Plays the printer's side of the protocol. FrameAssembler::Feed cuts incoming bytes into frames,
 * and PrinterEngine::Handle checks a frame and builds the answer, refusing what does not fit. Sets
 * change current_ and gets read it; only a commit copies it to stored_. A reset changes neither
 * here and is reported by the last member of the Answer.
 */
#include "printer_engine.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace printer_sim {
namespace {

// The length field counts what follows the first four bytes. A get for "WIFI_CONFIG_MODE" has 17
// name bytes with the NUL, so the length is 19 and the frame 23 bytes.
constexpr std::size_t kHeaderSize = 6;      // marker, length, command, valueType
constexpr std::size_t kSetHeaderSize = 10;  // ... nameLength, valueLength
constexpr std::uint8_t kCommitValueType = 0x12;
constexpr std::uint8_t kResetValueType = 0x02;

struct KeyKind {
  std::string_view key;
  ValueKind kind;
};

// Must list the same keys as Field: a key known only here would leave Get and Set with three null
// pointers.
constexpr std::array kKeys{
    KeyKind{"WIFI_CONFIG_MODE", ValueKind::Int},
    KeyKind{"WIFI_CONFIG_SSID", ValueKind::Text},
    KeyKind{"WIFI_CONFIG_ENCRYPT", ValueKind::Int},
    KeyKind{"WIFI_CONFIG_PASSWORD", ValueKind::Text},
    KeyKind{"WIFI_CONFIG_IPADDRESS", ValueKind::ByteString},
    KeyKind{"WIFI_CONFIG_NETMASK", ValueKind::ByteString},
    KeyKind{"WIFI_CONFIG_GATEWAY", ValueKind::ByteString},
};

// Low byte first: 34 12 gives 0x1234. The caller makes sure that offset + 1 is inside the span.
std::uint16_t U16At(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

Bytes Response(std::uint8_t echo, std::span<const std::uint8_t> data) {
  // Data is cut at 65535 bytes so that the 16-bit length stays true.
  const std::size_t length = std::min<std::size_t>(data.size(), 0xFFFF);
  Bytes response{echo, static_cast<std::uint8_t>(length & 0xFF),
                 static_cast<std::uint8_t>(length >> 8)};
  response.insert(response.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
  return response;
}

Answer Refused(std::string key = {}) {
  return {std::move(key), Response(kRefusedEcho, {}), false};
}

// A NUL-terminated name that fills the span exactly: the text before the NUL, or nothing.
std::optional<std::string> NameOf(std::span<const std::uint8_t> field) {
  if (field.empty() || field.back() != 0) return std::nullopt;
  const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
  // The first NUL must be the last byte, so "AB" followed by two NULs is refused.
  if (end != field.end() - 1) return std::nullopt;
  return std::string(field.begin(), end);
}

// One of the seven values of a settings record; exactly one pointer is set for a known key.
struct FieldRef {
  std::int32_t* integer = nullptr;
  std::string* text = nullptr;
  Bytes* bytes = nullptr;
};

FieldRef Field(PrinterSettings& settings, std::string_view key) {
  if (key == "WIFI_CONFIG_MODE") return {.integer = &settings.mode};
  if (key == "WIFI_CONFIG_ENCRYPT") return {.integer = &settings.encryption};
  if (key == "WIFI_CONFIG_SSID") return {.text = &settings.ssid};
  if (key == "WIFI_CONFIG_PASSWORD") return {.text = &settings.password};
  if (key == "WIFI_CONFIG_IPADDRESS") return {.bytes = &settings.ipAddress};
  if (key == "WIFI_CONFIG_NETMASK") return {.bytes = &settings.netmask};
  if (key == "WIFI_CONFIG_GATEWAY") return {.bytes = &settings.gateway};
  return {};
}

}  // namespace

std::optional<ValueKind> KindOfKey(std::string_view key) {
  for (const KeyKind& entry : kKeys) {
    if (entry.key == key) return entry.kind;
  }
  return std::nullopt;
}

std::vector<Bytes> FrameAssembler::Feed(std::span<const std::uint8_t> bytes) {
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  std::vector<Bytes> frames;
  while (!pending_.empty()) {
    const bool markerBroken =
        pending_[0] != kMarker0 || (pending_.size() >= 2 && pending_[1] != kMarker1);
    // Without a valid marker there is no length to find the next frame by, so everything pending
    // goes out as one piece, which Handle refuses. A lone first byte is judged by itself, and the
    // second once it arrives.
    if (markerBroken) {
      frames.push_back(std::move(pending_));
      pending_.clear();
      break;
    }
    if (pending_.size() < 4) break;
    // At least 4, so each round consumes something. An incomplete frame stays in pending_ for the
    // next call.
    const std::size_t frameSize = 4u + U16At(pending_, 2);
    if (pending_.size() < frameSize) break;
    frames.emplace_back(pending_.begin(),
                        pending_.begin() + static_cast<std::ptrdiff_t>(frameSize));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(frameSize));
  }
  return frames;
}

Answer PrinterEngine::Handle(std::span<const std::uint8_t> frame) {
  if (frame.size() < kHeaderSize || frame[0] != kMarker0 || frame[1] != kMarker1 ||
      U16At(frame, 2) + 4u != frame.size()) {
    return Refused();
  }
  const std::uint8_t command = frame[4];
  const std::uint8_t valueType = frame[5];

  if (command == kGetCommand) {
    const std::optional<std::string> key = NameOf(frame.subspan(kHeaderSize));
    if (!key) return Refused();
    const std::optional<ValueKind> kind = KindOfKey(*key);
    if (!kind || static_cast<std::uint8_t>(*kind) != valueType) return Refused(*key);
    return {*key, Response(kGetCommand, Get(*key)), false};
  }

  if (command != kSetCommand || frame.size() < kSetHeaderSize) return Refused();
  const std::size_t nameLength = U16At(frame, 6);
  const std::size_t valueLength = U16At(frame, 8);
  // Has to hold before the subspans below, as it proves that both lie inside the frame.
  if (kSetHeaderSize + nameLength + valueLength != frame.size()) return Refused();
  const std::optional<std::string> key = NameOf(frame.subspan(kSetHeaderSize, nameLength));
  if (!key) return Refused();
  const auto value = frame.subspan(kSetHeaderSize + nameLength, valueLength);

  // Commit and reset arrive as set frames with a command name in place of a key, their own value
  // type and no value.
  if (*key == kCommitCommandName || *key == kResetCommandName) {
    const bool commit = *key == kCommitCommandName;
    if (valueType != (commit ? kCommitValueType : kResetValueType) || !value.empty()) {
      return Refused(*key);
    }
    if (commit) stored_ = current_;
    return {*key, Response(kSetCommand, {}), !commit};
  }

  const std::optional<ValueKind> kind = KindOfKey(*key);
  // The order matters: Set runs only for a known key of the right type.
  if (!kind || static_cast<std::uint8_t>(*kind) != valueType || !Set(*key, value)) {
    return Refused(*key);
  }
  return {*key, Response(kSetCommand, {}), false};
}

Bytes PrinterEngine::Get(std::string_view key) {
  const FieldRef field = Field(current_, key);
  if (field.integer != nullptr) {
    // Shifting the unsigned form sends the low byte first for negative numbers too: -2 becomes FE
    // FF FF FF.
    const auto value = static_cast<std::uint32_t>(*field.integer);
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  }
  if (field.text != nullptr) {
    Bytes text(field.text->begin(), field.text->end());
    text.push_back(0);
    return text;
  }
  return *field.bytes;
}

// Expects a key that KindOfKey knows. On false the old value stays.
bool PrinterEngine::Set(std::string_view key, std::span<const std::uint8_t> value) {
  const FieldRef field = Field(current_, key);
  if (field.integer != nullptr) {
    if (value.size() != 4) return false;
    *field.integer = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(value[0]) | static_cast<std::uint32_t>(value[1]) << 8 |
        static_cast<std::uint32_t>(value[2]) << 16 | static_cast<std::uint32_t>(value[3]) << 24);
    return true;
  }
  if (field.text != nullptr) {
    // A text arrives with its NUL; the printer keeps what comes before the first one.
    if (value.empty() || value.back() != 0) return false;
    const auto end = std::find(value.begin(), value.end(), std::uint8_t{0});
    field.text->assign(value.begin(), end);
    return true;
  }
  // Any length is accepted, also none.
  field.bytes->assign(value.begin(), value.end());
  return true;
}

}  // namespace printer_sim
