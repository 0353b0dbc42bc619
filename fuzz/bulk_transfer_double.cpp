#include "bulk_transfer_double.h"

#include <libusb.h>

#include <algorithm>
#include <cstring>

#include "fuzz_check.h"

namespace bulk_double {
namespace {

BulkScript* playing = nullptr;
std::size_t transfers = 0;
unsigned char fakeDevice = 0;

int AnswerIn(BulkScript& script, unsigned char* data, int length, int* transferred) {
  Delivery delivery{reinterpret_cast<std::uintptr_t>(data),
                    static_cast<std::size_t>(length),
                    {},
                    LIBUSB_ERROR_TIMEOUT,
                    script.writes.empty()};
  std::vector<Chunk>& chunks = delivery.beforeRequest ? script.stale : script.chunks;
  std::size_t& next = delivery.beforeRequest ? script.nextStale : script.nextChunk;
  // An exhausted script is a silent printer: the transfer times out at once with nothing.
  if (next < chunks.size()) {
    const Chunk& chunk = chunks[next++];
    const std::size_t given = std::min(chunk.bytes.size(), delivery.asked);
    delivery.bytes.assign(chunk.bytes.begin(),
                          chunk.bytes.begin() + static_cast<std::ptrdiff_t>(given));
    delivery.status = chunk.status;
    if (given > 0) std::memcpy(data, chunk.bytes.data(), given);
    *transferred = static_cast<int>(given);
  }
  script.deliveries.push_back(delivery);
  return delivery.status;
}

int AnswerOut(BulkScript& script, const unsigned char* data, int length, int* transferred) {
  script.writes.emplace_back(data, data + length);
  if (script.writeStatus == LIBUSB_SUCCESS)
    *transferred = script.shortWrite && length > 0 ? length - 1 : length;
  return script.writeStatus;
}

}  // namespace

libusb_device_handle* FakeHandle() {
  return reinterpret_cast<libusb_device_handle*>(&fakeDevice);
}

void Play(BulkScript* script) {
  playing = script;
}

std::size_t TransferCount() {
  return transfers;
}

}  // namespace bulk_double

using namespace bulk_double;

extern "C" int libusb_bulk_transfer(libusb_device_handle* handle, unsigned char endpoint,
                                    unsigned char* data, int length, int* transferred,
                                    unsigned int timeout) {
  ++transfers;
  FUZZ_CHECK(playing != nullptr);
  FUZZ_CHECK(handle == FakeHandle());
  FUZZ_CHECK((data != nullptr || length == 0) && length >= 0 && transferred != nullptr);
  FUZZ_CHECK(timeout > 0);  // 0 would wait forever on a real device
  *transferred = 0;
  if (endpoint == kEndpointIn) return AnswerIn(*playing, data, length, transferred);
  FUZZ_CHECK(endpoint == kEndpointOut);
  return AnswerOut(*playing, data, length, transferred);
}
