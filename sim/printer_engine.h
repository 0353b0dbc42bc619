#pragma once

// The printer's side of the configuration protocol, free of any USB or OS code: it keeps the
// seven Wi-Fi values and answers one request frame at a time.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace printer_sim {

using Bytes = std::vector<std::uint8_t>;

struct PrinterSettings {  // raw, as the printer keeps them
  std::int32_t mode = 0;
  std::string ssid = "PrinterNet";  // bytes, no NUL
  std::int32_t encryption = 3;
  std::string password = "secret123";
  std::vector<std::uint8_t> ipAddress{192, 168, 1, 100};
  std::vector<std::uint8_t> netmask{255, 255, 255, 0};
  std::vector<std::uint8_t> gateway{192, 168, 1, 1};

  bool operator==(const PrinterSettings&) const = default;
};

inline constexpr std::uint8_t kMarker0 = 0x1F;
inline constexpr std::uint8_t kMarker1 = 0x52;
inline constexpr std::uint8_t kGetCommand = 0x20;
inline constexpr std::uint8_t kSetCommand = 0x30;
// Echo of the answer to a frame the printer cannot use; no tool accepts it.
inline constexpr std::uint8_t kRefusedEcho = 0xEE;

inline constexpr char kCommitCommandName[] = "reg_value_save";
inline constexpr char kResetCommandName[] = "power_reset";

enum class ValueKind : std::uint8_t { Int = 0x00, Text = 0x01, ByteString = 0x03 };

// The kind of a known key ("WIFI_CONFIG_MODE" ...), nothing for anything else.
std::optional<ValueKind> KindOfKey(std::string_view key);

// Collects bulk OUT bytes into request frames, using each frame's own length field, so a frame
// may arrive over several transfers and one transfer may hold several frames.
class FrameAssembler {
 public:
  // Appends bytes; returns the frames they complete, in order. Bytes that cannot start a frame
  // (no 1F 52 marker) come back at once as one frame of their own, for the printer to refuse.
  std::vector<Bytes> Feed(std::span<const std::uint8_t> bytes);
  void Clear() { pending_.clear(); }
  std::size_t pendingSize() const { return pending_.size(); }

 private:
  Bytes pending_;
};

struct Answer {
  std::string key;     // the key or command the frame names; empty when it names none readably
  Bytes bytes;         // the whole response: echo, u16 LE length, data
  bool reset = false;  // "power_reset" accepted: the printer restarts after answering
};

enum class FaultKind {
  NoAnswer,
  WrongEcho,
  Chunked,
  ExtraByte,
  OverAnnounced,
  UnplugMidExchange,
  RawAnswer,
  UnaskedAfter
};

// A fault changes only the answer; the request still takes effect, except with
// UnplugMidExchange, where the printer leaves the bus before acting on it.
//   NoAnswer:          nothing is sent back
//   WrongEcho:         the echo byte swapped (0x20 <-> 0x30; anything else becomes 0x30)
//   Chunked:           the answer in chunks of chunkSizes, each to its own IN transfer; bytes
//                      left over after the listed sizes follow as one more chunk
//   ExtraByte:         the answer and one 00 byte more
//   OverAnnounced:     the announced length one more than the data sent
//   UnplugMidExchange: request taken, no answer, the printer unplugged
//   RawAnswer:         answer sent instead, byte for byte
//   UnaskedAfter:      the answer, then answer as a packet of its own, as a printer that sends
//                      bytes nobody asked for right behind an answer
// Members left out of a braced initialiser ({FaultKind::NoAnswer}) take these defaults.
struct Fault {
  FaultKind kind;
  std::string key{};                      // key or command name it applies to; empty = any exchange
  std::vector<std::size_t> chunkSizes{};  // Chunked
  std::vector<std::uint8_t> answer{};     // RawAnswer, UnaskedAfter
  bool persistent = false;                // false: only the next matching exchange
};

class PrinterEngine {
 public:
  explicit PrinterEngine(PrinterSettings settings = {})
      : current_(settings), stored_(std::move(settings)) {}

  // Answers one complete request frame: a get with the value, a set or command with 30 00 00, a
  // malformed frame or unknown key with EE 00 00.
  Answer Handle(std::span<const std::uint8_t> frame);

  // The printer restarted: it comes back with the stored values.
  void PowerCycle() { current_ = stored_; }

  const PrinterSettings& current() const { return current_; }
  const PrinterSettings& stored() const { return stored_; }
  void SetCurrent(PrinterSettings settings) { current_ = std::move(settings); }
  void SetStored(PrinterSettings settings) { stored_ = std::move(settings); }

 private:
  Bytes Get(std::string_view key);
  bool Set(std::string_view key, std::span<const std::uint8_t> value);

  PrinterSettings current_;
  PrinterSettings stored_;
};

}  // namespace printer_sim
