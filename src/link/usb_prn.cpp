#include "link/usb_prn.h"

#include <libusb.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

struct DeviceList {
  libusb_device** devices = nullptr;
  explicit DeviceList(libusb_context* context) {
    if (context != nullptr && libusb_get_device_list(context, &devices) < 0) devices = nullptr;
  }
  ~DeviceList() {
    if (devices != nullptr) libusb_free_device_list(devices, 1);
  }
  DeviceList(const DeviceList&) = delete;
  DeviceList& operator=(const DeviceList&) = delete;
};

std::uint16_t ProductId(libusb_device* device) {
  libusb_device_descriptor descriptor{};
  libusb_get_device_descriptor(device, &descriptor);
  return descriptor.idProduct;
}

// "2.4": the port numbers from the root hub; empty for a root hub itself.
std::string PortText(libusb_device* device) {
  std::uint8_t ports[8] = {};
  const int portCount = libusb_get_port_numbers(device, ports, sizeof ports);
  std::string text;
  for (int i = 0; i < portCount; ++i) {
    if (i > 0) text += '.';
    text += std::to_string(ports[i]);
  }
  return text;
}

struct BulkInterface {
  int number = -1;
  unsigned char in = 0;
  unsigned char out = 0;
};

// The first interface whose alternate setting 0 has exactly one bulk IN and one bulk OUT endpoint.
BulkInterface FindBulkInterface(const libusb_config_descriptor& config) {
  for (int i = 0; i < config.bNumInterfaces; ++i) {
    const libusb_interface& interface = config.interface[i];
    if (interface.num_altsetting < 1) continue;
    const libusb_interface_descriptor& setting = interface.altsetting[0];
    BulkInterface found{setting.bInterfaceNumber, 0, 0};
    int ins = 0;
    int outs = 0;
    for (int e = 0; e < setting.bNumEndpoints; ++e) {
      const libusb_endpoint_descriptor& endpoint = setting.endpoint[e];
      if ((endpoint.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK)
        continue;
      if ((endpoint.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN) {
        found.in = endpoint.bEndpointAddress;
        ++ins;
      } else {
        found.out = endpoint.bEndpointAddress;
        ++outs;
      }
    }
    if (ins == 1 && outs == 1) return found;
  }
  return {};
}

// The printers of the family in list, lowest product ID first, then in list order.
std::vector<libusb_device*> PrintersInProbeOrder(libusb_device* const* list) {
  std::vector<libusb_device*> printers;
  for (libusb_device* const* device = list; list != nullptr && *device != nullptr; ++device) {
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(*device, &descriptor) == LIBUSB_SUCCESS &&
        descriptor.idVendor == kPrinterVendorId && descriptor.idProduct >= kFirstPrinterProductId &&
        descriptor.idProduct <= kLastPrinterProductId) {
      printers.push_back(*device);
    }
  }
  std::stable_sort(printers.begin(), printers.end(),
                   [](libusb_device* a, libusb_device* b) { return ProductId(a) < ProductId(b); });
  return printers;
}

}  // namespace

Failure LinkFailureOf(int libusbError) {
  switch (libusbError) {
    case LIBUSB_ERROR_ACCESS:
      return Failure::Permission;
    case LIBUSB_ERROR_BUSY:
      return Failure::Busy;
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_NOT_FOUND:
      return Failure::Gone;
    case LIBUSB_ERROR_TIMEOUT:
      return Failure::NoAnswer;
    case LIBUSB_ERROR_OVERFLOW:
      return Failure::TooLarge;
    default:
      return Failure::Io;
  }
}

void FormatDevicePath(libusb_device* device, char (&path)[256]) {
  libusb_device_descriptor descriptor{};
  libusb_get_device_descriptor(device, &descriptor);
  const std::string port = PortText(device);
  std::snprintf(path, sizeof path, "usb:%04x:%04x@%u%s%s", descriptor.idVendor,
                descriptor.idProduct, libusb_get_bus_number(device), port.empty() ? "" : "-",
                port.c_str());
}

UsbPrn::UsbPrn() {
  if (libusb_init(&context_) != LIBUSB_SUCCESS) context_ = nullptr;
}

UsbPrn::~UsbPrn() {
  Close();
  if (context_ != nullptr) libusb_exit(context_);
}

bool UsbPrn::Probe() {
  DeviceList list(context_);
  const auto printers = PrintersInProbeOrder(list.devices);
  if (printers.empty()) return false;
  FormatDevicePath(printers.front(), devicePath);
  return true;
}

std::vector<PrinterInfo> UsbPrn::ListPrinters() {
  DeviceList list(context_);
  std::vector<PrinterInfo> printers;
  for (libusb_device* device : PrintersInProbeOrder(list.devices)) {
    PrinterInfo info;
    char path[256];
    FormatDevicePath(device, path);
    info.devicePath = path;
    info.productId = ProductId(device);
    info.bus = libusb_get_bus_number(device);
    info.port = PortText(device);
    // Opening the node claims nothing; it only tells whether this user may.
    libusb_device_handle* trial = nullptr;
    info.accessible = libusb_open(device, &trial) == LIBUSB_SUCCESS;
    if (trial != nullptr) libusb_close(trial);
    printers.push_back(std::move(info));
  }
  return printers;
}

bool UsbPrn::Open(Failure* why) {
  if (handle != nullptr) return true;
  if (context_ == nullptr) return Fail(why, Failure::NoUsb);
  DeviceList list(context_);
  const auto printers = PrintersInProbeOrder(list.devices);
  if (printers.empty()) return Fail(why, Failure::NoPrinter);
  FormatDevicePath(printers.front(), devicePath);
  return OpenDevice(printers.front(), why);
}

bool UsbPrn::OpenPath(const char* path, Failure* why) {
  if (handle != nullptr) return std::strcmp(path, devicePath) == 0 || Fail(why, Failure::Busy);
  if (context_ == nullptr) return Fail(why, Failure::NoUsb);
  DeviceList list(context_);
  for (libusb_device* device : PrintersInProbeOrder(list.devices)) {
    char candidate[256];
    FormatDevicePath(device, candidate);
    if (std::strcmp(candidate, path) != 0) continue;
    std::memcpy(devicePath, candidate, sizeof devicePath);
    return OpenDevice(device, why);
  }
  return Fail(why, Failure::NoPrinter);
}

bool UsbPrn::OpenDevice(libusb_device* device, Failure* why) {
  if (const int result = libusb_open(device, &handle); result != LIBUSB_SUCCESS) {
    handle = nullptr;
    return Fail(why, LinkFailureOf(result));
  }
  if (!ClaimBulkInterface(why)) {
    libusb_close(handle);
    handle = nullptr;
    return false;
  }
  return true;
}

bool UsbPrn::ClaimBulkInterface(Failure* why) {
  libusb_config_descriptor* config = nullptr;
  if (const int result = libusb_get_active_config_descriptor(libusb_get_device(handle), &config);
      result != LIBUSB_SUCCESS) {
    return Fail(why, LinkFailureOf(result));
  }
  const BulkInterface bulk = FindBulkInterface(*config);
  libusb_free_config_descriptor(config);
  if (bulk.number < 0) return Fail(why, Failure::NoInterface);
  // A printer or serial driver bound to the interface is detached while we hold it and
  // reattached on release; where detaching is not supported the claim decides.
  libusb_set_auto_detach_kernel_driver(handle, 1);
  if (const int result = libusb_claim_interface(handle, bulk.number); result != LIBUSB_SUCCESS) {
    return Fail(why, LinkFailureOf(result));
  }
  claimedInterface_ = bulk.number;
  endpointIn = bulk.in;
  endpointOut = bulk.out;
  return true;
}

void UsbPrn::Close() {
  if (handle == nullptr) return;
  if (claimedInterface_ >= 0) libusb_release_interface(handle, claimedInterface_);
  libusb_close(handle);
  handle = nullptr;
  claimedInterface_ = -1;
  endpointIn = 0;
  endpointOut = 0;
}
