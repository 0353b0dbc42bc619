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

  // Writes request, then collects chunks into response until 3 + the announced length bytes are
  // in. Fails when no device is open, the write fails, nothing comes within timeout (NoAnswer),
  // the answer stops short (Incomplete) or runs past its length (Malformed), or it would not fit.
  Result Transact(std::span<const std::uint8_t> request, std::span<std::uint8_t> response,
                  std::chrono::milliseconds timeout);

 private:
  UsbPrn& prn_;
};

// Hands all bytes to the printer in one bulk transfer. Fails when no device is open or the
// transfer fails or is short.
Result WriteRequest(UsbPrn& prn, std::span<const std::uint8_t> bytes);

// Reads one chunk of at most place.size() bytes, waiting up to timeout; count receives the bytes
// read. Fails when nothing came in time, no device is open or the device failed.
Result ReadChunk(UsbPrn& prn, std::span<std::uint8_t> place, std::chrono::milliseconds timeout,
                 std::size_t& count);

}  // namespace pwc
