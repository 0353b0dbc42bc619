#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct libusb_device_handle;

// A printer behind libusb_bulk_transfer. The fuzz binary defines libusb_bulk_transfer itself, and
// the link code, linked statically, calls that definition instead of libusb's. It plays one
// BulkScript at a time: IN transfers get the scripted chunks in turn, OUT transfers are recorded.
namespace bulk_double {

inline constexpr unsigned char kEndpointIn = 0x81;
inline constexpr unsigned char kEndpointOut = 0x02;

// The handle that stands for the open printer; it only ever reaches the double.
libusb_device_handle* FakeHandle();

// What one IN transfer answers.
struct Chunk {
  int status = 0;  // a libusb result code
  std::vector<std::uint8_t> bytes;
};

// One IN transfer as it happened.
struct Delivery {
  std::uintptr_t place = 0;  // where the bytes went; only compared, the buffer may be gone
  std::size_t asked = 0;
  std::vector<std::uint8_t> bytes;  // what it handed out
  int status = 0;
  bool beforeRequest = false;  // no OUT transfer had happened yet
};

struct BulkScript {
  // What the printer had sent before the request: IN transfers before the first OUT transfer
  // get these in turn, then time out with no bytes.
  std::vector<Chunk> stale;
  std::vector<Chunk> chunks;  // once they run out, each IN transfer times out with no bytes
  int writeStatus = 0;        // the result of every OUT transfer
  bool shortWrite = false;    // an OUT transfer takes one byte less than offered

  std::size_t nextStale = 0;
  std::size_t nextChunk = 0;
  std::vector<Delivery> deliveries;
  std::vector<std::vector<std::uint8_t>> writes;
};

// The script that libusb_bulk_transfer plays; any transfer while none is set is a finding.
void Play(BulkScript* script);

// Transfers that reached the double since the process started.
std::size_t TransferCount();

}  // namespace bulk_double
