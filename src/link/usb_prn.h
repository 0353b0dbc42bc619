#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "link/link_failure.h"

struct libusb_context;
struct libusb_device;
struct libusb_device_handle;

// USB IDs of the supported printer family.
inline constexpr std::uint16_t kPrinterVendorId = 0x0483;
inline constexpr std::uint16_t kFirstPrinterProductId = 0x5740;
inline constexpr std::uint16_t kLastPrinterProductId = 0x574F;

// One attached printer of the family, as a listing shows it.
struct PrinterInfo {
  std::string devicePath;  // as in UsbPrn::devicePath
  std::uint16_t productId = 0;
  std::uint8_t bus = 0;
  std::string port;         // "2.4": the port numbers from the root hub
  bool accessible = false;  // this user may open the device node
};

// The connection to one attached printer of the family. Probe finds the first one attached
// (lowest product ID first, then libusb's list order) and remembers its path; Open probes and
// opens that printer for bulk transfers; Close releases it. No operation throws.
class UsbPrn {
 public:
  UsbPrn();
  ~UsbPrn();
  UsbPrn(const UsbPrn&) = delete;
  UsbPrn& operator=(const UsbPrn&) = delete;

  // True when a printer is attached; its path is then in devicePath. A failed probe keeps the
  // path of the last successful one.
  bool Probe();
  // Probes, then opens and claims the printer found. True when handle holds an open device.
  // Already open: true, and the open device is kept.
  bool Open(Failure* why = nullptr);
  // Opens and claims the attached printer whose path is devicePath (from ListPrinters).
  bool OpenPath(const char* path, Failure* why = nullptr);
  // Every attached printer of the family, in probe order.
  std::vector<PrinterInfo> ListPrinters();
  // Releases and closes the open device, if any. Harmless when nothing is open.
  void Close();

  libusb_device_handle* handle = nullptr;  // null while no device is open
  char devicePath[256] = {};               // "usb:0483:5741@1-2.4", NUL-terminated

  // Endpoints of the claimed interface, valid while handle is open.
  unsigned char endpointIn = 0;
  unsigned char endpointOut = 0;

 private:
  bool OpenDevice(libusb_device* device, Failure* why);
  bool ClaimBulkInterface(Failure* why);

  libusb_context* context_ = nullptr;  // null when libusb could not start
  int claimedInterface_ = -1;
};

// The failure that a libusb error code stands for.
Failure LinkFailureOf(int libusbError);

// Writes the path text of a device ("usb:VVVV:PPPP@BUS-PORT.PORT…") into path, cut to fit.
void FormatDevicePath(libusb_device* device, char (&path)[256]);
