#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct libusb_device_handle;

// A printer behind libusb. The fuzz binary defines the libusb calls that the link code makes on
// an open printer (the blocking OUT transfer, the asynchronous IN transfer it keeps waiting, the
// event loop that ends it, release and close, libusb's start and end and its hot-plug reports),
// and the link code,
// linked statically, calls those definitions instead of libusb's. It plays one BulkScript at a
// time: each IN transfer ends with the next scripted chunk, OUT transfers are recorded.
namespace bulk_double {

inline constexpr unsigned char kEndpointIn = 0x81;
inline constexpr unsigned char kEndpointOut = 0x02;

// The handle that stands for the open printer; it only ever reaches the double.
libusb_device_handle* FakeHandle();

// What one IN transfer ends with.
struct Chunk {
  int status = 0;  // a libusb result code, as a blocking transfer would return it
  std::vector<std::uint8_t> bytes;
};

// One IN transfer as it ended.
struct Delivery {
  std::vector<std::uint8_t> bytes;  // what it handed out
  int status = 0;
  bool beforeRequest = false;  // no OUT transfer had happened yet
};

struct BulkScript {
  // What the printer had sent before the request: IN transfers that end before the first OUT
  // transfer get these in turn. Once they run out, a look that does not wait finds nothing.
  std::vector<Chunk> stale;
  // After the request; once they run out, a wait for an IN transfer ends at once with a time-out
  // and no bytes, as if the printer had stayed silent for all of it.
  std::vector<Chunk> chunks;
  int writeStatus = 0;      // the result of every OUT transfer
  bool shortWrite = false;  // an OUT transfer takes one byte less than offered

  std::size_t nextStale = 0;
  std::size_t nextChunk = 0;
  std::vector<Delivery> deliveries;
  std::vector<std::vector<std::uint8_t>> writes;
};

// The script that the double plays; any transfer while none is set is a finding.
void Play(BulkScript* script);

// Transfers allocated and not freed, and IN transfers submitted and not yet ended.
std::size_t TransfersAllocated();
bool TransferWaiting();

}  // namespace bulk_double
