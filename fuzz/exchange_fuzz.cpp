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
#include "request_frames.h"

namespace pwc {

// A UsbPrn that looks open to the link code, with the double behind libusb; its close goes through
// the double too.
struct OpenedUsbPrn {
  UsbPrn prn;
  OpenedUsbPrn() {
    prn.AdoptOpened(bulk_double::FakeHandle(), 0, bulk_double::kEndpointIn,
                    bulk_double::kEndpointOut);
  }
};

namespace {

using bulk_double::BulkScript;
using bulk_double::Delivery;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kHeaderSize = 6;
constexpr std::size_t kMostStaleBytes = 4096;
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

Failure FailureOf(int libusbResult) {
  switch (libusbResult) {
    case LIBUSB_ERROR_TIMEOUT:
      return Failure::NoAnswer;
    case LIBUSB_ERROR_NO_DEVICE:
      return Failure::Gone;
    case LIBUSB_ERROR_OVERFLOW:
      return Failure::TooLarge;
    default:
      return Failure::Io;
  }
}

// Before the request, what the printer had sent unasked is dropped without waiting: every byte of
// it, through any number of empty packets, until a look finds nothing more. A printer that sends
// more than a few KiB (or keeps sending past the exchange's time-out, which these few chunks
// never reach) or fails ends the exchange there. Returns the failure the exchange must end with,
// None when the request may go out.
Failure CheckDrain(const BulkScript& script) {
  std::size_t dropped = 0;
  std::size_t used = 0;
  Failure failure = Failure::None;
  for (const bulk_double::Chunk& chunk : script.stale) {
    ++used;
    dropped += chunk.bytes.size();
    if (dropped > kMostStaleBytes) {
      failure = Failure::Unasked;
      break;
    }
    if (!chunk.bytes.empty()) continue;
    if (chunk.status == LIBUSB_SUCCESS) continue;
    if (chunk.status != LIBUSB_ERROR_TIMEOUT) failure = FailureOf(chunk.status);
    break;
  }
  // The looks took exactly the chunks up to where the drain had to stop, and no more.
  FUZZ_CHECK(script.nextStale == used);
  return failure;
}

// The reads after the request went out.
std::vector<Delivery> AnswerReads(const BulkScript& script) {
  std::vector<Delivery> reads;
  for (const Delivery& delivery : script.deliveries) {
    if (!delivery.beforeRequest) reads.push_back(delivery);
  }
  return reads;
}

// What a correct exchange makes of the transfers that ended after the request, worked out from the
// answer's own rules: bytes are taken in order into the room left, never past it; an empty packet
// only means "nothing yet"; the answer is complete at 3 + its announced length and malformed when
// a byte follows it, in the transfer that completed it or, when that filled the buffer, in the
// one after; silence or a failure ends it.
struct Verdict {
  Bytes stream;                     // the bytes taken, in order
  std::size_t announced = 0;        // bytes 1 and 2 of the stream, once there are three
  Failure failure = Failure::None;  // what the exchange must end with
  std::size_t readsUsed = 0;        // transfers that may have ended before it stopped
  bool complete() const { return failure == Failure::None; }
};

Verdict Judge(const std::vector<Delivery>& reads, std::size_t capacity) {
  Verdict verdict;
  std::size_t expected = 0;
  for (std::size_t i = 0; i < reads.size(); ++i) {
    verdict.readsUsed = i + 1;
    const Delivery& read = reads[i];
    if (read.bytes.empty()) {
      if (read.status == LIBUSB_SUCCESS) continue;
      verdict.failure = FailureOf(read.status);
      if (verdict.failure == Failure::NoAnswer && !verdict.stream.empty())
        verdict.failure = Failure::Incomplete;
      return verdict;
    }
    const std::size_t room = capacity - verdict.stream.size();
    const std::size_t taken = std::min(read.bytes.size(), room);
    verdict.stream.insert(verdict.stream.end(), read.bytes.begin(),
                          read.bytes.begin() + static_cast<std::ptrdiff_t>(taken));
    const std::size_t total = verdict.stream.size();
    if (expected == 0 && total >= 3) {
      verdict.announced = verdict.stream[1] + 256u * verdict.stream[2];
      expected = 3 + verdict.announced;
      if (expected > capacity) {
        verdict.failure = Failure::TooLarge;
        return verdict;
      }
    }
    if (expected != 0 && total > expected) {
      verdict.failure = Failure::Malformed;
      return verdict;
    }
    if (total == expected) {
      if (taken == room) {
        if (taken < read.bytes.size()) {
          verdict.failure = Failure::Malformed;
        } else if (i + 1 < reads.size()) {
          verdict.readsUsed = i + 2;
          if (!reads[i + 1].bytes.empty()) verdict.failure = Failure::Malformed;
        }
      }
      return verdict;
    }
    if (total == capacity) {
      verdict.failure = Failure::TooLarge;
      return verdict;
    }
  }
  // The double ends every wait once the chunks run out, so an exchange that has not stopped
  // cannot have run out of reads.
  FUZZ_CHECK(capacity == 0);
  verdict.failure = Failure::TooLarge;
  return verdict;
}

// The reads of a written request stopped where the answer's rules say.
Verdict CheckReads(const BulkScript& script, std::size_t capacity) {
  const std::vector<Delivery> reads = AnswerReads(script);
  const Verdict verdict = Judge(reads, capacity);
  FUZZ_CHECK(reads.size() == verdict.readsUsed);
  return verdict;
}

// One operation's exchange: the frame it should send, and whether a complete answer that fits in
// capacity bytes came back.
Verdict CheckOperationExchange(const BulkScript& script, const Bytes& frame, std::size_t capacity) {
  Verdict verdict;
  verdict.failure = Failure::Io;  // not complete
  if (frame.size() > kFrameCapacity) {
    FUZZ_CHECK(script.writes.empty() && script.deliveries.empty());
    return verdict;
  }
  if (CheckDrain(script) != Failure::None) {
    FUZZ_CHECK(script.writes.empty());
    return verdict;
  }
  FUZZ_CHECK(script.writes.size() == 1 && script.writes.front() == frame);
  if (!WriteTakenWhole(script, frame.size())) {
    FUZZ_CHECK(AnswerReads(script).empty());
    return verdict;
  }
  return CheckReads(script, capacity);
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
  if (const Failure drain = CheckDrain(script); drain != Failure::None) {
    FUZZ_CHECK(script.writes.empty());
    FUZZ_CHECK(result.failure == drain);
    return;
  }
  // The request went out whole, in one transfer.
  FUZZ_CHECK(script.writes.size() == 1 && script.writes.front() == request);

  if (!WriteTakenWhole(script, requestSize)) {
    FUZZ_CHECK(AnswerReads(script).empty());
    FUZZ_CHECK(result.failure ==
               (script.writeStatus == LIBUSB_SUCCESS ? Failure::WriteFailed : Failure::Io));
    return;
  }
  const Verdict verdict = CheckReads(script, capacity);
  FUZZ_CHECK(result.failure == verdict.failure);
  if (result) FUZZ_CHECK(std::equal(verdict.stream.begin(), verdict.stream.end(), response.data()));
  // The channel knows no keys: only the config operations name their step.
  FUZZ_CHECK(result.step.empty());
}

void FuzzGetConfigInt(PrnChannel& channel, const BulkScript& script) {
  constexpr std::int32_t kUntouched = 0x5A5A5A5A;
  std::int32_t value = kUntouched;
  const Result result = GetConfigInt(channel, kKeyMode, value);
  const Verdict verdict = CheckOperationExchange(
      script, request_frames::Get(request_frames::kInt, kKeyMode), kResponseCapacity);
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
  const Verdict verdict = CheckOperationExchange(
      script, request_frames::Get(request_frames::kText, kKeySsid), kResponseCapacity);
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
      CheckOperationExchange(script, request_frames::Get(request_frames::kByteArray, kKeyIpAddress),
                             kBytesResponseCapacity);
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
      frame = request_frames::SetInt(key, value);
      break;
    }
    case 4: {
      // Around the longest password a frame can carry.
      std::string text(p % 120, 'x');
      for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('A' + i % 26);
      key = kKeyPassword;
      result = SetConfigString(channel, key, text.c_str());
      frame = request_frames::SetText(key, text);
      break;
    }
    case 5: {
      const Bytes value = Pattern(p % 130, 0xC0);
      key = kKeyGateway;
      result = SetConfigBytes(channel, key, value);
      frame = request_frames::Set(request_frames::kByteArray, key, value);
      break;
    }
    case 6:
      key = kCommandCommit;
      result = CommitConfig(channel, key);
      frame = request_frames::Set(request_frames::kCommit, key);
      break;
    default:
      key = kCommandReset;
      result = ResetPrinter(channel, key);
      frame = request_frames::Set(request_frames::kReset, key);
  }
  const Verdict verdict = CheckOperationExchange(script, frame, kResponseCapacity);
  CheckOutcome(result, verdict.complete() && verdict.stream[0] == 0x30, key);
}

int TestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input = ReadInput(data, size);
  bulk_double::Play(&input.script);
  {
    // A printer of its own for each input: nothing one input left behind reaches the next.
    OpenedUsbPrn printer;
    PrnChannel channel{printer.prn};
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
    // Close cancels the IN transfer kept waiting and reaps it before the handle goes.
    printer.prn.Close();
    FUZZ_CHECK(!bulk_double::TransferWaiting() && bulk_double::TransfersAllocated() == 0);
  }
  bulk_double::Play(nullptr);
  return 0;
}

}  // namespace
}  // namespace pwc

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return pwc::TestOneInput(data, size);
}
