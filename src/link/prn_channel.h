#pragma once

#include <chrono>
#include <cstdint>
#include <span>

#include "link/result.h"

namespace pwc {

class UsbPrn;

// One request, one complete response: a response announces its own size in bytes 1 and 2
// (little-endian), counting the bytes behind byte 2.
class PrnChannel {
 public:
  explicit PrnChannel(UsbPrn& printer) : prn_(printer) {}

  // Drops what the printer sent unasked, writes request, then collects chunks into response
  // until 3 + the announced length bytes are in. Fails when no device is open, the printer keeps
  // sending unasked for timeout or past a few KiB, or within a Sequence sent anything unasked
  // before this request (Unasked); when the write fails, nothing comes within timeout
  // (NoAnswer), the answer stops short (Incomplete) or runs past its length (Malformed), or it
  // would not fit.
  Result Transact(std::span<const std::uint8_t> request, std::span<std::uint8_t> response,
                  std::chrono::milliseconds timeout);

  // Waits up to wait for anything more from the printer after the last answer of a sequence:
  // bytes that come then may be that answer's own, and the one taken for it another's. Fails
  // (Unasked) when any come; empty packets and a device that fails bring none.
  Result ExpectSilence(std::chrono::milliseconds wait);

  // The requests of one read or one save, while it lives. Bytes that come unasked before the
  // second or a later of them fail that exchange: an answer may then have been taken for
  // another's. Before the first they are what an earlier exchange left, and are dropped. A
  // sequence begun within another goes on with it.
  class Sequence {
   public:
    explicit Sequence(PrnChannel& channel);
    ~Sequence();
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;

   private:
    PrnChannel& channel_;
  };

 private:
  UsbPrn& prn_;
  int sequences_ = 0;       // Sequences alive
  int sentInSequence_ = 0;  // requests sent since the outermost began
};

// Hands all bytes to the printer in one bulk transfer. Fails when no device is open or the
// transfer fails or is short.
Result WriteRequest(UsbPrn& prn, std::span<const std::uint8_t> bytes);

// Reads one chunk of at most place.size() bytes, waiting up to timeout; count receives the bytes
// read. Fails when nothing came in time, no device is open or the device failed.
Result ReadChunk(UsbPrn& prn, std::span<std::uint8_t> place, std::chrono::milliseconds timeout,
                 std::size_t& count);

}  // namespace pwc
