#include "bulk_transfer_double.h"

#include <libusb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "fuzz_check.h"

namespace bulk_double {
namespace {

BulkScript* playing = nullptr;
std::size_t allocated = 0;
libusb_transfer* waiting = nullptr;  // the IN transfer submitted and not yet ended
bool cancelled = false;
unsigned char fakeDevice = 0;
unsigned char fakeContext = 0;

libusb_transfer_status StatusOf(int result) {
  switch (result) {
    case LIBUSB_SUCCESS:
      return LIBUSB_TRANSFER_COMPLETED;
    case LIBUSB_ERROR_TIMEOUT:
      return LIBUSB_TRANSFER_TIMED_OUT;
    case LIBUSB_ERROR_NO_DEVICE:
      return LIBUSB_TRANSFER_NO_DEVICE;
    case LIBUSB_ERROR_PIPE:
      return LIBUSB_TRANSFER_STALL;
    case LIBUSB_ERROR_OVERFLOW:
      return LIBUSB_TRANSFER_OVERFLOW;
    default:
      return LIBUSB_TRANSFER_ERROR;
  }
}

// Ends the waiting transfer as libusb's event loop would: its bytes, its status, its callback.
void End(libusb_transfer_status status, const std::vector<std::uint8_t>& bytes) {
  libusb_transfer* transfer = std::exchange(waiting, nullptr);
  cancelled = false;
  const std::size_t given = std::min(bytes.size(), static_cast<std::size_t>(transfer->length));
  if (given > 0) std::memcpy(transfer->buffer, bytes.data(), given);
  transfer->actual_length = static_cast<int>(given);
  transfer->status = status;
  transfer->callback(transfer);
}

// The next chunk ends the waiting transfer; with none left, only a wait that may take time ends
// it, with nothing.
void Answer(BulkScript& script, bool mayWait) {
  const bool beforeRequest = script.writes.empty();
  std::vector<Chunk>& chunks = beforeRequest ? script.stale : script.chunks;
  std::size_t& next = beforeRequest ? script.nextStale : script.nextChunk;
  Chunk chunk{LIBUSB_ERROR_TIMEOUT, {}};
  if (next < chunks.size()) {
    chunk = chunks[next++];
  } else if (!mayWait) {
    return;
  }
  const std::size_t given = std::min(chunk.bytes.size(), static_cast<std::size_t>(waiting->length));
  script.deliveries.push_back(
      {std::vector<std::uint8_t>(chunk.bytes.begin(),
                                 chunk.bytes.begin() + static_cast<std::ptrdiff_t>(given)),
       chunk.status, beforeRequest});
  End(StatusOf(chunk.status), chunk.bytes);
}

}  // namespace

libusb_device_handle* FakeHandle() {
  return reinterpret_cast<libusb_device_handle*>(&fakeDevice);
}

void Play(BulkScript* script) {
  playing = script;
}

std::size_t TransfersAllocated() {
  return allocated;
}

bool TransferWaiting() {
  return waiting != nullptr;
}

}  // namespace bulk_double

using namespace bulk_double;

extern "C" {

int libusb_init(libusb_context** context) {
  *context = reinterpret_cast<libusb_context*>(&fakeContext);
  return LIBUSB_SUCCESS;
}

void libusb_exit(libusb_context* context) {
  FUZZ_CHECK(context == reinterpret_cast<libusb_context*>(&fakeContext));
}

// The scripted printer never leaves the bus.
int libusb_hotplug_register_callback(libusb_context* context, int /*events*/, int /*flags*/,
                                     int /*vendor*/, int /*product*/, int /*deviceClass*/,
                                     libusb_hotplug_callback_fn /*callback*/, void* /*data*/,
                                     libusb_hotplug_callback_handle* /*handle*/) {
  FUZZ_CHECK(context == reinterpret_cast<libusb_context*>(&fakeContext));
  return LIBUSB_ERROR_NOT_SUPPORTED;
}

libusb_transfer* libusb_alloc_transfer(int isoPackets) {
  FUZZ_CHECK(isoPackets == 0);
  ++allocated;
  return static_cast<libusb_transfer*>(std::calloc(1, sizeof(libusb_transfer)));
}

void libusb_free_transfer(libusb_transfer* transfer) {
  if (transfer == nullptr) return;
  FUZZ_CHECK(transfer != waiting);  // freed while libusb still owns it
  --allocated;
  std::free(transfer);
}

int libusb_submit_transfer(libusb_transfer* transfer) {
  FUZZ_CHECK(playing != nullptr);
  FUZZ_CHECK(waiting == nullptr);  // one IN transfer at a time
  FUZZ_CHECK(transfer->dev_handle == FakeHandle() && transfer->endpoint == kEndpointIn);
  FUZZ_CHECK(transfer->type == LIBUSB_TRANSFER_TYPE_BULK && transfer->callback != nullptr);
  FUZZ_CHECK(transfer->buffer != nullptr && transfer->length > 0);
  FUZZ_CHECK(transfer->timeout == 0);  // kept waiting for as long as the printer is open
  waiting = transfer;
  return LIBUSB_SUCCESS;
}

int libusb_cancel_transfer(libusb_transfer* transfer) {
  if (transfer != waiting) return LIBUSB_ERROR_NOT_FOUND;
  cancelled = true;
  return LIBUSB_SUCCESS;
}

int libusb_handle_events_timeout_completed(libusb_context* context, timeval* tv, int* completed) {
  FUZZ_CHECK(context == reinterpret_cast<libusb_context*>(&fakeContext) && tv != nullptr);
  FUZZ_CHECK(tv->tv_sec >= 0 && tv->tv_usec >= 0);
  if (completed != nullptr && *completed != 0) return LIBUSB_SUCCESS;
  // Nothing to wait for: a wait would take all of its time.
  FUZZ_CHECK(waiting != nullptr);
  if (cancelled) {
    End(LIBUSB_TRANSFER_CANCELLED, {});
    return LIBUSB_SUCCESS;
  }
  FUZZ_CHECK(playing != nullptr);
  Answer(*playing, tv->tv_sec > 0 || tv->tv_usec > 0);
  return LIBUSB_SUCCESS;
}

int libusb_bulk_transfer(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data,
                         int length, int* transferred, unsigned int timeout) {
  FUZZ_CHECK(playing != nullptr);
  FUZZ_CHECK(handle == FakeHandle() && endpoint == kEndpointOut);
  FUZZ_CHECK((data != nullptr || length == 0) && length >= 0 && transferred != nullptr);
  FUZZ_CHECK(timeout > 0);  // 0 would wait forever on a real device
  *transferred = 0;
  playing->writes.emplace_back(data, data + length);
  if (playing->writeStatus == LIBUSB_SUCCESS)
    *transferred = playing->shortWrite && length > 0 ? length - 1 : length;
  return playing->writeStatus;
}

int libusb_release_interface(libusb_device_handle* handle, int interface) {
  FUZZ_CHECK(handle == FakeHandle() && interface == 0);
  return LIBUSB_SUCCESS;
}

void libusb_close(libusb_device_handle* handle) {
  FUZZ_CHECK(handle == FakeHandle());
  FUZZ_CHECK(waiting == nullptr);  // the IN transfer is cancelled and reaped first
}

}  // extern "C"
