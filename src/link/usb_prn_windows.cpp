// The printer on Windows: found in the registry's records of USB devices, reached at its
// device-interface path with CreateFileA, ReadFile and WriteFile.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/overlapped_windows.h"
#include "link/usb_prn.h"

namespace pwc {
namespace {

using Clock = std::chrono::steady_clock;

// Every USB device's interface class; its device-interface path ends in it.
constexpr char kUsbDeviceInterfaceSuffix[] = "#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";

struct RecordedPrinter {
  std::string path;
  std::uint16_t productId = 0;
  std::string instance;  // the record's key name, as the system spells it
};

// "\\?\usb#vid_0483&pid_5741#<instance>#{a5dcbf10-…}", lower case as the system spells it; empty
// when the instance name would make the path longer than 255 characters.
std::string InterfacePath(std::uint16_t productId, const char* instance) {
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "\\\\?\\usb#vid_%04x&pid_%04x#", kPrinterVendorId,
                productId);
  std::string path = prefix;
  for (const char* c = instance; *c != '\0'; ++c) {
    path += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  }
  path += kUsbDeviceInterfaceSuffix;
  return path.size() <= 255 ? path : std::string();
}

// The registry key under HKLM that holds the system's records of a product ID's devices.
std::string RecordsKey(std::uint16_t productId) {
  char key[64];
  std::snprintf(key, sizeof key, "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_%04X&PID_%04X",
                kPrinterVendorId, productId);
  return key;
}

// The key of one device instance's record.
std::string RecordKey(std::uint16_t productId, std::string_view instance) {
  return RecordsKey(productId) + "\\" + std::string(instance);
}

// The device instances the system recorded for each product ID of the family, lowest product ID
// first, each in the registry's order; unplugged ones included.
std::vector<RecordedPrinter> RecordedPrinters() {
  std::vector<RecordedPrinter> printers;
  for (unsigned id = kFirstPrinterProductId; id <= kLastPrinterProductId; ++id) {
    const auto productId = static_cast<std::uint16_t>(id);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, RecordsKey(productId).c_str(), 0, KEY_ENUMERATE_SUB_KEYS,
                      &key) != ERROR_SUCCESS) {
      continue;
    }
    for (DWORD index = 0;; ++index) {
      char name[256];  // a key name has at most 255 characters
      DWORD nameLength = sizeof name;
      const LONG status =
          RegEnumKeyExA(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
      if (status == ERROR_MORE_DATA) continue;
      if (status != ERROR_SUCCESS) break;
      std::string path = InterfacePath(productId, name);
      if (!path.empty()) printers.push_back({std::move(path), productId, name});
    }
    RegCloseKey(key);
  }
  return printers;
}

// Whether path is the interface path of a device instance the system recorded for the family,
// read from the path itself: one look at that instance's record (the registry knows no case),
// where a listing looks at every product ID's.
bool IsRecordedPath(std::string_view path) {
  constexpr std::string_view kHead = "\\\\?\\usb#vid_0483&pid_574";
  constexpr std::string_view kSuffix = kUsbDeviceInterfaceSuffix;
  if (!path.starts_with(kHead) || !path.ends_with(kSuffix) ||
      path.size() < kHead.size() + 2 + kSuffix.size() || path[kHead.size() + 1] != '#') {
    return false;
  }
  const char digit = path[kHead.size()];
  const int last = digit >= '0' && digit <= '9'   ? digit - '0'
                   : digit >= 'a' && digit <= 'f' ? digit - 'a' + 10
                                                  : -1;
  const std::string instance(
      path.substr(kHead.size() + 2, path.size() - kHead.size() - 2 - kSuffix.size()));
  if (last < 0 || instance.find('\\') != std::string::npos) return false;
  const auto productId = static_cast<std::uint16_t>(kFirstPrinterProductId + last);
  // Only the path a listing would give: the instance as the system spells it in the path.
  if (InterfacePath(productId, instance.c_str()) != path) return false;
  HKEY record = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, RecordKey(productId, instance).c_str(), 0, KEY_READ,
                    &record) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(record);
  return true;
}

// The record's LocationInformation, where Device Manager shows the port and hub; empty without.
std::string RecordedLocation(const RecordedPrinter& printer) {
  char location[256] = {};
  DWORD size = sizeof location;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, RecordKey(printer.productId, printer.instance).c_str(),
                   "LocationInformation", RRF_RT_REG_SZ, nullptr, location,
                   &size) != ERROR_SUCCESS) {
    return {};
  }
  return location;
}

// The presence test: an open without read or write rights succeeds only for an attached device.
bool IsAttached(const std::string& path) {
  HANDLE test = CreateFileA(path.c_str(), 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (test == INVALID_HANDLE_VALUE) return false;
  CloseHandle(test);
  return true;
}

std::vector<RecordedPrinter> AttachedPrinters() {
  std::vector<RecordedPrinter> printers = RecordedPrinters();
  std::erase_if(printers, [](const RecordedPrinter& printer) { return !IsAttached(printer.path); });
  return printers;
}

Failure LinkFailureOf(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
      return Failure::Permission;
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
      return Failure::Busy;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_REMOVED:
    case ERROR_BAD_UNIT:
      return Failure::Gone;
    case WAIT_TIMEOUT:
      return Failure::NoAnswer;
    default:
      return Failure::Io;
  }
}

// "error 5: Access is denied": the error's number and the system's text for it.
Result SystemFailure(DWORD error) {
  char text[256] = {};
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                error, 0, text, sizeof text, nullptr);
  while (length > 0 && (std::isspace(static_cast<unsigned char>(text[length - 1])) != 0 ||
                        text[length - 1] == '.')) {
    --length;
  }
  std::string detail = "error " + std::to_string(error);
  if (length > 0) detail.append(": ").append(text, length);
  return Fail(LinkFailureOf(error), std::move(detail));
}

// A transfer that failed or brought nothing on a printer whose interface path no longer opens
// failed because it was unplugged.
Result TransferFailure(const char* path, Result failure) {
  if (!IsAttached(path)) failure.failure = Failure::Gone;
  return failure;
}

// A transfer that has not ended this long after its cancel never will: its handle is given up.
constexpr std::chrono::milliseconds kCancelWait{1000};

// What an overlapped transfer writes to while it is under way: never the caller's buffer, as a
// transfer that its cancel did not end may write to this block later.
struct TransferBlock {
  OVERLAPPED overlapped{};
  HANDLE event = nullptr;  // signalled when the transfer under way ends
  std::uint8_t bytes[4096] = {};
};

OverlappedEnd RunTransfer(HANDLE handle, TransferBlock& block, std::chrono::milliseconds wait,
                          const std::function<BOOL(OVERLAPPED*)>& start) {
  block.overlapped = OVERLAPPED{};
  // The event's low bit set: the transfer queues no completion packet, which nothing here reads
  // and which would cost Wine's server a call at the end of every transfer.
  block.overlapped.hEvent =
      reinterpret_cast<HANDLE>(reinterpret_cast<std::uintptr_t>(block.event) | 1U);
  return RunOverlapped(handle, block.overlapped, std::max(wait, std::chrono::milliseconds::zero()),
                       kCancelWait, start);
}

Result StuckTransfer() {
  return Fail(Failure::Io, "a cancelled transfer did not end within " +
                               std::to_string(kCancelWait.count()) +
                               " ms: the printer's handle was given up");
}

// Two programs that exchange with one printer at once take each other's answers, so one at a
// time opens it, across processes: the holder of a semaphore named after the printer's path (a
// hash of it, as a path may be longer than an object's name). Nothing when another program holds
// it, or another user whose semaphore this one may not open.
HANDLE TakePrinterLock(const char* path) {
  std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
  for (const char* c = path; *c != '\0'; ++c) {
    hash ^= static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(*c)));
    hash *= 1099511628211ULL;
  }
  wchar_t name[64];
  std::swprintf(name, sizeof name / sizeof *name, L"Global\\printer-wifi-config-%016llx",
                static_cast<unsigned long long>(hash));
  HANDLE lock = CreateSemaphoreExW(nullptr, 1, 1, name, 0, SYNCHRONIZE | SEMAPHORE_MODIFY_STATE);
  if (lock == nullptr) return nullptr;
  if (WaitForSingleObject(lock, 0) == WAIT_OBJECT_0) return lock;
  CloseHandle(lock);
  return nullptr;
}

void ReleasePrinterLock(HANDLE lock) {
  if (lock == nullptr) return;
  ReleaseSemaphore(lock, 1, nullptr);
  CloseHandle(lock);
}

}  // namespace

UsbPrn::UsbPrn() = default;
UsbPrn::UsbPrn(UsbBus& /*bus*/) {}

UsbPrn::~UsbPrn() {
  Close();
}

bool UsbPrn::Probe() {
  for (const RecordedPrinter& printer : RecordedPrinters()) {
    if (!IsAttached(printer.path)) continue;
    std::memcpy(devicePath_, printer.path.c_str(), printer.path.size() + 1);
    return true;
  }
  return false;
}

std::vector<PrinterInfo> UsbPrn::ListPrinters() {
  std::vector<PrinterInfo> printers;
  for (const RecordedPrinter& recorded : AttachedPrinters()) {
    PrinterInfo info;
    info.devicePath = recorded.path;
    info.productId = recorded.productId;
    info.instance = recorded.instance;
    info.location = RecordedLocation(recorded);
    // Opening for reading and writing, shared, claims nothing; it only tells whether we may.
    HANDLE trial = CreateFileA(recorded.path.c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    info.accessible = trial != INVALID_HANDLE_VALUE;
    if (info.accessible) CloseHandle(trial);
    printers.push_back(std::move(info));
  }
  return printers;
}

std::vector<std::string> UsbPrn::AttachedPaths() {
  std::vector<std::string> paths;
  for (RecordedPrinter& printer : AttachedPrinters()) paths.push_back(std::move(printer.path));
  return paths;
}

int UsbPrn::Departures(std::string_view /*path*/) {
  return 0;  // the registry's records say nothing of a printer that left and came back
}

int UsbPrn::BusChanges(std::string_view /*path*/) {
  return 0;
}

// Nothing reports a printer's coming and going here: the caller looks at the records again soon.
bool UsbPrn::AwaitBusChange(std::string_view /*path*/, int /*seen*/,
                            std::chrono::steady_clock::time_point until) {
  AwaitNextBusPoll(until);
  return false;
}

Result UsbPrn::Open() {
  if (handle_ != nullptr) return {};
  if (!Probe()) return Fail(Failure::NoPrinter);
  return OpenInterface(devicePath_);
}

Result UsbPrn::OpenPath(std::string_view path) {
  if (handle_ != nullptr) {
    return path == devicePath_ ? Result{} : Fail(Failure::Busy, "another printer is open");
  }
  const std::string recorded(path);
  if (!IsRecordedPath(recorded)) return Fail(Failure::NoPrinter);
  std::memcpy(devicePath_, recorded.c_str(), recorded.size() + 1);
  // The open is the presence test too: a printer that is not attached does not open.
  const Result opened = OpenInterface(devicePath_);
  return opened.failure == Failure::Gone ? Fail(Failure::NoPrinter) : opened;
}

Result UsbPrn::OpenInterface(const char* path) {
  HANDLE lock = TakePrinterLock(path);
  if (lock == nullptr) return Fail(Failure::Busy, "another program has it open");
  HANDLE handle =
      CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    ReleasePrinterLock(lock);
    return SystemFailure(error);
  }
  auto transfer = std::make_unique<TransferBlock>();
  transfer->event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (transfer->event == nullptr) {
    const DWORD error = GetLastError();
    CloseHandle(handle);
    ReleasePrinterLock(lock);
    return SystemFailure(error);
  }
  // A serial driver's reads wait by its time-outs, all zero meaning for ever; "return at once
  // with what is there" lets us poll within each read's own time-out instead.
  COMMTIMEOUTS timeouts{};
  commDevice_ = GetCommTimeouts(handle, &timeouts) != FALSE;
  if (commDevice_) {
    timeouts = COMMTIMEOUTS{MAXDWORD, 0, 0, 0, 0};
    SetCommTimeouts(handle, &timeouts);
  }
  handle_ = handle;
  lock_ = lock;
  transfer_ = transfer.release();
  return {};
}

void UsbPrn::Close() {
  if (handle_ == nullptr) return;
  CloseHandle(static_cast<HANDLE>(handle_));
  const std::unique_ptr<TransferBlock> transfer(static_cast<TransferBlock*>(transfer_));
  CloseHandle(transfer->event);
  ReleasePrinterLock(static_cast<HANDLE>(lock_));
  handle_ = nullptr;
  lock_ = nullptr;
  transfer_ = nullptr;
  commDevice_ = false;
}

// The driver may still end the transfer, writing to its block and signalling its event: both are
// left to it for as long as the process lives. The handle is closed and the printer left free.
Result UsbPrn::Abandon(Result failure) {
  transfer_ = nullptr;
  CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
  ReleasePrinterLock(static_cast<HANDLE>(lock_));
  lock_ = nullptr;
  commDevice_ = false;
  return failure;
}

Result UsbPrn::TransferOut(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout,
                           std::size_t& transferred) {
  transferred = 0;
  if (handle_ == nullptr) return Fail(Failure::NoPrinter);
  HANDLE handle = static_cast<HANDLE>(handle_);
  TransferBlock& block = *static_cast<TransferBlock*>(transfer_);
  if (bytes.size() > sizeof block.bytes) return Fail(Failure::WriteFailed, "too long to send");
  std::copy(bytes.begin(), bytes.end(), block.bytes);
  // What the printer sent before this request answers none of it.
  if (commDevice_) PurgeComm(handle, PURGE_RXCLEAR);
  const OverlappedEnd end = RunTransfer(handle, block, timeout, [&](OVERLAPPED* o) {
    return WriteFile(handle, block.bytes, static_cast<DWORD>(bytes.size()), nullptr, o);
  });
  if (end.stuck) return Abandon(TransferFailure(devicePath_, StuckTransfer()));
  transferred = end.moved;
  return end.error == ERROR_SUCCESS ? Result{}
                                    : TransferFailure(devicePath_, SystemFailure(end.error));
}

Result UsbPrn::TransferIn(std::span<std::uint8_t> place, std::chrono::milliseconds timeout,
                          std::size_t& transferred) {
  transferred = 0;
  if (handle_ == nullptr) return Fail(Failure::NoPrinter);
  HANDLE handle = static_cast<HANDLE>(handle_);
  TransferBlock& block = *static_cast<TransferBlock*>(transfer_);
  const auto most = static_cast<DWORD>(std::min(place.size(), sizeof block.bytes));
  // A serial driver tells what it holds: a look at nothing needs no read, which Wine would keep
  // pending for us to cancel, and no presence test.
  if (commDevice_ && timeout.count() <= 0) {
    DWORD errors = 0;
    COMSTAT status{};
    if (ClearCommError(handle, &errors, &status) != FALSE && status.cbInQue == 0) {
      return Fail(Failure::NoAnswer);
    }
  }
  const auto deadline = Clock::now() + timeout;
  while (true) {
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    const OverlappedEnd end = RunTransfer(handle, block, remaining, [&](OVERLAPPED* o) {
      return ReadFile(handle, block.bytes, most, nullptr, o);
    });
    if (end.stuck) return Abandon(TransferFailure(devicePath_, StuckTransfer()));
    const DWORD received = std::min(end.moved, most);
    std::copy_n(block.bytes, received, place.begin());
    transferred = received;
    if (received > 0) return {};
    if (end.error == WAIT_TIMEOUT) return TransferFailure(devicePath_, Fail(Failure::NoAnswer));
    if (end.error != ERROR_SUCCESS) return TransferFailure(devicePath_, SystemFailure(end.error));
    // A plain handle's read that ended empty was an empty packet. A serial driver told to return
    // at once ends a read empty when nothing is there (Wine's keeps it pending instead): look
    // again until the time-out has passed.
    if (!commDevice_) return {};
    if (Clock::now() >= deadline) return TransferFailure(devicePath_, Fail(Failure::NoAnswer));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace pwc
