#pragma once

// Simulated printers for Windows programs under Wine. Each printer's engine is served on a
// pseudo-terminal, which a record in the prefix's registry and a link in its dosdevices folder,
// named like the printer's device-interface path, make appear where Windows would put a USB
// printer. Unplugging removes the link and hangs the terminal up; the record stays, as Windows
// keeps it.

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "printer_engine.h"
#include "simulated_printer.h"

namespace printer_sim {

class WineBus;

// One printer on a WineBus. All members may be called from any thread.
class WinePrinter {
 public:
  WinePrinter(WineBus& bus, std::size_t index, std::uint16_t productId, PrinterSettings settings);
  ~WinePrinter();
  WinePrinter(const WinePrinter&) = delete;
  WinePrinter& operator=(const WinePrinter&) = delete;

  std::uint16_t productId() const { return productId_; }
  // The device instance the registry records it under ("SIM1").
  const std::string& instance() const { return instance_; }
  // The record's LocationInformation ("Port_#0001.Hub_#0001").
  const std::string& location() const { return location_; }
  // "\\?\usb#vid_0483&pid_5740#sim1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}".
  const std::string& interfacePath() const { return interfacePath_; }
  // Where a listing of printers puts it: its interface path.
  const std::string& portPath() const { return interfacePath_; }
  bool attached() const;
  bool restarting() const;
  // Plug in and unplug, as a cable would; also cancels a restart in progress.
  void Plug();
  void Unplug();

  PrinterSettings current() const;
  PrinterSettings stored() const;
  void SetSettings(const PrinterSettings&);  // current and stored
  void SetStoredSettings(const PrinterSettings&);
  void SetSettingsAfterReset(std::optional<PrinterSettings>);
  void AddFault(Fault);
  void ClearFaults();
  void SetResetDelay(std::chrono::milliseconds);
  void SetResetLinger(std::chrono::milliseconds);  // as Printer's
  void SetIgnoresReset(bool);

  std::vector<WireRecord> wireLog() const;
  std::vector<std::vector<std::uint8_t>> requests() const;
  void ClearWireLog();

 private:
  friend class WineBus;
  using Clock = std::chrono::steady_clock;

  // All below with the bus's mutex held.
  bool PlugLocked(std::string& error);
  void UnplugLocked();
  void TakeBytes();
  void HandleFrame(const Bytes& frame);
  void SendDueChunks();
  void SendChunk();
  void RunDueEvents(Clock::time_point now);
  std::optional<Clock::time_point> NextEvent() const;
  bool AnswerRead() const;
  void Log(bool request, Bytes bytes);

  WineBus& bus_;
  const std::uint16_t productId_;
  const std::string instance_;
  const std::string location_;
  const std::string interfacePath_;
  const std::string linkPath_;  // in the prefix's dosdevices folder
  PrinterEngine engine_;
  std::optional<PrinterSettings> afterReset_;
  std::vector<Fault> faults_;
  std::chrono::milliseconds resetDelay_ = kDefaultResetDelay;
  std::chrono::milliseconds resetLinger_{0};
  bool ignoresReset_ = false;
  FrameAssembler assembler_;
  std::deque<Bytes> outgoing_;  // chunks not yet handed over, each to its own read
  std::vector<WireRecord> wireLog_;
  int master_ = -1;  // the printer's side of the terminal; -1 while unplugged
  int slave_ = -1;   // held open so that the terminal keeps its raw mode between programs
  Clock::time_point sentAt_{};                 // the last chunk handed over
  std::optional<Clock::time_point> leaveAt_;   // restarting: leaves the bus then at the latest
  std::optional<Clock::time_point> lingerTo_;  // restarting, its answer read: leaves then
  std::optional<Clock::time_point> returnAt_;  // restarting: off the bus until then
};

// The printers of one Wine prefix, recorded in its registry with wine64's reg (which makes the
// prefix if there is none yet).
class WineBus {
 public:
  explicit WineBus(std::string prefix);
  ~WineBus();
  WineBus(const WineBus&) = delete;
  WineBus& operator=(const WineBus&) = delete;

  // A printer and its registry record; plugged in when attached.
  WinePrinter& AddPrinter(std::uint16_t productId = 0x5740, PrinterSettings settings = {},
                          bool attached = true);
  std::vector<WinePrinter*> printers() const;
  const std::string& prefix() const { return prefix_; }
  // Appends every request and answer to fd as FormatWireRecord lines, with their times since now
  // when times is set; the bus owns fd.
  void WriteWireLogTo(int fd, bool times = false);

 private:
  friend class WinePrinter;

  // With mutex_ held: what to watch, the wake-up first and then each printer's terminal with its
  // owner beside it; gives how long to wait for the next printer's event (-1: none).
  int Watch(std::vector<pollfd>& watched, std::vector<WinePrinter*>& owners);
  // With mutex_ held: takes what came on the watched descriptors and runs the events due.
  void TakeWatched(const std::vector<pollfd>& watched, const std::vector<WinePrinter*>& owners);
  void Serve();
  void Wake();
  void Record(const WinePrinter& printer);
  void LogWire(std::uint16_t productId, const WireRecord& record);

  const std::string prefix_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<WinePrinter>> printers_;
  int wake_ = -1;  // eventfd: the server looks again
  int wireFile_ = -1;
  std::optional<Clock::time_point> wireStart_;
  bool stop_ = false;
  std::thread server_;
};

}  // namespace printer_sim
