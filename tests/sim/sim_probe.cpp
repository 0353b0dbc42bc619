// A plain libusb program for the launcher tests: finds printer 0483:PID and, with "get", asks it
// for "WIFI_CONFIG_MODE" and prints the answer in hex.
// Exit status: 0 found (and answered), 3 not found, 4 no usable answer.

#include <libusb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kNotFound = 3;
constexpr int kNoAnswer = 4;

int Exchange(libusb_device_handle* handle) {
  libusb_set_auto_detach_kernel_driver(handle, 1);
  if (libusb_claim_interface(handle, 0) != LIBUSB_SUCCESS) return kNoAnswer;
  unsigned char request[] = {0x1F, 0x52, 0x13, 0x00, 0x20, 0x00, 'W', 'I', 'F', 'I', '_', 'C',
                             'O',  'N',  'F',  'I',  'G',  '_',  'M', 'O', 'D', 'E', 0x00};
  unsigned char answer[256];
  int count = 0;
  int result = libusb_bulk_transfer(handle, 0x01, request, sizeof request, &count, 1000);
  if (result == LIBUSB_SUCCESS) {
    result = libusb_bulk_transfer(handle, 0x81, answer, sizeof answer, &count, 1000);
  }
  libusb_release_interface(handle, 0);
  if (result != LIBUSB_SUCCESS || count < 3 || answer[0] != 0x20) return kNoAnswer;
  for (int i = 0; i < count; ++i) std::printf("%s%02X", i == 0 ? "" : " ", answer[i]);
  std::printf("\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: sim_probe PID [get]\n");
    return 2;
  }
  const auto productId = static_cast<std::uint16_t>(std::strtoul(argv[1], nullptr, 16));
  const bool exchange = argc > 2 && std::strcmp(argv[2], "get") == 0;
  libusb_context* context = nullptr;
  if (libusb_init(&context) != LIBUSB_SUCCESS) return kNotFound;
  libusb_device_handle* handle = libusb_open_device_with_vid_pid(context, 0x0483, productId);
  int status = kNotFound;
  if (handle != nullptr) {
    status = exchange ? Exchange(handle) : 0;
    libusb_close(handle);
  }
  libusb_exit(context);
  return status;
}
