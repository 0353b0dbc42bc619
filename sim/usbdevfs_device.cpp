#include "usbdevfs_device.h"

#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "program_request.h"

namespace printer_sim {

namespace {

// What a kernel with usbfs offers; libusb then sends each of our transfers as one URB.
constexpr std::uint32_t kCapabilities = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION |
                                        USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                                        USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
constexpr unsigned char kEndpointIn = 0x81;
constexpr unsigned char kEndpointOut = 0x01;
constexpr char kKernelDriver[] = "usblp";
constexpr char kGenerationKey[] = "printer-sim-generation";
constexpr char kIdleReapsKey[] = "printer-sim-idle-reaps";
// libusb waits for a transfer by polling the node and reaping until something is done. A program
// that polls the node's file itself (one without a ready socket), which is always ready, would
// keep a core busy while it waits, and so would the simulator answering it. From its second empty
// reap in a row (since it last submitted or reaped a URB) such a program waits in the reap until
// one of its transfers is done, 0.25 ms at first, twice as long with each further empty reap, 1 ms
// at most: a time-out ends within a millisecond of its time, and a long wait costs about a sixth
// of a core. A program with files open on several printers (program-shim.so tells which program a
// file is of) is answered at once instead: its event loop reaps them in turn, and a reap that
// waits on one printer would hold up the answers of all the others.
constexpr std::chrono::microseconds kFirstReapPause{250};
constexpr std::chrono::microseconds kLongestReapPause{1000};

std::chrono::microseconds ReapPause(std::uintptr_t emptyReapsBefore) {
  auto pause = kFirstReapPause;
  for (std::uintptr_t i = 1; i < emptyReapsBefore && pause < kLongestReapPause; ++i) pause *= 2;
  return std::min(pause, kLongestReapPause);
}

template <typename T>
T* Resolve(UMockdevIoctlData* arg) {
  UMockdevIoctlData* data = umockdev_ioctl_data_resolve(arg, 0, sizeof(T), nullptr);
  if (data == nullptr) return nullptr;
  T* value = reinterpret_cast<T*>(data->data);
  g_object_unref(data);  // the argument keeps it until the ioctl completes
  return value;
}

}  // namespace

UsbdevfsDevice::UsbdevfsDevice(std::mutex& mutex, unsigned devnum, Hooks hooks)
    : mutex_(mutex), devnum_(devnum), hooks_(std::move(hooks)) {
  readySender_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  handler_ = umockdev_ioctl_base_new();
  g_signal_connect(handler_, "handle-ioctl", reinterpret_cast<GCallback>(&OnIoctl), this);
  g_signal_connect(handler_, "client-connected", reinterpret_cast<GCallback>(&OnConnected), this);
}

UsbdevfsDevice::~UsbdevfsDevice() {
  g_signal_handlers_disconnect_by_data(handler_, this);
  std::lock_guard lock(mutex_);  // an ioctl still being answered finishes first
  for (const Urb& urb : waiting_) Release(urb);
  for (const Urb& urb : finished_) Release(urb);
  for (const ParkedReap& reap : parked_) {
    g_object_unref(reap.place);
    g_object_unref(reap.client);
  }
  for (const ReadyFile& file : readyFiles_) g_object_unref(file.client);
  SetClaimedBy(nullptr);
  g_object_unref(handler_);
  if (readySender_ >= 0) close(readySender_);
}

void UsbdevfsDevice::AttachTo(UMockdevTestbed* testbed, const std::string& devnode) {
  GError* error = nullptr;
  if (!umockdev_testbed_attach_ioctl(testbed, devnode.c_str(), handler_, &error)) {
    const std::string message = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    throw std::runtime_error("printer_sim: cannot emulate " + devnode + ": " + message);
  }
}

void UsbdevfsDevice::Connect() {
  live_ = true;
  ++generation_;
  driverBound_ = kernelDriver_;
  SetClaimedBy(nullptr);
  outgoing_.clear();
}

void UsbdevfsDevice::Disconnect() {
  live_ = false;
  SetClaimedBy(nullptr);
  outgoing_.clear();
  // The kernel ends what is in flight; the programs reap it afterwards.
  for (Urb& urb : waiting_) {
    Finish(urb, -ENODEV, 0);
    finished_.push_back(urb);
  }
  waiting_.clear();
  ServeParked();
  TellReady();
}

void UsbdevfsDevice::StopAnswering() {
  live_ = false;
}

void UsbdevfsDevice::Queue(Bytes chunk) {
  outgoing_.push_back(std::move(chunk));
  TellReady();
}

void UsbdevfsDevice::SetKernelDriverBound(bool bound) {
  kernelDriver_ = bound;
  driverBound_ = bound && claimedBy_ == nullptr;
}

std::size_t UsbdevfsDevice::transfersInFlight() {
  ForgetClosedFiles();
  return waiting_.size() + finished_.size();
}

void UsbdevfsDevice::Release(const Urb& urb) {
  g_object_unref(urb.data);
  g_object_unref(urb.client);
}

void UsbdevfsDevice::Finish(const Urb& urb, int status, int actualLength) {
  auto* header = reinterpret_cast<usbdevfs_urb*>(urb.data->data);
  header->status = status;
  header->actual_length = actualLength;
}

// Hands the printer's queued bytes to the waiting IN URBs of this client, one chunk at most
// per URB; what does not fit stays for the next one.
void UsbdevfsDevice::Deliver(const UMockdevIoctlClient* client) {
  bool delivered = false;
  for (auto urb = waiting_.begin(); urb != waiting_.end() && !outgoing_.empty();) {
    if (urb->client != client) {
      ++urb;
      continue;
    }
    auto* header = reinterpret_cast<usbdevfs_urb*>(urb->data->data);
    Bytes& chunk = outgoing_.front();
    const std::size_t room = header->buffer_length > 0 ? std::size_t(header->buffer_length) : 0;
    const std::size_t count = std::min(room, chunk.size());
    if (count > 0) std::memcpy(header->buffer, chunk.data(), count);
    Finish(*urb, 0, static_cast<int>(count));
    chunk.erase(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(count));
    if (chunk.empty()) outgoing_.pop_front();
    finished_.push_back(*urb);
    urb = waiting_.erase(urb);
    delivered = true;
  }
  if (delivered && outgoing_.empty()) hooks_.drained();
}

UsbdevfsDevice::Outcome UsbdevfsDevice::SubmitUrb(UMockdevIoctlClient* client,
                                                  UMockdevIoctlData* arg) {
  // A program that submits is not waiting in a loop: its next empty reap answers at once.
  g_object_set_data(G_OBJECT(client), kIdleReapsKey, nullptr);
  UMockdevIoctlData* data = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
  if (data == nullptr) return Failed(EFAULT);
  auto* header = reinterpret_cast<usbdevfs_urb*>(data->data);
  if (header->buffer_length < 0) {
    g_object_unref(data);
    return Failed(EINVAL);
  }
  if (header->buffer_length > 0) {
    UMockdevIoctlData* buffer = umockdev_ioctl_data_resolve(
        data, offsetof(usbdevfs_urb, buffer), std::size_t(header->buffer_length), nullptr);
    if (buffer == nullptr) {
      g_object_unref(data);
      return Failed(EFAULT);
    }
    g_object_unref(buffer);  // the URB's data keeps it
  }
  Urb urb{data, static_cast<UMockdevIoctlClient*>(g_object_ref(client))};

  if (header->type == USBDEVFS_URB_TYPE_CONTROL) {
    // No control requests beyond enumeration: the printer stalls them.
    Finish(urb, -EPIPE, 0);
    finished_.push_back(urb);
    return kDone;
  }
  if (header->type != USBDEVFS_URB_TYPE_BULK ||
      (header->endpoint != kEndpointIn && header->endpoint != kEndpointOut)) {
    Release(urb);
    return Failed(ENOENT);
  }
  if (header->endpoint == kEndpointIn) {
    waiting_.push_back(urb);
    // Bytes the printer already holds go out at once, as from a device whose buffer is full;
    // they do not wait for the program's next reap, which may come after its time-out.
    Deliver(client);
    return kDone;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(header->buffer);
  const std::size_t length = std::size_t(header->buffer_length);
  Finish(urb, 0, header->buffer_length);
  finished_.push_back(urb);
  hooks_.received(std::span(bytes, length));
  return kDone;
}

// The first finished URB of this client, after handing it what the printer has to send.
std::deque<UsbdevfsDevice::Urb>::iterator UsbdevfsDevice::FinishedUrb(
    const UMockdevIoctlClient* client, bool live) {
  if (live) Deliver(client);
  return std::find_if(finished_.begin(), finished_.end(),
                      [&](const Urb& candidate) { return candidate.client == client; });
}

// Writes the URB's address where the program's reap wants it: place, resolved from its arg, or
// the reap's result; the URB's memory is written back with place's.
UsbdevfsDevice::Outcome UsbdevfsDevice::HandBack(UMockdevIoctlClient* client,
                                                 UMockdevIoctlData* place, bool addressAsResult,
                                                 const std::deque<Urb>::iterator& urb) {
  const auto address = static_cast<long>(urb->data->client_addr);
  umockdev_ioctl_data_set_ptr(place, 0, urb->data);
  Release(*urb);
  finished_.erase(urb);
  g_object_set_data(G_OBJECT(client), kIdleReapsKey, nullptr);
  return addressAsResult ? Outcome{address, 0, false} : kDone;
}

UsbdevfsDevice::Outcome UsbdevfsDevice::ReapUrb(UMockdevIoctlClient* client, gulong request,
                                                UMockdevIoctlData* arg, bool live) {
  // program-shim.so empties the file's ready socket before each reap.
  for (ReadyFile& file : readyFiles_) {
    if (file.client == client) file.told = false;
  }
  const auto urb = FinishedUrb(client, live);
  const auto idle =
      reinterpret_cast<std::uintptr_t>(g_object_get_data(G_OBJECT(client), kIdleReapsKey));
  if (urb == finished_.end()) {
    if (!live) return Failed(ENODEV);
    g_object_set_data(G_OBJECT(client), kIdleReapsKey, reinterpret_cast<gpointer>(idle + 1));
    // The first empty reap answers at once: libusb reaps until empty after every success.
    if (idle == 0 || (hooks_.sharesProgram && hooks_.sharesProgram(client))) {
      return Failed(EAGAIN);
    }
  }
  // Resolved now, while the program waits for the answer: later it may be stopped. The shim's
  // reap has no place: the URB's memory goes back beside the argument, its address as the result.
  const bool addressAsResult = request == PRINTER_SIM_REAP_REQUEST;
  UMockdevIoctlData* place = addressAsResult
                                 ? static_cast<UMockdevIoctlData*>(g_object_ref(arg))
                                 : umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), nullptr);
  if (place == nullptr) return Failed(EFAULT);
  if (urb != finished_.end()) {
    const Outcome done = HandBack(client, place, addressAsResult, urb);
    g_object_unref(place);
    return done;
  }
  const auto until = Clock::now() + ReapPause(idle);
  parked_.push_back(
      {static_cast<UMockdevIoctlClient*>(g_object_ref(client)), place, addressAsResult, until});
  hooks_.at(until, [this] {
    std::lock_guard lock(mutex_);
    ServeParked();
  });
  return kLater;
}

// Answers the reaps that wait: with a finished URB where there is one, EAGAIN once their time
// is up, ENODEV once the printer is gone. Those of closed files go unanswered.
void UsbdevfsDevice::ServeParked() {
  const auto now = Clock::now();
  for (auto reap = parked_.begin(); reap != parked_.end();) {
    if (umockdev_ioctl_client_get_connected(reap->client)) {
      const bool live = LiveFor(reap->client);
      const auto urb = FinishedUrb(reap->client, live);
      Outcome outcome = Failed(EAGAIN);
      if (urb != finished_.end()) {
        outcome = HandBack(reap->client, reap->place, reap->addressAsResult, urb);
      } else if (!live) {
        outcome = Failed(ENODEV);
      } else if (now < reap->until) {
        ++reap;
        continue;
      }
      umockdev_ioctl_client_complete(reap->client, outcome.result, outcome.error);
    }
    g_object_unref(reap->place);
    g_object_unref(reap->client);
    reap = parked_.erase(reap);
  }
}

UsbdevfsDevice::Outcome UsbdevfsDevice::DiscardUrb(const UMockdevIoctlClient* client,
                                                   UMockdevIoctlData* arg) {
  gulong address = 0;
  std::memcpy(&address, arg->data, std::min(sizeof address, std::size_t(arg->data_len)));
  const auto urb = std::find_if(waiting_.begin(), waiting_.end(), [&](const Urb& candidate) {
    return candidate.client == client && candidate.data->client_addr == address;
  });
  if (urb == waiting_.end()) return Failed(EINVAL);  // already done: libusb reaps it
  Finish(*urb, -ENOENT, 0);
  finished_.push_back(*urb);
  waiting_.erase(urb);
  return kDone;
}

UsbdevfsDevice::Outcome UsbdevfsDevice::ProgramOpened(UMockdevIoctlClient* client,
                                                      UMockdevIoctlData* arg) {
  const auto* program = Resolve<PrinterSimProgram>(arg);
  if (program == nullptr) return Failed(EFAULT);
  if (hooks_.opened) hooks_.opened(client, program->process);
  const std::size_t length = strnlen(program->ready, sizeof program->ready);
  // Without a ready socket the program polls the node's own file, which is always ready.
  if (length == 0 || length == sizeof program->ready) return kDone;
  ReadyFile file{static_cast<UMockdevIoctlClient*>(g_object_ref(client)), {}, false};
  file.socket.sun_family = AF_UNIX;
  static_assert(sizeof file.socket.sun_path == sizeof program->ready);
  std::memcpy(file.socket.sun_path, program->ready, length);
  readyFiles_.push_back(file);
  return kDone;
}

// A reap on the file would hand back a URB, or fail for a printer gone.
bool UsbdevfsDevice::Reapable(UMockdevIoctlClient* client) const {
  const auto of = [client](const Urb& urb) { return urb.client == client; };
  return !LiveFor(client) || std::any_of(finished_.begin(), finished_.end(), of) ||
         (!outgoing_.empty() && std::any_of(waiting_.begin(), waiting_.end(), of));
}

// Sends a byte to the ready socket of each file that has something to reap and was not told
// since its last reap: program-shim.so forwards a program's reap only when a byte came.
void UsbdevfsDevice::TellReady() {
  for (ReadyFile& file : readyFiles_) {
    if (file.told || !Reapable(file.client)) continue;
    const char byte = 0;
    // A full socket already wakes its program; one that is gone has no program waiting.
    (void)sendto(readySender_, &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr*>(&file.socket), sizeof file.socket);
    file.told = true;
  }
}

void UsbdevfsDevice::SetClaimedBy(UMockdevIoctlClient* client) {
  if (client != nullptr) g_object_ref(client);
  if (claimedBy_ != nullptr) g_object_unref(claimedBy_);
  claimedBy_ = client;
}

UsbdevfsDevice::Outcome UsbdevfsDevice::ClaimInterface(UMockdevIoctlClient* client,
                                                       unsigned interface) {
  if (interface != 0) return Failed(EINVAL);
  if (claimRefused_ || driverBound_ || (claimedBy_ != nullptr && claimedBy_ != client)) {
    return Failed(EBUSY);
  }
  if (claimedBy_ != client) {
    // A new session: nothing left over from an earlier one is sent.
    hooks_.newSession();
    outgoing_.clear();
  }
  SetClaimedBy(client);
  return kDone;
}

std::optional<UsbdevfsDevice::Outcome> UsbdevfsDevice::Ioctl(UMockdevIoctlClient* client,
                                                             gulong request,
                                                             UMockdevIoctlData* arg) {
  const bool live = LiveFor(client);
  ForgetClosedFiles();
  switch (request) {
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY:
    case PRINTER_SIM_REAP_REQUEST:
      return ReapUrb(client, request, arg, live);
    case USBDEVFS_DISCARDURB:
      return DiscardUrb(client, arg);
    case PRINTER_SIM_PROGRAM_REQUEST:
      return ProgramOpened(client, arg);
    default:
      break;
  }
  if (!live) return Failed(ENODEV);

  switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
      auto* capabilities = Resolve<std::uint32_t>(arg);
      if (capabilities == nullptr) return Failed(EFAULT);
      *capabilities = kCapabilities;
      return kDone;
    }
    case USBDEVFS_SUBMITURB:
      return SubmitUrb(client, arg);
    case USBDEVFS_CONNECTINFO: {
      auto* info = Resolve<usbdevfs_connectinfo>(arg);
      if (info == nullptr) return Failed(EFAULT);
      info->devnum = devnum_;
      info->slow = 0;
      return kDone;
    }
    case USBDEVFS_SETCONFIGURATION:
    case USBDEVFS_SETINTERFACE:
    case USBDEVFS_CLEAR_HALT:
    case USBDEVFS_RESET:
    case USBDEVFS_RESETEP:
      return kDone;
    default:
      return DriverIoctl(client, request, arg);
  }
}

// The driver that holds the interface: the kernel's, or usbfs for a program's claim.
UsbdevfsDevice::Outcome UsbdevfsDevice::GetDriver(UMockdevIoctlData* arg) {
  auto* driver = Resolve<usbdevfs_getdriver>(arg);
  if (driver == nullptr) return Failed(EFAULT);
  if (driver->interface != 0) return Failed(EINVAL);
  const char* name = driverBound_ ? kKernelDriver : claimedBy_ != nullptr ? "usbfs" : nullptr;
  if (name == nullptr) return Failed(ENODATA);
  std::snprintf(driver->driver, sizeof driver->driver, "%s", name);
  return kDone;
}

// USBDEVFS_IOCTL's detach and re-attach of the kernel driver.
UsbdevfsDevice::Outcome UsbdevfsDevice::KernelDriverIoctl(UMockdevIoctlData* arg) {
  auto* command = Resolve<usbdevfs_ioctl>(arg);
  if (command == nullptr) return Failed(EFAULT);
  if (command->ifno != 0) return Failed(EINVAL);
  if (command->ioctl_code == static_cast<int>(USBDEVFS_DISCONNECT)) {
    if (!driverBound_) return Failed(ENODATA);
    driverBound_ = false;
    return kDone;
  }
  if (command->ioctl_code == static_cast<int>(USBDEVFS_CONNECT)) {
    if (driverBound_) return Failed(EBUSY);
    driverBound_ = kernelDriver_ && claimedBy_ == nullptr;
    return Outcome{driverBound_ ? 1 : 0, 0, false};
  }
  return Failed(ENOTTY);
}

// The interface claim and the kernel driver bound to it.
std::optional<UsbdevfsDevice::Outcome> UsbdevfsDevice::DriverIoctl(UMockdevIoctlClient* client,
                                                                   gulong request,
                                                                   UMockdevIoctlData* arg) {
  switch (request) {
    case USBDEVFS_CLAIMINTERFACE: {
      const auto* interface = Resolve<unsigned>(arg);
      if (interface == nullptr) return Failed(EFAULT);
      return ClaimInterface(client, *interface);
    }
    case USBDEVFS_RELEASEINTERFACE: {
      const auto* interface = Resolve<unsigned>(arg);
      if (interface == nullptr) return Failed(EFAULT);
      if (*interface != 0 || claimedBy_ != client) return Failed(EINVAL);
      SetClaimedBy(nullptr);
      return kDone;
    }
    case USBDEVFS_GETDRIVER:
      return GetDriver(arg);
    case USBDEVFS_DISCONNECT_CLAIM: {
      auto* claim = Resolve<usbdevfs_disconnect_claim>(arg);
      if (claim == nullptr) return Failed(EFAULT);
      if (claim->interface != 0) return Failed(EINVAL);
      if (claimRefused_) return Failed(EBUSY);
      driverBound_ = false;
      return ClaimInterface(client, claim->interface);
    }
    case USBDEVFS_IOCTL:
      return KernelDriverIoctl(arg);
    default:
      return std::nullopt;  // umockdev reports it as unsupported
  }
}

// Whether requests on this open file reach the printer: it is on the bus, and the file was
// opened since it was last plugged in.
bool UsbdevfsDevice::LiveFor(UMockdevIoctlClient* client) const {
  const auto generation =
      reinterpret_cast<std::uintptr_t>(g_object_get_data(G_OBJECT(client), kGenerationKey));
  return live_ && generation == generation_;
}

// The kernel drops the URBs of a file that is closed; so does the printer, when it next looks.
void UsbdevfsDevice::ForgetClosedFiles() {
  const auto closed = [](const Urb& urb) {
    if (umockdev_ioctl_client_get_connected(urb.client)) return false;
    Release(urb);
    return true;
  };
  std::erase_if(waiting_, closed);
  std::erase_if(finished_, closed);
  std::erase_if(readyFiles_, [](const ReadyFile& file) {
    if (umockdev_ioctl_client_get_connected(file.client)) return false;
    g_object_unref(file.client);
    return true;
  });
  if (claimedBy_ != nullptr && !umockdev_ioctl_client_get_connected(claimedBy_)) {
    SetClaimedBy(nullptr);
  }
}

gboolean UsbdevfsDevice::OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
  auto* device = static_cast<UsbdevfsDevice*>(self);
  std::optional<Outcome> outcome;
  {
    std::lock_guard lock(device->mutex_);
    outcome = device->Ioctl(client, umockdev_ioctl_client_get_request(client),
                            umockdev_ioctl_client_get_arg(client));
    device->ServeParked();  // this request may have finished what another one waits for
    device->TellReady();
  }
  if (!outcome) return FALSE;
  if (!outcome->later) umockdev_ioctl_client_complete(client, outcome->result, outcome->error);
  return TRUE;
}

void UsbdevfsDevice::OnConnected(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
  auto* device = static_cast<UsbdevfsDevice*>(self);
  {
    std::lock_guard lock(device->mutex_);
    g_object_set_data(G_OBJECT(client), kGenerationKey,
                      reinterpret_cast<gpointer>(std::uintptr_t{device->generation_}));
  }
}

}  // namespace printer_sim
