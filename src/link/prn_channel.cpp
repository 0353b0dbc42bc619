#include "link/prn_channel.h"

#include <libusb.h>

#include <algorithm>
#include <cstring>

#include "link/usb_prn.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kChunkSize = 256;
constexpr std::size_t kHeaderSize = 3;
// A printer that takes no data for this long will not take it.
constexpr std::chrono::milliseconds kWriteTimeout{2000};

// libusb takes 0 as "wait forever", so a wait that has run out still asks for 1 ms.
unsigned int LibusbTimeout(std::chrono::milliseconds remaining) {
  return static_cast<unsigned int>(std::max<std::chrono::milliseconds::rep>(remaining.count(), 1));
}

}  // namespace

bool WriteRequest(UsbPrn& prn, std::span<const std::uint8_t> bytes, Failure* why) {
  if (prn.handle == nullptr) return Fail(why, Failure::NoPrinter);
  int written = 0;
  const int result =
      libusb_bulk_transfer(prn.handle, prn.endpointOut, const_cast<std::uint8_t*>(bytes.data()),
                           static_cast<int>(bytes.size()), &written, LibusbTimeout(kWriteTimeout));
  if (result != LIBUSB_SUCCESS) return Fail(why, LinkFailureOf(result));
  return written == static_cast<int>(bytes.size()) || Fail(why, Failure::WriteFailed);
}

std::uint32_t ReadChunk(UsbPrn& prn, std::span<std::uint8_t> place,
                        std::chrono::milliseconds timeout, Failure* why) {
  const auto nothing = [why](Failure failure) -> std::uint32_t {
    Fail(why, failure);
    return 0;
  };
  if (prn.handle == nullptr) return nothing(Failure::NoPrinter);
  if (place.empty()) return nothing(Failure::TooLarge);
  const auto deadline = Clock::now() + timeout;
  // One transfer waits out the whole time-out; only an empty packet makes us ask again.
  for (auto remaining = timeout; remaining.count() >= 0;
       remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now())) {
    int received = 0;
    const int result =
        libusb_bulk_transfer(prn.handle, prn.endpointIn, place.data(),
                             static_cast<int>(place.size()), &received, LibusbTimeout(remaining));
    // A transfer that timed out may still have brought bytes; they count.
    if (received > 0) return static_cast<std::uint32_t>(received);
    // Timed out, gone, stalled or overflowing: waiting longer brings nothing.
    if (result != LIBUSB_SUCCESS) return nothing(LinkFailureOf(result));
  }
  return nothing(Failure::NoAnswer);
}

bool PrnChannel::Transact(std::span<const std::uint8_t> request, std::span<std::uint8_t> response,
                          std::uint32_t& count, std::chrono::milliseconds timeout, Failure* why) {
  const std::size_t copied = std::min(request.size(), sizeof lastRequest);
  std::copy_n(request.begin(), copied, lastRequest);  // an empty request may have no data
  lastRequestLength = static_cast<std::int32_t>(copied);

  count = 0;
  if (!WriteRequest(prn, request, why)) return false;

  std::size_t total = 0;
  std::size_t announced = 0;
  while (true) {
    const std::size_t room = std::min(kChunkSize, response.size() - total);
    if (room == 0) return Fail(why, Failure::TooLarge);
    count = ReadChunk(prn, response.subspan(total, room), timeout, why);
    if (count == 0) return false;
    total += count;
    if (announced == 0 && total >= kHeaderSize) {
      announced = response[1] + 256u * response[2];
      if (kHeaderSize + announced > response.size()) return Fail(why, Failure::TooLarge);
    }
    if (total >= kHeaderSize && total - kHeaderSize == announced) break;
  }

  lastResponseLength = static_cast<std::int32_t>(std::min<std::size_t>(count, sizeof lastResponse));
  std::memcpy(lastResponse, response.data(), static_cast<std::size_t>(lastResponseLength));
  return true;
}
