#include "link/prn_channel.h"

#include <algorithm>
#include <string>

#include "link/usb_prn.h"

namespace pwc {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kChunkSize = 256;
constexpr std::size_t kHeaderSize = 3;
// A printer that takes no data for this long will not take it.
constexpr std::chrono::milliseconds kWriteTimeout{2000};

// Bytes the printer sent after an earlier answer (more than it announced, or an answer that came
// after its time-out) would pass for the next answer. Before each request the IN pipe is read
// until it stays empty this long; a printer with bytes ready hands them over well within it.
constexpr std::chrono::milliseconds kStaleWait{1};
// A printer that keeps sending unasked is not drained for ever.
constexpr int kMostStaleReads = 16;

// Reads and drops whatever the printer has sent that no request is waiting for.
Result DropStaleInput(UsbPrn& prn) {
  std::uint8_t scratch[kChunkSize];
  for (int reads = 0; reads < kMostStaleReads; ++reads) {
    std::size_t count = 0;
    Result read = prn.TransferIn(scratch, kStaleWait, count);
    if (count > 0 || read) continue;  // bytes, or an empty packet: look again
    if (read.failure == Failure::NoAnswer) return {};
    return read;
  }
  return Fail(Failure::Malformed, "the printer keeps sending unasked");
}

// Whether the printer sends more within the short wait; asked when the read that completed an
// answer filled its buffer, so that the answer may not have ended where its length says.
bool RunsOn(UsbPrn& prn) {
  std::uint8_t scratch[kChunkSize];
  std::size_t count = 0;
  (void)prn.TransferIn(scratch, kStaleWait, count);
  return count > 0;
}

// "3 of 7 bytes": what came of an answer of the announced size.
std::string BytesOf(std::size_t received, std::size_t expected) {
  return std::to_string(received) + " of " + std::to_string(expected) + " bytes";
}

}  // namespace

Result WriteRequest(UsbPrn& prn, std::span<const std::uint8_t> bytes) {
  std::size_t written = 0;
  if (Result sent = prn.TransferOut(bytes, kWriteTimeout, written); !sent) return sent;
  if (written == bytes.size()) return {};
  return Fail(Failure::WriteFailed, BytesOf(written, bytes.size()) + " taken");
}

Result ReadChunk(UsbPrn& prn, std::span<std::uint8_t> place, std::chrono::milliseconds timeout,
                 std::size_t& count) {
  count = 0;
  if (!prn.IsOpen()) return Fail(Failure::NoPrinter);
  if (place.empty()) return Fail(Failure::TooLarge);
  const auto deadline = Clock::now() + timeout;
  // One transfer waits out the whole time-out; only an empty packet makes us ask again.
  for (auto remaining = timeout; remaining.count() >= 0;
       remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now())) {
    Result read = prn.TransferIn(place, remaining, count);
    // A transfer that timed out may still have brought bytes; they count.
    if (count > 0) return {};
    // Timed out, gone, stalled or overflowing: waiting longer brings nothing.
    if (!read) {
      if (read.failure != Failure::NoAnswer) return read;
      break;
    }
  }
  return Fail(Failure::NoAnswer, std::to_string(timeout.count()) + " ms");
}

Result PrnChannel::Transact(std::span<const std::uint8_t> request, std::span<std::uint8_t> response,
                            std::chrono::milliseconds timeout) {
  if (Result drained = DropStaleInput(prn_); !drained) return drained;
  if (Result sent = WriteRequest(prn_, request); !sent) return sent;

  std::size_t total = 0;
  std::size_t expected = 0;  // 3 + the announced length, once the header is in
  while (true) {
    const std::size_t room = std::min(kChunkSize, response.size() - total);
    if (room == 0) return Fail(Failure::TooLarge);
    std::size_t count = 0;
    if (Result read = ReadChunk(prn_, response.subspan(total, room), timeout, count); !read) {
      // Silence after part of an answer is a broken answer, not a missing one.
      if (read.failure == Failure::NoAnswer && total > 0) {
        return Fail(Failure::Incomplete, expected == 0
                                             ? std::to_string(total) + " of at least 3 bytes"
                                             : BytesOf(total, expected));
      }
      return read;
    }
    total += count;
    if (expected == 0 && total >= kHeaderSize) {
      expected = kHeaderSize + (response[1] | std::size_t{response[2]} << 8);
      if (expected > response.size()) {
        return Fail(Failure::TooLarge,
                    std::to_string(expected - kHeaderSize) + " data bytes announced");
      }
    }
    if (expected != 0 && total > expected) {
      return Fail(Failure::Malformed,
                  std::to_string(total) + " bytes, " + std::to_string(expected) + " announced");
    }
    if (total == expected) {
      if (count == room && RunsOn(prn_)) {
        return Fail(Failure::Malformed, "more than " + std::to_string(expected) + " bytes, " +
                                            std::to_string(expected) + " announced");
      }
      return {};
    }
  }
}

}  // namespace pwc
