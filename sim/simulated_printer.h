#pragma once

// Simulated printers at the OS boundary: umockdev emulates their sysfs entries, /dev/bus/usb
// nodes and usbdevfs ioctls, so unmodified libusb code in this process (or in a child started
// with this process's environment) finds them and talks to them.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "emulated_bus.h"
#include "printer_engine.h"
#include "scheduler.h"

namespace printer_sim {

inline constexpr std::uint16_t kVendorId = 0x0483;
inline constexpr std::chrono::milliseconds kDefaultResetDelay{1500};

struct WireRecord {
  bool request;  // true: a frame the printer received; false: an answer it sent
  std::vector<std::uint8_t> bytes;
  bool operator==(const WireRecord&) const = default;
};

// "5740 > 1F 52 13 00 ..." for a request, "5740 < 20 04 00 ..." for an answer.
std::string FormatWireRecord(std::uint16_t productId, const WireRecord& record);
// Appends that line and a newline to fd, after the seconds since since when there is one
// ("0.052113 5740 > ..."); a log that cannot be written ends there.
void WriteWireRecord(int fd, std::uint16_t productId, const WireRecord& record,
                     std::optional<Clock::time_point> since = std::nullopt);

class Printer;
class UsbdevfsDevice;

// One umockdev testbed with its printers. Requires running under umockdev (umockdev-wrapper);
// throws std::runtime_error otherwise. Printers live as long as the simulator.
class Simulator {
 public:
  Simulator();
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  Printer& AddPrinter(std::uint16_t productId = 0x5740, PrinterSettings settings = {},
                      bool attached = true);
  std::vector<Printer*> printers() const;
  // The testbed's directory, where the emulated /sys and /dev live; only this user may enter it,
  // and it goes with the simulator.
  const std::string& directory() const;

  // Writes every request and answer of every printer to fd (OpenWireLog), one FormatWireRecord
  // line each, as they happen, with its time since now when times is set; the simulator closes
  // fd.
  void WriteWireLogTo(int fd, bool times = false);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// One emulated printer. All members may be called from any thread.
class Printer {
 public:
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  std::uint16_t productId() const { return productId_; }
  // "1-3": the bus and port where it is plugged, as libusb reports them.
  std::string portPath() const { return bus_.name; }
  // On the bus as programs see it: true once a program that starts now lists the printer and can
  // open it, false once such a program no longer lists it.
  bool attached() const;
  // Told to restart ("power_reset") and not back on the bus yet.
  bool restarting() const;
  // Plug in and unplug, as a cable would; also cancels a restart in progress.
  void Plug();
  void Unplug();

  PrinterSettings current() const;
  PrinterSettings stored() const;
  void SetSettings(const PrinterSettings&);  // current and stored
  void SetStoredSettings(const PrinterSettings&);
  // After every restart the printer comes back with these values instead of its stored ones
  // (a printer that forgets a save); nothing restores the normal behaviour.
  void SetSettingsAfterReset(std::optional<PrinterSettings>);

  void AddFault(Fault);
  void ClearFaults();
  // Sends packets that no request asked for, each to its own IN transfer; an empty one is a
  // zero-length packet. A new claim drops those not yet read.
  void SendUnasked(std::vector<std::vector<std::uint8_t>> packets);
  void SetClaimRefused(bool);  // EBUSY on claim: held by another program
  // A kernel driver ("usblp") bound to the interface until a program detaches it.
  void SetKernelDriverBound(bool);
  void SetResetDelay(std::chrono::milliseconds);
  // Told to restart, stays on the bus and answers for this long after its answer was read.
  void SetResetLinger(std::chrono::milliseconds);
  // Answers "power_reset" and goes on without restarting.
  void SetIgnoresReset(bool);

  std::vector<WireRecord> wireLog() const;
  std::vector<std::vector<std::uint8_t>> requests() const;  // the request frames only
  void ClearWireLog();
  // IN and OUT transfers submitted and not yet handed back; 0 once every program is done.
  std::size_t transfersInFlight() const;

 private:
  friend class Simulator;
  Printer(Simulator::Impl& sim, std::size_t index, std::uint16_t productId,
          PrinterSettings settings);

  // Entered with the testbed lock and the printer lock held; the printer lock is let go while
  // the testbed changes. The printer answers from before it appears until it starts to leave;
  // attached() turns once programs see the change.
  void AttachLocked(std::unique_lock<std::mutex>& lock);
  void DetachLocked(std::unique_lock<std::mutex>& lock);
  void SetAttached(bool attached);
  void PowerCycle();

  // Restart and unplug, on the scheduler thread.
  void ScheduleLeaveForReset(Clock::time_point when);
  void LeaveForReset(std::uint64_t token);
  void ReturnFromReset(std::uint64_t token);
  void PullCable(std::uint64_t token);

  // The protocol, on the ioctl thread with the printer lock held.
  void Log(bool request, Bytes bytes);
  void Queue(std::vector<Bytes> chunks);
  void HandleFrame(Bytes frame);

  Simulator::Impl& sim_;
  const std::uint16_t productId_;
  BusDevice bus_;

  mutable std::mutex mutex_;
  PrinterEngine engine_;
  std::optional<PrinterSettings> afterReset_;
  FrameAssembler assembler_;
  std::vector<Fault> faults_;
  std::vector<WireRecord> wireLog_;

  bool attached_ = false;      // as programs see the bus
  std::uint64_t token_ = 0;    // changes cancel restarts and unplugs still scheduled
  bool resetPending_ = false;  // restart once the answer to "power_reset" is read
  bool restartIncomplete_ = false;
  std::chrono::milliseconds resetDelay_ = kDefaultResetDelay;
  std::chrono::milliseconds resetLinger_{0};
  bool ignoresReset_ = false;
  // Last: goes first, once an ioctl still being answered has finished.
  std::unique_ptr<UsbdevfsDevice> usb_;
};

}  // namespace printer_sim
