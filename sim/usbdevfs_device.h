#pragma once

// One printer's usbdevfs node as umockdev emulates it: the ioctls libusb sends, the URBs in
// flight and reaps that wait for them, the interface claim and the kernel driver.

#include <sys/un.h>
#include <umockdev.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "printer_engine.h"
#include "scheduler.h"

namespace printer_sim {

class UsbdevfsDevice {
 public:
  struct Hooks {
    std::function<void(std::span<const std::uint8_t>)> received;  // bulk OUT bytes
    std::function<void()> newSession;  // another program claimed the interface
    std::function<void()> drained;     // the last queued byte was read
    std::function<void(Clock::time_point, std::function<void()>)> at;
    // The file client of the program with process id program was opened.
    std::function<void(UMockdevIoctlClient* client, long program)> opened;
    // The program of client has other files open in the simulator.
    std::function<bool(UMockdevIoctlClient* client)> sharesProgram;
  };

  // mutex: the printer's lock, held by the caller of every member below except the
  // constructor and destructor, and taken here while an ioctl is answered.
  UsbdevfsDevice(std::mutex& mutex, unsigned devnum, Hooks hooks);
  ~UsbdevfsDevice();
  UsbdevfsDevice(const UsbdevfsDevice&) = delete;
  UsbdevfsDevice& operator=(const UsbdevfsDevice&) = delete;

  // Answers the ioctls on devnode; throws std::runtime_error if umockdev refuses.
  void AttachTo(UMockdevTestbed* testbed, const std::string& devnode);

  // Plugged in: files opened from now on reach the printer.
  void Connect();
  // Unplugged: what is in flight ends with ENODEV.
  void Disconnect();
  // Stops answering and leaves what is in flight as it is.
  void StopAnswering();

  // Bytes for the next IN URB; what does not fit stays for the one after.
  void Queue(Bytes chunk);
  bool sending() const { return !outgoing_.empty(); }

  void SetClaimRefused(bool refused) { claimRefused_ = refused; }
  void SetKernelDriverBound(bool bound);
  std::size_t transfersInFlight();

 private:
  // A URB keeps a reference to its data and to the open file it came from until it is handed
  // back, or until that file is closed.
  struct Urb {
    UMockdevIoctlData* data;
    UMockdevIoctlClient* client;
  };
  struct Outcome {
    long result;
    int error;
    bool later;  // answered when the reap ends
  };
  struct ParkedReap {
    UMockdevIoctlClient* client;  // holds a reference
    UMockdevIoctlData* place;     // where the URB's address goes; holds a reference
    bool addressAsResult;         // the address is the reap's result instead
    Clock::time_point until;
  };
  // An open file whose program polls it through a socket of its own (program-shim.so): a byte
  // sent there says that a reap would hand back a URB.
  struct ReadyFile {
    UMockdevIoctlClient* client;  // holds a reference
    sockaddr_un socket;
    bool told;  // a byte went there since the file's last reap
  };

  static constexpr Outcome kDone{0, 0, false};
  static constexpr Outcome kLater{0, 0, true};
  static constexpr Outcome Failed(int error) { return {-1, error, false}; }
  static void Release(const Urb& urb);
  static void Finish(const Urb& urb, int status, int actualLength);

  void Deliver(const UMockdevIoctlClient* client);
  Outcome SubmitUrb(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
  std::deque<Urb>::iterator FinishedUrb(const UMockdevIoctlClient* client, bool live);
  Outcome HandBack(UMockdevIoctlClient* client, UMockdevIoctlData* place, bool addressAsResult,
                   const std::deque<Urb>::iterator& urb);
  Outcome ReapUrb(UMockdevIoctlClient* client, gulong request, UMockdevIoctlData* arg, bool live);
  void ServeParked();
  Outcome DiscardUrb(const UMockdevIoctlClient* client, UMockdevIoctlData* arg);
  Outcome ProgramOpened(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
  bool Reapable(UMockdevIoctlClient* client) const;
  void TellReady();
  void SetClaimedBy(UMockdevIoctlClient* client);
  Outcome ClaimInterface(UMockdevIoctlClient* client, unsigned interface);
  std::optional<Outcome> Ioctl(UMockdevIoctlClient* client, gulong request, UMockdevIoctlData* arg);
  Outcome GetDriver(UMockdevIoctlData* arg);
  Outcome KernelDriverIoctl(UMockdevIoctlData* arg);
  std::optional<Outcome> DriverIoctl(UMockdevIoctlClient* client, gulong request,
                                     UMockdevIoctlData* arg);
  bool LiveFor(UMockdevIoctlClient* client) const;
  void ForgetClosedFiles();

  static gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self);
  static void OnConnected(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self);

  std::mutex& mutex_;
  const unsigned devnum_;
  const Hooks hooks_;
  UMockdevIoctlBase* handler_ = nullptr;

  std::deque<Bytes> outgoing_;                // answers not yet read, as chunks
  std::deque<Urb> waiting_;                   // IN URBs waiting for bytes
  std::deque<Urb> finished_;                  // URBs ready to be reaped
  std::deque<ParkedReap> parked_;             // reaps that wait for a URB to finish
  std::vector<ReadyFile> readyFiles_;         // the open files that have a ready socket
  int readySender_ = -1;                      // sends to the files' ready sockets
  UMockdevIoctlClient* claimedBy_ = nullptr;  // holds a reference

  bool live_ = false;              // answers requests
  std::uintptr_t generation_ = 0;  // one per plug-in: files opened before it are dead
  bool claimRefused_ = false;
  bool kernelDriver_ = false;
  bool driverBound_ = false;
};

}  // namespace printer_sim
