#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "link/result.h"

#ifndef _WIN32
struct libusb_context;
struct libusb_device;
struct libusb_device_handle;
struct libusb_transfer;
#endif

namespace pwc {

// USB IDs of the supported printer family.
inline constexpr std::uint16_t kPrinterVendorId = 0x0483;
inline constexpr std::uint16_t kFirstPrinterProductId = 0x5740;
inline constexpr std::uint16_t kLastPrinterProductId = 0x574F;

// One attached printer of the family, as a listing shows it.
struct PrinterInfo {
  std::string devicePath;  // as UsbPrn::DevicePath gives it
  std::uint16_t productId = 0;
  std::uint8_t bus = 0;
  std::string port;         // "2.4": the port numbers from the root hub
  std::string deviceNode;   // "/dev/bus/usb/001/004", what permissions apply to
  bool accessible = false;  // this user may open the device node
  // Windows: the device record's instance name and its LocationInformation
  // ("Port_#0001.Hub_#0003", empty when the record has none), in place of bus and port.
  std::string instance;
  std::string location;
};

// How long a wait for a printer to arrive or leave lasts where the system does not report it: the
// caller then looks at the device list again.
inline constexpr std::chrono::milliseconds kBusPollInterval{10};

// Such a wait: until the next look at the device list, or until until if that comes first.
inline void AwaitNextBusPoll(std::chrono::steady_clock::time_point until) {
  std::this_thread::sleep_until(
      std::min(until, std::chrono::steady_clock::now() + kBusPollInterval));
}

// What the connections to the printers of one run share. On Linux: one libusb context, which lists
// the bus once for all of them, and one hot-plug watch that counts the printers arriving on it
// and leaving it and wakes the threads that wait for that. All members may be called from any
// thread. On Windows each printer is a path of its own and there is nothing to share.
class UsbBus {
 public:
#ifdef _WIN32
  UsbBus() = default;
  ~UsbBus() = default;
#else
  UsbBus();
  ~UsbBus();
#endif
  UsbBus(const UsbBus&) = delete;
  UsbBus& operator=(const UsbBus&) = delete;

#ifndef _WIN32
  libusb_context* context() const {
    return context_;
  }
  // How often the printer at path has been seen to leave the bus since the bus object started.
  int Departures(std::string_view path);
  // How often it has been seen to arrive or leave, as far as the reports handled so far tell.
  int Changes(std::string_view path);
  // Waits until Changes(path) differs from seen, or until until; true when it does. One waiting
  // thread at a time runs libusb's events for all of them. Without hot-plug reports: false after
  // kBusPollInterval at the latest.
  bool AwaitChange(std::string_view path, int seen, std::chrono::steady_clock::time_point until);

 private:
  friend struct UsbBusEvents;

  struct Presence {
    int arrivals = 0;
    int departures = 0;
  };
  int ChangesLocked(std::string_view path) const;
  // Runs libusb's events until a hot-plug report or until; entered and left with lock held.
  void RunEvents(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point until);

  libusb_context* context_ = nullptr;  // null when libusb could not start
  int hotplugWatch_ = -1;              // libusb's hot-plug callback, when registered
  std::mutex mutex_;
  std::condition_variable changed_;  // a report came, or the thread running events left
  bool eventsRunning_ = false;       // a waiter runs libusb's events
  int reported_ = 0;                 // set by a report: ends that waiter's round
  std::chrono::steady_clock::time_point departuresLooked_;  // when events were last handled
  std::map<std::string, Presence, std::less<>> presence_;   // by device path
#endif
};

// The connection to one attached printer of the family. Probe finds the first one attached
// (lowest product ID first, then libusb's list order, or on Windows the order of the registry's
// device records) and remembers its path; Open probes and opens that printer for bulk transfers;
// Close releases it. No operation throws. On Linux libusb starts with the object, in a context of
// its own or in that of the bus given, and the claim of the interface keeps other programs out; on
// Windows the printer is a device-interface path (usb_prn_windows.cpp), which one program at a
// time opens.
class UsbPrn {
 public:
  UsbPrn();
  // A connection over bus, which outlives it.
  explicit UsbPrn(UsbBus& bus);
  ~UsbPrn();
  UsbPrn(const UsbPrn&) = delete;
  UsbPrn& operator=(const UsbPrn&) = delete;

  // True when a printer is attached; its path is then in DevicePath. A failed probe keeps the
  // path of the last successful one.
  bool Probe();
  // Probes, then opens and claims the printer found. Already open: success, and the open device
  // is kept.
  Result Open();
  // Opens and claims the attached printer whose path is path (from ListPrinters).
  Result OpenPath(std::string_view path);
  // Every attached printer of the family, in probe order.
  std::vector<PrinterInfo> ListPrinters();
  // Their device paths only, from the device list alone: no device node is opened.
  std::vector<std::string> AttachedPaths();
  // How often the printer at path has been seen to leave the bus since this object started, also
  // when it was back before anyone looked; always 0 where the system does not report it.
  int Departures(std::string_view path);
  // How often it has been seen to arrive or leave; always 0 where the system does not report it.
  int BusChanges(std::string_view path);
  // Waits until BusChanges(path) differs from seen, or until until; true when it does. Where the
  // system does not report arrivals, false after kBusPollInterval at the latest.
  bool AwaitBusChange(std::string_view path, int seen, std::chrono::steady_clock::time_point until);
  // Releases and closes the open device, if any. Harmless when nothing is open.
  void Close();

  bool IsOpen() const { return handle_ != nullptr; }
  // "usb:0483:5741@1-2.4" (on Windows the device-interface path); empty before the first
  // successful probe or open.
  const char* DevicePath() const { return devicePath_; }
  // The device node of the printer last opened or tried, "/dev/bus/usb/001/004"; empty before,
  // and on Windows, where the path is the node.
  const char* DeviceNode() const { return deviceNode_; }
#ifndef _WIN32
  // Takes a handle opened elsewhere, its bulk interface claimed, as the open printer: for code
  // that plays the printer behind libusb.
  void AdoptOpened(libusb_device_handle* handle, int interface, unsigned char endpointIn,
                   unsigned char endpointOut);
#endif

  // One bulk transfer to the printer; transferred receives the bytes it took.
  Result TransferOut(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout,
                     std::size_t& transferred);
  // Bytes from the printer into place, waiting up to timeout for them; a timeout of 0 only looks
  // at what has come. Bytes that came while nobody asked are kept for the next call; a transfer
  // that timed out after bringing bytes still counts them in transferred.
  Result TransferIn(std::span<std::uint8_t> place, std::chrono::milliseconds timeout,
                    std::size_t& transferred);

 private:
  char devicePath_[256] = {};
  char deviceNode_[32] = {};
#ifdef _WIN32
  Result OpenInterface(const char* path);
  // Gives up the handle whose transfer did not end when cancelled (usb_prn_windows.cpp).
  Result Abandon(Result failure);

  void* handle_ = nullptr;    // the device-interface HANDLE, opened for overlapped transfers
  void* lock_ = nullptr;      // the printer's semaphore, taken while it is open
  void* transfer_ = nullptr;  // what an overlapped transfer writes to, while it is under way
  bool commDevice_ = false;   // a communications handle: reads are polled
#else
  Result OpenDevice(libusb_device* device);
  Result ClaimBulkInterface();

  std::unique_ptr<UsbBus> ownBus_;  // without a bus given
  UsbBus* bus_ = nullptr;
  libusb_context* context_ = nullptr;  // the bus's; null when libusb could not start
  libusb_device_handle* handle_ = nullptr;
  int claimedInterface_ = -1;
  unsigned char endpointIn_ = 0;
  unsigned char endpointOut_ = 0;

  // One IN transfer stays submitted while the printer is open, so that bytes it sends unasked are
  // already here when the next request is about to go out.
  Result SubmitIn();
  void CancelIn();

  libusb_transfer* inTransfer_ = nullptr;
  int inDone_ = 0;  // set when the transfer has ended; libusb's event loop waits on it
  bool inSubmitted_ = false;
  std::size_t inTaken_ = 0;  // bytes of the ended transfer already handed out
  unsigned char inBuffer_[4096] = {};
#endif
};

}  // namespace pwc
