// The floor of the benches: the requests of a wire log sent to the first printer of the family
// with nothing but blocking libusb transfers, one bulk write and the bulk reads that bring the
// announced answer, in one session from open to close.
//
//   raw_transfers WIRE_LOG
//
// WIRE_LOG is what printer-sim --wire-log writes ("5740 > 1F 52 ..."); only its requests (">")
// are sent, in order. Prints exchange_ms=… for each exchange, then session_ms=… from the start of
// libusb to the close. Fails (exit 1) when a printer is missing or an answer does not come whole.

#include <libusb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<unsigned char>;

constexpr unsigned int kTimeoutMs = 2000;
constexpr unsigned char kEndpointIn = 0x81;
constexpr unsigned char kEndpointOut = 0x01;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "raw_transfers: %s\n", what.c_str());
  std::exit(1);
}

std::vector<Bytes> Requests(const char* path) {
  std::ifstream log(path);
  if (!log) Fail(std::string("cannot read ") + path);
  std::vector<Bytes> requests;
  std::string line;
  while (std::getline(log, line)) {
    const auto arrow = line.find('>');
    if (arrow == std::string::npos) continue;
    std::istringstream hex(line.substr(arrow + 1));
    Bytes frame;
    for (unsigned value = 0; hex >> std::hex >> value;)
      frame.push_back(static_cast<unsigned char>(value));
    if (!frame.empty()) requests.push_back(std::move(frame));
  }
  return requests;
}

libusb_device_handle* OpenFirstPrinter(libusb_context* context) {
  libusb_device** list = nullptr;
  const ssize_t count = libusb_get_device_list(context, &list);
  libusb_device_handle* handle = nullptr;
  for (ssize_t i = 0; i < count && handle == nullptr; ++i) {
    libusb_device_descriptor descriptor{};
    libusb_get_device_descriptor(list[i], &descriptor);
    if (descriptor.idVendor == 0x0483 && descriptor.idProduct >= 0x5740 &&
        descriptor.idProduct <= 0x574F && libusb_open(list[i], &handle) != LIBUSB_SUCCESS) {
      handle = nullptr;
    }
  }
  if (list != nullptr) libusb_free_device_list(list, 1);
  return handle;
}

// One request and its whole answer, 3 + the length in bytes 1 and 2.
void Exchange(libusb_device_handle* handle, Bytes& request) {
  int written = 0;
  if (libusb_bulk_transfer(handle, kEndpointOut, request.data(), static_cast<int>(request.size()),
                           &written, kTimeoutMs) != LIBUSB_SUCCESS ||
      written != static_cast<int>(request.size())) {
    Fail("the request was not taken");
  }
  unsigned char answer[1024];
  int total = 0;
  int expected = 3;
  while (total < expected) {
    int received = 0;
    const int result =
        libusb_bulk_transfer(handle, kEndpointIn, answer + total,
                             static_cast<int>(sizeof answer) - total, &received, kTimeoutMs);
    if (result != LIBUSB_SUCCESS && received == 0) Fail("no answer");
    total += received;
    if (total >= 3) expected = 3 + (answer[1] | answer[2] << 8);
    if (expected > static_cast<int>(sizeof answer)) Fail("an answer larger than 1024 bytes");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) Fail("usage: raw_transfers WIRE_LOG");
  std::vector<Bytes> requests = Requests(argv[1]);
  const auto start = Clock::now();
  libusb_context* context = nullptr;
  if (libusb_init(&context) != LIBUSB_SUCCESS) Fail("libusb does not start");
  libusb_device_handle* handle = OpenFirstPrinter(context);
  if (handle == nullptr) Fail("no printer of the family to open");
  libusb_set_auto_detach_kernel_driver(handle, 1);
  if (libusb_claim_interface(handle, 0) != LIBUSB_SUCCESS) Fail("the printer cannot be claimed");
  std::vector<double> times;
  for (Bytes& request : requests) {
    const auto begin = Clock::now();
    Exchange(handle, request);
    times.push_back(MillisecondsSince(begin));
  }
  libusb_release_interface(handle, 0);
  libusb_close(handle);
  const double session = MillisecondsSince(start);
  libusb_exit(context);
  for (const double ms : times) std::printf("exchange_ms=%.3f\n", ms);
  std::printf("session_ms=%.3f\n", session);
  return 0;
}
