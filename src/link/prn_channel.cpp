#include "link/prn_channel.h"

#include <algorithm>
#include <optional>
#include <string>

#include "link/usb_prn.h"

namespace pwc {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kChunkSize = 256;
constexpr std::size_t kHeaderSize = 3;
// A printer that takes no data for this long will not take it.
constexpr std::chrono::milliseconds kWriteTimeout{2000};
constexpr std::chrono::milliseconds kNoWait{0};

// Bytes the printer sent after an earlier answer (more than it announced, or an answer that came
// after its time-out) would pass for the next answer. The connection keeps a read waiting for
// them, so before each request whatever it holds is dropped, until a look finds nothing more.
// Empty packets bring nothing to mistake for an answer, but a printer that keeps sending, bytes
// or empty packets, is not drained for ever: past this many bytes, or past within, the exchange
// fails rather than go on with what may still be coming.
constexpr std::size_t kMostStaleBytes = 16 * kChunkSize;

Result DropStaleInput(UsbPrn& prn, std::chrono::milliseconds within, std::size_t& dropped) {
  std::uint8_t scratch[kChunkSize];
  dropped = 0;
  const auto deadline = Clock::now() + within;
  while (true) {
    std::size_t count = 0;
    Result look = prn.TransferIn(scratch, kNoWait, count);
    dropped += count;
    if (dropped > kMostStaleBytes) {
      return Fail(Failure::Unasked,
                  "more than " + std::to_string(kMostStaleBytes) + " bytes before the request");
    }
    if (count == 0 && !look) return look.failure == Failure::NoAnswer ? Result{} : look;
    if (Clock::now() >= deadline) {
      return Fail(Failure::Unasked, "still coming after " + std::to_string(within.count()) +
                                        " ms before the request");
    }
  }
}

// Whether the printer has sent more than the answer that just filled the buffer; bytes that come
// later are dropped before the next request.
bool RunsOn(UsbPrn& prn) {
  std::uint8_t scratch[1];
  std::size_t count = 0;
  (void)prn.TransferIn(scratch, kNoWait, count);
  return count > 0;
}

// "3 of 7 bytes": what came of an answer of the announced size.
std::string BytesOf(std::size_t received, std::size_t expected) {
  return std::to_string(received) + " of " + std::to_string(expected) + " bytes";
}

// The bytes of an answer in so far.
struct AnswerSoFar {
  std::size_t total = 0;
  std::size_t expected = 0;  // 3 + the announced length, once the header is in
};

// Counts count more bytes of response in: success once the answer is whole, a failure once it
// cannot be right, nothing while more is to come.
std::optional<Result> Received(AnswerSoFar& answer, std::span<const std::uint8_t> response,
                               std::size_t count) {
  answer.total += count;
  if (answer.expected == 0 && answer.total >= kHeaderSize) {
    answer.expected = kHeaderSize + (response[1] | std::size_t{response[2]} << 8);
    if (answer.expected > response.size()) {
      return Fail(Failure::TooLarge,
                  std::to_string(answer.expected - kHeaderSize) + " data bytes announced");
    }
  }
  if (answer.expected != 0 && answer.total > answer.expected) {
    return Fail(Failure::Malformed, std::to_string(answer.total) + " bytes, " +
                                        std::to_string(answer.expected) + " announced");
  }
  if (answer.total == answer.expected) return Result{};
  return std::nullopt;
}

// The read that failed before the answer was whole. Silence after part of an answer is a broken
// answer, not a missing one.
Result Unfinished(Result read, const AnswerSoFar& answer) {
  if (read.failure != Failure::NoAnswer || answer.total == 0) return read;
  return Fail(Failure::Incomplete, answer.expected == 0
                                       ? std::to_string(answer.total) + " of at least 3 bytes"
                                       : BytesOf(answer.total, answer.expected));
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

PrnChannel::Sequence::Sequence(PrnChannel& channel) : channel_(channel) {
  if (channel_.sequences_++ == 0) channel_.sentInSequence_ = 0;
}

PrnChannel::Sequence::~Sequence() {
  --channel_.sequences_;
}

Result PrnChannel::ExpectSilence(std::chrono::milliseconds wait) {
  std::uint8_t scratch[kChunkSize];
  const auto deadline = Clock::now() + wait;
  for (auto remaining = wait; remaining.count() >= 0;
       remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now())) {
    std::size_t count = 0;
    const Result look = prn_.TransferIn(scratch, remaining, count);
    if (count > 0) {
      return Fail(Failure::Unasked,
                  std::to_string(count) + " bytes after the answer: the answers may be mis-paired");
    }
    if (!look) break;
  }
  return {};
}

Result PrnChannel::Transact(std::span<const std::uint8_t> request, std::span<std::uint8_t> response,
                            std::chrono::milliseconds timeout) {
  std::size_t stale = 0;
  if (Result drained = DropStaleInput(prn_, timeout, stale); !drained) return drained;
  if (sequences_ > 0) {
    if (stale > 0 && sentInSequence_ > 0) {
      return Fail(Failure::Unasked, std::to_string(stale) +
                                        " bytes before the request: the answers may be mis-paired");
    }
    ++sentInSequence_;
  }
  if (Result sent = WriteRequest(prn_, request); !sent) return sent;

  AnswerSoFar answer;
  while (true) {
    const std::size_t room = response.size() - answer.total;
    if (room == 0) return Fail(Failure::TooLarge);
    std::size_t count = 0;
    if (Result read = ReadChunk(prn_, response.subspan(answer.total, room), timeout, count);
        !read) {
      return Unfinished(read, answer);
    }
    const std::optional<Result> end = Received(answer, response, count);
    if (!end) continue;
    if (*end && count == room && RunsOn(prn_)) {
      return Fail(Failure::Malformed, "more than " + std::to_string(answer.expected) + " bytes, " +
                                          std::to_string(answer.expected) + " announced");
    }
    return *end;
  }
}

}  // namespace pwc
