// A plain libusb program for the launcher tests: finds printer 0483:PID and, with "get", asks it
// for "WIFI_CONFIG_MODE" and prints the answer in hex. With "watch NAME" it follows the printer
// through libusb's hot-plug events: it creates NAME.ready once it lists the printer, NAME.gone
// once the printer left, and ends once it is back. "sim_probe all" opens every printer of the
// family, and with all of them open asks each for the mode; it prints how many answered. With
// "get-beside-events" a second thread runs libusb's events all the while, as programs with an
// event thread of their own do, and the exchange's milliseconds follow: "took N ms".
// Exit status: 0 found (and answered, or seen leaving and coming back), 3 not found, 4 no usable
// answer, 5 no change seen within 10 s.

#include <libusb.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kNotFound = 3;
constexpr int kNoAnswer = 4;
constexpr int kNoChange = 5;

bool Listed(libusb_context* context, std::uint16_t productId) {
  libusb_device** devices = nullptr;
  const ssize_t count = libusb_get_device_list(context, &devices);
  bool found = false;
  for (ssize_t i = 0; i < count; ++i) {
    libusb_device_descriptor descriptor{};
    libusb_get_device_descriptor(devices[i], &descriptor);
    found = found || (descriptor.idVendor == 0x0483 && descriptor.idProduct == productId);
  }
  if (count >= 0) libusb_free_device_list(devices, 1);
  return found;
}

bool ListedWithin(libusb_context* context, std::uint16_t productId, bool wanted) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Listed(context, productId) != wanted) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

void Touch(const std::string& path) {
  if (FILE* file = std::fopen(path.c_str(), "w")) std::fclose(file);
}

// The device list of a running libusb context changes only through hot-plug events.
int Watch(libusb_context* context, std::uint16_t productId, const std::string& name) {
  if (!ListedWithin(context, productId, true)) return kNotFound;
  Touch(name + ".ready");
  if (!ListedWithin(context, productId, false)) return kNoChange;
  Touch(name + ".gone");
  return ListedWithin(context, productId, true) ? 0 : kNoChange;
}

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

// Every printer of the family open at once, then each asked in turn.
int ExchangeWithAll(libusb_context* context) {
  libusb_device** devices = nullptr;
  const ssize_t count = libusb_get_device_list(context, &devices);
  std::vector<libusb_device_handle*> handles;
  for (ssize_t i = 0; i < count; ++i) {
    libusb_device_descriptor descriptor{};
    libusb_get_device_descriptor(devices[i], &descriptor);
    libusb_device_handle* handle = nullptr;
    if (descriptor.idVendor == 0x0483 && libusb_open(devices[i], &handle) == LIBUSB_SUCCESS) {
      handles.push_back(handle);
    }
  }
  if (count >= 0) libusb_free_device_list(devices, 1);
  int answered = 0;
  for (libusb_device_handle* handle : handles) answered += Exchange(handle) == 0 ? 1 : 0;
  for (libusb_device_handle* handle : handles) libusb_close(handle);
  std::printf("answered %d\n", answered);
  return handles.empty() ? kNotFound : answered == static_cast<int>(handles.size()) ? 0 : kNoAnswer;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: sim_probe PID [get | watch NAME] | sim_probe all\n");
    return 2;
  }
  if (std::strcmp(argv[1], "all") == 0) {
    libusb_context* context = nullptr;
    if (libusb_init(&context) != LIBUSB_SUCCESS) return kNotFound;
    const int status = ExchangeWithAll(context);
    libusb_exit(context);
    return status;
  }
  const auto productId = static_cast<std::uint16_t>(std::strtoul(argv[1], nullptr, 16));
  const bool besideEvents = argc > 2 && std::strcmp(argv[2], "get-beside-events") == 0;
  const bool exchange = besideEvents || (argc > 2 && std::strcmp(argv[2], "get") == 0);
  libusb_context* context = nullptr;
  if (libusb_init(&context) != LIBUSB_SUCCESS) return kNotFound;
  if (argc > 3 && std::strcmp(argv[2], "watch") == 0) {
    const int status = Watch(context, productId, argv[3]);
    libusb_exit(context);
    return status;
  }
  libusb_device_handle* handle = libusb_open_device_with_vid_pid(context, 0x0483, productId);
  int status = kNotFound;
  if (handle != nullptr) {
    std::atomic<bool> running{true};
    std::thread events;
    if (besideEvents) {
      events = std::thread([&] {
        timeval tick{0, 100000};
        while (running) libusb_handle_events_timeout_completed(context, &tick, nullptr);
      });
    }
    const auto start = std::chrono::steady_clock::now();
    status = exchange ? Exchange(handle) : 0;
    if (besideEvents) {
      std::printf("took %lld ms\n",
                  static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now() - start)
                                             .count()));
    }
    running = false;
    if (events.joinable()) events.join();
    libusb_close(handle);
  }
  libusb_exit(context);
  return status;
}
