#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "link/link_failure.h"

class UsbPrn;

// One request, one complete response: a response announces its own size in bytes 1 and 2
// (little-endian), counting the bytes behind byte 2.
class PrnChannel {
 public:
  explicit PrnChannel(UsbPrn& printer) : prn(printer) {}

  // Writes request, then collects chunks into response until 3 + the announced length bytes are
  // in. False when no device is open, the write fails, a read brings nothing within timeout, or
  // the response would not fit. count receives the byte count of the last read.
  bool Transact(std::span<const std::uint8_t> request, std::span<std::uint8_t> response,
                std::uint32_t& count, std::chrono::milliseconds timeout, Failure* why = nullptr);

  UsbPrn& prn;
  std::uint8_t lastRequest[256] = {};
  std::int32_t lastRequestLength = 0;
  std::uint8_t lastResponse[256] = {};
  std::int32_t lastResponseLength = 0;
};

// Hands all bytes to the printer in one bulk transfer. False when no device is open or the
// transfer fails or is short.
bool WriteRequest(UsbPrn& prn, std::span<const std::uint8_t> bytes, Failure* why = nullptr);

// Reads one chunk of at most place.size() bytes, waiting up to timeout. Returns the count read,
// 0 when nothing came in time, no device is open or the device failed.
std::uint32_t ReadChunk(UsbPrn& prn, std::span<std::uint8_t> place,
                        std::chrono::milliseconds timeout, Failure* why = nullptr);
