#include "link/usb_prn.h"

#include <libusb.h>
#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace pwc {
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

// The failure that a libusb error code stands for.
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

// Writes the path text of a device ("usb:VVVV:PPPP@BUS-PORT.PORT…") into path, cut to fit.
void FormatDevicePath(libusb_device* device, char (&path)[256]) {
  libusb_device_descriptor descriptor{};
  libusb_get_device_descriptor(device, &descriptor);
  const std::string port = PortText(device);
  std::snprintf(path, sizeof path, "usb:%04x:%04x@%u%s%s", descriptor.idVendor,
                descriptor.idProduct, libusb_get_bus_number(device), port.empty() ? "" : "-",
                port.c_str());
}

// Where usbfs puts the device's node: the bus and the device's address, three digits each.
template <std::size_t size>
void FormatDeviceNode(libusb_device* device, char (&node)[size]) {
  std::snprintf(node, size, "/dev/bus/usb/%03u/%03u", libusb_get_bus_number(device),
                libusb_get_device_address(device));
}

Result LibusbFailure(int libusbError) {
  return Fail(LinkFailureOf(libusbError), libusb_error_name(libusbError));
}

// libusb takes 0 as "wait forever", so a wait that has run out still asks for 1 ms.
unsigned int LibusbTimeout(std::chrono::milliseconds timeout) {
  return static_cast<unsigned int>(std::max<std::chrono::milliseconds::rep>(timeout.count(), 1));
}

using Clock = std::chrono::steady_clock;

// A cancelled transfer comes back through the event loop at once; one of a printer that has left
// the bus may not come back at all, and libusb_close then forgets it.
constexpr std::chrono::milliseconds kCancelWait{500};

// How often the bus looks for hot-plug reports when asked for departures.
constexpr std::chrono::milliseconds kDepartureLookInterval{5};

timeval TimevalOf(Clock::duration duration) {
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
  return {static_cast<time_t>(micros / 1000000), static_cast<suseconds_t>(micros % 1000000)};
}

// The error that a blocking transfer would have returned for an ended transfer's status.
int ErrorOfStatus(int status) {
  switch (status) {
    case LIBUSB_TRANSFER_COMPLETED:
      return LIBUSB_SUCCESS;
    case LIBUSB_TRANSFER_TIMED_OUT:
      return LIBUSB_ERROR_TIMEOUT;
    case LIBUSB_TRANSFER_STALL:
      return LIBUSB_ERROR_PIPE;
    case LIBUSB_TRANSFER_NO_DEVICE:
      return LIBUSB_ERROR_NO_DEVICE;
    case LIBUSB_TRANSFER_OVERFLOW:
      return LIBUSB_ERROR_OVERFLOW;
    default:
      return LIBUSB_ERROR_IO;
  }
}

void LIBUSB_CALL MarkEnded(libusb_transfer* transfer) {
  *static_cast<int*>(transfer->user_data) = 1;
}

}  // namespace

// libusb's hot-plug reports to a bus.
struct UsbBusEvents {
  // Counts a printer arriving on the bus or leaving it by its path, and wakes the waiters.
  static int LIBUSB_CALL Count(libusb_context* /*context*/, libusb_device* device,
                               libusb_hotplug_event event, void* bus) {
    char path[256];
    FormatDevicePath(device, path);
    auto* counted = static_cast<UsbBus*>(bus);
    {
      const std::lock_guard lock(counted->mutex_);
      UsbBus::Presence& presence = counted->presence_[path];
      ++(event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED ? presence.arrivals : presence.departures);
      counted->reported_ = 1;
    }
    counted->changed_.notify_all();
    return 0;  // stay registered
  }
};

UsbBus::UsbBus() {
  if (libusb_init(&context_) != LIBUSB_SUCCESS) {
    context_ = nullptr;
    return;
  }
  // A printer that restarts may be back before anyone looks at the device list; libusb's reports
  // of its leaving and its coming back are kept until they are handled.
  if (libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) != 0 &&
      libusb_hotplug_register_callback(
          context_, LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT,
          LIBUSB_HOTPLUG_NO_FLAGS, kPrinterVendorId, LIBUSB_HOTPLUG_MATCH_ANY,
          LIBUSB_HOTPLUG_MATCH_ANY, UsbBusEvents::Count, this, &hotplugWatch_) != LIBUSB_SUCCESS) {
    hotplugWatch_ = -1;
  }
}

UsbBus::~UsbBus() {
  if (context_ == nullptr) return;
  if (hotplugWatch_ >= 0) libusb_hotplug_deregister_callback(context_, hotplugWatch_);
  libusb_exit(context_);
}

int UsbBus::Departures(std::string_view path) {
  if (context_ == nullptr || hotplugWatch_ < 0) return 0;
  // Hot-plug reports are handed to the callback by the event loop, for every printer at once: the
  // printers that wait for their restart need not each run it as often as they look.
  bool handle = false;
  {
    const std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    handle = now - departuresLooked_ >= kDepartureLookInterval;
    if (handle) departuresLooked_ = now;
  }
  if (handle) {
    timeval noWait{0, 0};
    libusb_handle_events_timeout_completed(context_, &noWait, nullptr);
  }
  const std::lock_guard lock(mutex_);
  const auto found = presence_.find(path);
  return found == presence_.end() ? 0 : found->second.departures;
}

int UsbBus::Changes(std::string_view path) {
  const std::lock_guard lock(mutex_);
  return ChangesLocked(path);
}

int UsbBus::ChangesLocked(std::string_view path) const {
  const auto found = presence_.find(path);
  return found == presence_.end() ? 0 : found->second.arrivals + found->second.departures;
}

bool UsbBus::AwaitChange(std::string_view path, int seen, Clock::time_point until) {
  if (context_ == nullptr || hotplugWatch_ < 0) {
    AwaitNextBusPoll(until);
    return false;
  }
  std::unique_lock lock(mutex_);
  while (ChangesLocked(path) == seen && Clock::now() < until) {
    if (eventsRunning_) {
      changed_.wait_until(lock, until,
                          [&] { return ChangesLocked(path) != seen || !eventsRunning_; });
    } else {
      RunEvents(lock, until);
    }
  }
  // A waiter woken to take over the events, that leaves instead, hands that on.
  if (!eventsRunning_) changed_.notify_one();
  return ChangesLocked(path) != seen;
}

void UsbBus::RunEvents(std::unique_lock<std::mutex>& lock, Clock::time_point until) {
  eventsRunning_ = true;
  reported_ = 0;
  lock.unlock();
  // The callback runs in whichever thread handles the events, and this call returns after one
  // round of them; the flag stands for a report that another thread handled since the look above.
  timeval wait = TimevalOf(std::max(until - Clock::now(), Clock::duration::zero()));
  const int result = libusb_handle_events_timeout_completed(context_, &wait, &reported_);
  // An event loop that fails does so at once: the caller's next look is not sooner than a poll's.
  if (result != LIBUSB_SUCCESS && result != LIBUSB_ERROR_INTERRUPTED) {
    AwaitNextBusPoll(until);
  }
  lock.lock();
  eventsRunning_ = false;
}

UsbPrn::UsbPrn() : ownBus_(std::make_unique<UsbBus>()), bus_(ownBus_.get()) {
  context_ = bus_->context();
}

UsbPrn::UsbPrn(UsbBus& bus) : bus_(&bus), context_(bus.context()) {}

UsbPrn::~UsbPrn() {
  Close();
}

int UsbPrn::Departures(std::string_view path) {
  return bus_->Departures(path);
}

int UsbPrn::BusChanges(std::string_view path) {
  return bus_->Changes(path);
}

bool UsbPrn::AwaitBusChange(std::string_view path, int seen, Clock::time_point until) {
  return bus_->AwaitChange(path, seen, until);
}

bool UsbPrn::Probe() {
  DeviceList list(context_);
  const auto printers = PrintersInProbeOrder(list.devices);
  if (printers.empty()) return false;
  FormatDevicePath(printers.front(), devicePath_);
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
    char node[32];
    FormatDeviceNode(device, node);
    info.deviceNode = node;
    // Opening the node claims nothing; it only tells whether this user may.
    libusb_device_handle* trial = nullptr;
    info.accessible = libusb_open(device, &trial) == LIBUSB_SUCCESS;
    if (trial != nullptr) libusb_close(trial);
    printers.push_back(std::move(info));
  }
  return printers;
}

std::vector<std::string> UsbPrn::AttachedPaths() {
  DeviceList list(context_);
  std::vector<std::string> paths;
  for (libusb_device* device : PrintersInProbeOrder(list.devices)) {
    char path[256];
    FormatDevicePath(device, path);
    paths.emplace_back(path);
  }
  return paths;
}

Result UsbPrn::Open() {
  if (handle_ != nullptr) return {};
  if (context_ == nullptr) return Fail(Failure::NoUsb);
  DeviceList list(context_);
  const auto printers = PrintersInProbeOrder(list.devices);
  if (printers.empty()) return Fail(Failure::NoPrinter);
  FormatDevicePath(printers.front(), devicePath_);
  return OpenDevice(printers.front());
}

Result UsbPrn::OpenPath(std::string_view path) {
  if (handle_ != nullptr) {
    return path == devicePath_ ? Result{} : Fail(Failure::Busy, "another printer is open");
  }
  if (context_ == nullptr) return Fail(Failure::NoUsb);
  DeviceList list(context_);
  for (libusb_device* device : PrintersInProbeOrder(list.devices)) {
    char candidate[256];
    FormatDevicePath(device, candidate);
    if (path != candidate) continue;
    std::memcpy(devicePath_, candidate, sizeof devicePath_);
    return OpenDevice(device);
  }
  return Fail(Failure::NoPrinter);
}

Result UsbPrn::OpenDevice(libusb_device* device) {
  FormatDeviceNode(device, deviceNode_);
  if (const int result = libusb_open(device, &handle_); result != LIBUSB_SUCCESS) {
    handle_ = nullptr;
    return LibusbFailure(result);
  }
  Result claimed = ClaimBulkInterface();
  if (!claimed) {
    libusb_close(handle_);
    handle_ = nullptr;
    return claimed;
  }
  Result waiting = SubmitIn();
  if (!waiting) Close();
  return waiting;
}

Result UsbPrn::ClaimBulkInterface() {
  libusb_config_descriptor* config = nullptr;
  if (const int result = libusb_get_active_config_descriptor(libusb_get_device(handle_), &config);
      result != LIBUSB_SUCCESS) {
    return LibusbFailure(result);
  }
  const BulkInterface bulk = FindBulkInterface(*config);
  libusb_free_config_descriptor(config);
  if (bulk.number < 0) return Fail(Failure::NoInterface);
  // A printer or serial driver bound to the interface is detached while we hold it and
  // reattached on release; where detaching is not supported the claim decides.
  libusb_set_auto_detach_kernel_driver(handle_, 1);
  if (const int result = libusb_claim_interface(handle_, bulk.number); result != LIBUSB_SUCCESS) {
    return LibusbFailure(result);
  }
  claimedInterface_ = bulk.number;
  endpointIn_ = bulk.in;
  endpointOut_ = bulk.out;
  return {};
}

void UsbPrn::AdoptOpened(libusb_device_handle* handle, int interface, unsigned char endpointIn,
                         unsigned char endpointOut) {
  handle_ = handle;
  claimedInterface_ = interface;
  endpointIn_ = endpointIn;
  endpointOut_ = endpointOut;
}

void UsbPrn::Close() {
  if (handle_ == nullptr) return;
  CancelIn();
  if (claimedInterface_ >= 0) libusb_release_interface(handle_, claimedInterface_);
  libusb_close(handle_);
  // Closed, the handle no longer has the transfer in flight, even one that never came back.
  libusb_free_transfer(inTransfer_);
  inTransfer_ = nullptr;
  handle_ = nullptr;
  claimedInterface_ = -1;
  endpointIn_ = 0;
  endpointOut_ = 0;
}

Result UsbPrn::SubmitIn() {
  if (inTransfer_ == nullptr && (inTransfer_ = libusb_alloc_transfer(0)) == nullptr) {
    return LibusbFailure(LIBUSB_ERROR_NO_MEM);
  }
  libusb_fill_bulk_transfer(inTransfer_, handle_, endpointIn_, inBuffer_, sizeof inBuffer_,
                            MarkEnded, &inDone_, 0);
  inDone_ = 0;
  inTaken_ = 0;
  if (const int result = libusb_submit_transfer(inTransfer_); result != LIBUSB_SUCCESS) {
    return LibusbFailure(result);
  }
  inSubmitted_ = true;
  return {};
}

void UsbPrn::CancelIn() {
  // Not found: the transfer has ended and waits to be reaped.
  if (const int cancel = inSubmitted_ && inDone_ == 0 ? libusb_cancel_transfer(inTransfer_) : 1;
      cancel == LIBUSB_SUCCESS || cancel == LIBUSB_ERROR_NOT_FOUND) {
    const auto deadline = Clock::now() + kCancelWait;
    while (inDone_ == 0 && Clock::now() < deadline) {
      timeval wait = TimevalOf(deadline - Clock::now());
      const int result = libusb_handle_events_timeout_completed(context_, &wait, &inDone_);
      if (result != LIBUSB_SUCCESS && result != LIBUSB_ERROR_INTERRUPTED) break;
    }
  }
  inSubmitted_ = false;
  inDone_ = 0;
  inTaken_ = 0;
}

Result UsbPrn::TransferOut(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout,
                           std::size_t& transferred) {
  transferred = 0;
  if (handle_ == nullptr) return Fail(Failure::NoPrinter);
  int written = 0;
  // libusb does not write through the pointer of an OUT transfer.
  const int result =
      libusb_bulk_transfer(handle_, endpointOut_, const_cast<std::uint8_t*>(bytes.data()),
                           static_cast<int>(bytes.size()), &written, LibusbTimeout(timeout));
  transferred = static_cast<std::size_t>(std::max(written, 0));
  return result == LIBUSB_SUCCESS ? Result{} : LibusbFailure(result);
}

Result UsbPrn::TransferIn(std::span<std::uint8_t> place, std::chrono::milliseconds timeout,
                          std::size_t& transferred) {
  transferred = 0;
  if (handle_ == nullptr) return Fail(Failure::NoPrinter);
  if (!inSubmitted_) {
    if (Result submitted = SubmitIn(); !submitted) return submitted;
  }
  const auto deadline = Clock::now() + timeout;
  while (inDone_ == 0) {
    const auto left = std::max(deadline - Clock::now(), Clock::duration::zero());
    timeval wait = TimevalOf(left);
    const int result = libusb_handle_events_timeout_completed(context_, &wait, &inDone_);
    if (result != LIBUSB_SUCCESS && result != LIBUSB_ERROR_INTERRUPTED) {
      return LibusbFailure(result);
    }
    if (left == Clock::duration::zero()) break;
  }
  if (inDone_ == 0) return LibusbFailure(LIBUSB_ERROR_TIMEOUT);

  const auto received = static_cast<std::size_t>(std::max(inTransfer_->actual_length, 0));
  const std::size_t count = std::min(place.size(), received - inTaken_);
  if (count > 0) std::memcpy(place.data(), inBuffer_ + inTaken_, count);
  inTaken_ += count;
  transferred = count;
  const int error = ErrorOfStatus(inTransfer_->status);
  if (inTaken_ == received) {
    inSubmitted_ = false;
    // Waiting again at once, so that whatever the printer sends next is caught, asked or not; a
    // failure to submit shows at the next call.
    if (error == LIBUSB_SUCCESS || error == LIBUSB_ERROR_TIMEOUT) (void)SubmitIn();
  }
  return error == LIBUSB_SUCCESS ? Result{} : LibusbFailure(error);
}

}  // namespace pwc
