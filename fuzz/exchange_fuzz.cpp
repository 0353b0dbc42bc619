// Arbitrary answers, cut into arbitrary chunks, for the eight operations and for
// PrnChannel::Transact with response spans of any size. Each result is checked against what the
// chunks actually handed out call for, worked out here without the link code.
//
// Input: byte 0 picks the operation (value % 9; 8 is Transact on its own), byte 1 the outcome of
// the write (value % 4: 1 fails, 2 takes one byte less, else whole) and, in value >> 2, how many
// of the chunks the printer had sent before the request (left over from an earlier exchange, for
// the drain before the request to drop), bytes 2-3 and 4-5 are two
// parameters p and q (u16, low byte first) used as each operation says below. Then the chunks,
// each a kind byte, a length byte and the chunk's bytes. kind % 4: 1 the transfer times out after
// its bytes; 2 it fails with no bytes (the error is picked by (kind >> 2) % 5); 0 and 3 it
// succeeds. Bit 7 of kind adds 256 to the length.

#include <libusb.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bulk_transfer_double.h"
#include "config/config_protocol.h"
#include "fuzz_check.h"
#include "link/prn_channel.h"
#include "link/usb_prn.h"

namespace pwc {

// A UsbPrn that looks open to the link code, with the double behind libusb_bulk_transfer. Close
// must never see the fake handle.
struct ScriptedPrinter {
  UsbPrn prn;
  ScriptedPrinter() {
    prn.handle_ = bulk_double::FakeHandle();
    prn.endpointIn_ = bulk_double::kEndpointIn;
    prn.endpointOut_ = bulk_double::kEndpointOut;
  }
  ~ScriptedPrinter() { prn.handle_ = nullptr; }
  ScriptedPrinter(const ScriptedPrinter&) = delete;
  ScriptedPrinter& operator=(const ScriptedPrinter&) = delete;
};

namespace {

using bulk_double::BulkScript;
using bulk_double::Delivery;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kHeaderSize = 6;
constexpr std::size_t kMostPerRead = 256;
constexpr std::size_t kMostStaleReads = 16;
constexpr std::size_t kFrameCapacity = 128;
constexpr std::size_t kGuardSize = 16;
constexpr std::uint8_t kCanary = 0xC5;

struct Input {
  unsigned operation = 0;
  unsigned writeOutcome = 0;
  std::uint16_t p = 0;
  std::uint16_t q = 0;
  BulkScript script;
};

Input ReadInput(const std::uint8_t* data, std::size_t size) {
  std::array<std::uint8_t, kHeaderSize> header{};
  std::copy_n(data, std::min(size, kHeaderSize), header.begin());
  Input input;
  input.operation = header[0] % 9;
  input.writeOutcome = header[1] % 4;
  input.p = static_cast<std::uint16_t>(header[2] | header[3] << 8);
  input.q = static_cast<std::uint16_t>(header[4] | header[5] << 8);
  if (input.writeOutcome == 1) input.script.writeStatus = LIBUSB_ERROR_IO;
  input.script.shortWrite = input.writeOutcome == 2;

  constexpr int kErrors[] = {LIBUSB_ERROR_TIMEOUT, LIBUSB_ERROR_NO_DEVICE, LIBUSB_ERROR_IO,
                             LIBUSB_ERROR_PIPE, LIBUSB_ERROR_OVERFLOW};
  for (std::size_t at = kHeaderSize; at < size;) {
    const std::uint8_t kind = data[at++];
    std::size_t length = at < size ? data[at++] : 0;
    if (kind & 0x80) length += 256;
    bulk_double::Chunk chunk;
    switch (kind % 4) {
      case 1:
        chunk.status = LIBUSB_ERROR_TIMEOUT;
        break;
      case 2:
        chunk.status = kErrors[(kind >> 2) % 5];
        length = 0;
        break;
      default:
        chunk.status = LIBUSB_SUCCESS;
    }
    const std::size_t taken = std::min(length, size - at);
    chunk.bytes.assign(data + at, data + at + taken);
    at += taken;
    input.script.chunks.push_back(std::move(chunk));
  }
  const std::size_t stale = std::min<std::size_t>(header[1] >> 2, input.script.chunks.size());
  auto& chunks = input.script.chunks;
  input.script.stale.assign(chunks.begin(), chunks.begin() + static_cast<std::ptrdiff_t>(stale));
  chunks.erase(chunks.begin(), chunks.begin() + static_cast<std::ptrdiff_t>(stale));
  return input;
}

bool WriteTakenWhole(const BulkScript& script, std::size_t size) {
  return script.writeStatus == LIBUSB_SUCCESS && !(script.shortWrite && size > 0);
}

// What a correct exchange makes of the reads that happened.
struct Verdict {
  Bytes stream;                  // every byte handed out, in order
  std::size_t announced = 0;     // bytes 1 and 2 of the stream, once there are three
  std::size_t completeAt = 0;    // stream size at which the answer was complete and fit; 0: never
  std::size_t overlongAt = 0;    // stream size at which it first ran past an answer that fits
  std::size_t completeRead = 0;  // the read that completed it
  bool runsOn = false;           // the look past a full read that completed it found more bytes
  bool complete() const { return completeAt != 0 && !runsOn; }
};

// The reads after the request went out.
std::vector<Delivery> AnswerReads(const BulkScript& script) {
  std::vector<Delivery> reads;
  for (const Delivery& delivery : script.deliveries) {
    if (!delivery.beforeRequest) reads.push_back(delivery);
  }
  return reads;
}

// The reads before the request drop what the printer had sent unasked, until one brings nothing
// in its time; true when they ended so and the request may go out. A printer that keeps sending
// or fails ends the exchange there.
bool CheckDrain(const BulkScript& script) {
  std::vector<Delivery> drain;
  for (const Delivery& delivery : script.deliveries) {
    if (delivery.beforeRequest) drain.push_back(delivery);
  }
  FUZZ_CHECK(!drain.empty() && drain.size() <= kMostStaleReads);
  const auto silent = [](const Delivery& read) {
    return read.bytes.empty() && read.status != LIBUSB_SUCCESS;
  };
  for (const Delivery& read : drain) FUZZ_CHECK(read.asked >= 1 && read.asked <= kMostPerRead);
  FUZZ_CHECK(std::none_of(drain.begin(), drain.end() - 1, silent));
  FUZZ_CHECK(silent(drain.back()) || drain.size() == kMostStaleReads);
  return silent(drain.back()) && drain.back().status == LIBUSB_ERROR_TIMEOUT;
}

Verdict Judge(const std::vector<Delivery>& deliveries, std::size_t capacity) {
  Verdict verdict;
  for (std::size_t i = 0; i < deliveries.size() && verdict.completeAt == 0; ++i) {
    const Delivery& delivery = deliveries[i];
    if (delivery.bytes.empty()) continue;
    verdict.stream.insert(verdict.stream.end(), delivery.bytes.begin(), delivery.bytes.end());
    const std::size_t total = verdict.stream.size();
    if (total < 3) continue;
    verdict.announced = verdict.stream[1] + 256u * verdict.stream[2];
    if (total == 3 + verdict.announced && total <= capacity) {
      verdict.completeAt = total;
      verdict.completeRead = i;
    }
    if (verdict.completeAt == 0 && verdict.overlongAt == 0 && total > 3 + verdict.announced &&
        3 + verdict.announced <= capacity)
      verdict.overlongAt = total;
  }
  return verdict;
}

// Every read goes right behind the bytes before it, asks for at most 256 and stays in the buffer.
void CheckPlacement(const std::vector<Delivery>& deliveries, std::uintptr_t buffer,
                    std::size_t capacity) {
  std::size_t received = 0;
  for (const Delivery& delivery : deliveries) {
    FUZZ_CHECK(delivery.place == buffer + received);
    FUZZ_CHECK(delivery.asked >= 1 && delivery.asked <= kMostPerRead);
    FUZZ_CHECK(received + delivery.asked <= capacity);
    received += delivery.bytes.size();
  }
}

// An incomplete exchange may end only when the printer went silent or failed, when the answer
// cannot fit, or when it ran past its announced length.
bool StoppedForAReason(const Verdict& verdict, const std::vector<Delivery>& deliveries,
                       std::size_t capacity) {
  if (deliveries.empty()) return capacity == 0;
  const Delivery& last = deliveries.back();
  const bool silent = last.bytes.empty() && last.status != LIBUSB_SUCCESS;
  const bool tooLarge = verdict.stream.size() >= 3 && 3 + verdict.announced > capacity;
  const bool full = verdict.stream.size() == capacity;
  return silent || tooLarge || full || verdict.overlongAt != 0;
}

// The reads of a written request: where they went, and that they stopped when they should have.
// An answer completed by a read that filled its buffer may go on: one more read, elsewhere, looks.
Verdict CheckReads(const BulkScript& script, std::uintptr_t buffer, std::size_t capacity) {
  const std::vector<Delivery> reads = AnswerReads(script);
  Verdict verdict = Judge(reads, capacity);
  std::size_t placed = reads.size();
  if (verdict.completeAt != 0) {
    const Delivery& completing = reads[verdict.completeRead];
    const bool full = completing.bytes.size() == completing.asked;
    FUZZ_CHECK(reads.size() == verdict.completeRead + (full ? 2 : 1));
    if (full) {
      verdict.runsOn = !reads.back().bytes.empty();
      const Delivery& look = reads.back();
      FUZZ_CHECK(look.place + look.asked <= buffer || look.place >= buffer + capacity);
      --placed;
    }
  }
  CheckPlacement(
      std::vector<Delivery>(reads.begin(), reads.begin() + static_cast<std::ptrdiff_t>(placed)),
      buffer, capacity);
  if (verdict.completeAt == 0) FUZZ_CHECK(StoppedForAReason(verdict, reads, capacity));
  // Nothing is read once the answer has run past its length.
  if (verdict.overlongAt != 0) FUZZ_CHECK(verdict.stream.size() == verdict.overlongAt);
  return verdict;
}

// A failed exchange names what went wrong with the bytes that came: none at all, too few, or more
// than announced.
void CheckFailureKind(const Result& result, const Verdict& verdict) {
  if (result.failure == Failure::NoAnswer) FUZZ_CHECK(verdict.stream.empty());
  if (result.failure == Failure::Incomplete) {
    FUZZ_CHECK(!verdict.stream.empty() && verdict.overlongAt == 0);
    FUZZ_CHECK(verdict.stream.size() < 3 || verdict.stream.size() < 3 + verdict.announced);
  }
  if (verdict.overlongAt != 0 || verdict.runsOn) FUZZ_CHECK(result.failure == Failure::Malformed);
}

void PutU16(Bytes& frame, std::size_t value) {
  frame.push_back(static_cast<std::uint8_t>(value & 0xFF));
  frame.push_back(static_cast<std::uint8_t>(value >> 8));
}

Bytes GetFrame(std::uint8_t valueType, std::string_view key) {
  Bytes frame = {0x1F, 0x52};
  PutU16(frame, key.size() + 3);
  frame.push_back(0x20);
  frame.push_back(valueType);
  frame.insert(frame.end(), key.begin(), key.end());
  frame.push_back(0x00);
  return frame;
}

Bytes SetFrame(std::uint8_t valueType, std::string_view key, std::span<const std::uint8_t> value) {
  Bytes frame = {0x1F, 0x52};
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

// One operation's exchange: the frame it should send, and whether a complete answer that fits in
// capacity bytes came back. The operation's own buffer is where the first read went.
Verdict CheckOperationExchange(const BulkScript& script, const Bytes& frame, std::size_t capacity) {
  if (frame.size() > kFrameCapacity) {
    FUZZ_CHECK(script.writes.empty() && script.deliveries.empty());
    return {};
  }
  if (!CheckDrain(script)) {
    FUZZ_CHECK(script.writes.empty());
    return {};
  }
  FUZZ_CHECK(script.writes.size() == 1 && script.writes.front() == frame);
  const std::vector<Delivery> reads = AnswerReads(script);
  if (!WriteTakenWhole(script, frame.size())) {
    FUZZ_CHECK(reads.empty());
    return {};
  }
  FUZZ_CHECK(!reads.empty());
  return CheckReads(script, reads.front().place, capacity);
}

// The operation's result matches the answer, and a failure names the exchange it happened in.
void CheckOutcome(const Result& result, bool expected, std::string_view step) {
  FUZZ_CHECK(result.ok() == expected);
  FUZZ_CHECK(result.step == (result.ok() ? std::string_view() : step));
}

Bytes Pattern(std::size_t size, std::uint8_t first) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(first + i * 7);
  return bytes;
}

// A buffer of size bytes between two runs of canary bytes.
struct GuardedBuffer {
  explicit GuardedBuffer(std::size_t size, std::uint8_t fill = 0)
      : storage(size + 2 * kGuardSize, kCanary), size(size) {
    std::fill_n(data(), size, fill);
  }
  std::uint8_t* data() { return storage.data() + kGuardSize; }
  bool GuardsIntact() const {
    const auto intact = [](auto first, auto last) {
      return std::all_of(first, last, [](std::uint8_t b) { return b == kCanary; });
    };
    return intact(storage.begin(), storage.begin() + kGuardSize) &&
           intact(storage.end() - kGuardSize, storage.end());
  }
  Bytes storage;
  std::size_t size;
};

void FuzzTransact(PrnChannel& channel, BulkScript& script, std::size_t capacity,
                  std::size_t requestSize) {
  const Bytes request = Pattern(requestSize, 0x11);
  GuardedBuffer response(capacity);

  const Result result =
      channel.Transact(request, std::span(response.data(), capacity), kConfigReadTimeout);

  FUZZ_CHECK(response.GuardsIntact());
  bool expected = false;
  if (!CheckDrain(script)) {
    FUZZ_CHECK(script.writes.empty());
    CheckOutcome(result, false, {});
    return;
  }
  // The request went out whole, in one transfer; this also shows that the calls reached this
  // double and not libusb.
  FUZZ_CHECK(script.writes.size() == 1 && script.writes.front() == request);

  if (WriteTakenWhole(script, requestSize)) {
    const Verdict verdict =
        CheckReads(script, reinterpret_cast<std::uintptr_t>(response.data()), capacity);
    expected = verdict.complete();
    CheckFailureKind(result, verdict);
    if (result) {
      FUZZ_CHECK(std::equal(verdict.stream.begin(), verdict.stream.end(), response.data()));
    }
  } else {
    FUZZ_CHECK(AnswerReads(script).empty());
  }
  // The channel knows no keys: only the config operations name their step.
  CheckOutcome(result, expected, {});
}

void FuzzGetConfigInt(PrnChannel& channel, const BulkScript& script) {
  constexpr std::int32_t kUntouched = 0x5A5A5A5A;
  std::int32_t value = kUntouched;
  const Result result = GetConfigInt(channel, kKeyMode, value);
  const Verdict verdict =
      CheckOperationExchange(script, GetFrame(0x00, kKeyMode), kResponseCapacity);
  const bool answered = verdict.complete() && verdict.stream[0] == 0x20;
  CheckOutcome(result, answered && verdict.announced == 4, kKeyMode);
  if (result) {
    const auto* data = verdict.stream.data() + 3;
    const std::uint32_t bits = std::uint32_t{data[0]} | std::uint32_t{data[1]} << 8 |
                               std::uint32_t{data[2]} << 16 | std::uint32_t{data[3]} << 24;
    FUZZ_CHECK(value == static_cast<std::int32_t>(bits));
  } else {
    FUZZ_CHECK(value == kUntouched);
  }
}

void FuzzGetConfigString(PrnChannel& channel, const BulkScript& script, std::size_t room) {
  GuardedBuffer destination(room, 0xEE);
  const Result result = GetConfigString(
      channel, kKeySsid, std::span(reinterpret_cast<char*>(destination.data()), room));
  FUZZ_CHECK(destination.GuardsIntact());
  const Verdict verdict =
      CheckOperationExchange(script, GetFrame(0x01, kKeySsid), kResponseCapacity);
  const bool answered = verdict.complete() && verdict.stream[0] == 0x20;
  // The text and a terminator behind it must fit the destination.
  CheckOutcome(result, answered && verdict.announced < room, kKeySsid);
  if (result) {
    FUZZ_CHECK(std::equal(verdict.stream.begin() + 3, verdict.stream.end(), destination.data()));
    FUZZ_CHECK(std::memchr(destination.data(), 0, verdict.announced + 1) != nullptr);
  }
}

void FuzzGetConfigBytes(PrnChannel& channel, const BulkScript& script, std::size_t room) {
  GuardedBuffer destination(room, 0xEE);
  std::size_t count = 7777;
  const Result result =
      GetConfigBytes(channel, kKeyIpAddress, std::span(destination.data(), room), count);
  FUZZ_CHECK(destination.GuardsIntact());
  const Verdict verdict =
      CheckOperationExchange(script, GetFrame(0x03, kKeyIpAddress), kBytesResponseCapacity);
  const bool answered = verdict.complete() && verdict.stream[0] == 0x20;
  CheckOutcome(result, answered && verdict.announced <= room, kKeyIpAddress);
  if (result) {
    FUZZ_CHECK(count == verdict.announced);
    FUZZ_CHECK(std::equal(verdict.stream.begin() + 3, verdict.stream.end(), destination.data()));
  } else {
    FUZZ_CHECK(count == 0);
  }
}

// The five requests that only need the printer's 0x30.
void FuzzSet(PrnChannel& channel, const BulkScript& script, unsigned operation, std::uint16_t p,
             std::uint16_t q) {
  Result result;
  const char* key = nullptr;
  Bytes frame;
  switch (operation) {
    case 3: {
      const std::int32_t value = static_cast<std::int32_t>(std::uint32_t{q} << 16 | p);
      key = kKeyEncrypt;
      result = SetConfigInt(channel, key, value);
      const auto bits = static_cast<std::uint32_t>(value);
      const std::uint8_t bytes[] = {
          static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
          static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
      frame = SetFrame(0x00, key, bytes);
      break;
    }
    case 4: {
      // Around the longest password a frame can carry.
      std::string text(p % 120, 'x');
      for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('A' + i % 26);
      key = kKeyPassword;
      result = SetConfigString(channel, key, text.c_str());
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.c_str());
      frame = SetFrame(0x01, key, std::span(bytes, text.size() + 1));
      break;
    }
    case 5: {
      const Bytes value = Pattern(p % 130, 0xC0);
      key = kKeyGateway;
      result = SetConfigBytes(channel, key, value);
      frame = SetFrame(0x03, key, value);
      break;
    }
    case 6:
      key = kCommandCommit;
      result = CommitConfig(channel, key);
      frame = SetFrame(0x12, key, {});
      break;
    default:
      key = kCommandReset;
      result = ResetPrinter(channel, key);
      frame = SetFrame(0x02, key, {});
  }
  const Verdict verdict = CheckOperationExchange(script, frame, kResponseCapacity);
  CheckOutcome(result, verdict.complete() && verdict.stream[0] == 0x30, key);
}

int TestOneInput(const std::uint8_t* data, std::size_t size) {
  static ScriptedPrinter printer;
  static PrnChannel channel{printer.prn};

  Input input = ReadInput(data, size);
  const std::size_t transfersBefore = bulk_double::TransferCount();
  bulk_double::Play(&input.script);
  switch (input.operation) {
    case 0:
      FuzzGetConfigInt(channel, input.script);
      break;
    case 1:
      FuzzGetConfigString(channel, input.script, input.p % 300);
      break;
    case 2:
      FuzzGetConfigBytes(channel, input.script, input.p % 1100);
      break;
    case 8:
      FuzzTransact(channel, input.script, input.p % 1100, input.q % 300);
      break;
    default:
      FuzzSet(channel, input.script, input.operation, input.p, input.q);
  }
  bulk_double::Play(nullptr);
  FUZZ_CHECK(bulk_double::TransferCount() - transfersBefore ==
             input.script.writes.size() + input.script.deliveries.size());
  return 0;
}

}  // namespace
}  // namespace pwc

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return pwc::TestOneInput(data, size);
}
