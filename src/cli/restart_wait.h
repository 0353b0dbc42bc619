#pragma once

// A write's outcome for one printer, and the wait for printers that restart after a save.

#include <chrono>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/printer_access.h"
#include "config/wifi_settings.h"
#include "link/usb_prn.h"

namespace pwc {

struct WriteResult {
  std::string path;
  Problem problem;       // code kExitOk when all went well
  bool changed = false;  // something was sent (or with check, would be)
  bool saved = false;    // the values are stored; a failure came from --verify
  bool restarted = false;
  bool verified = false;
  WifiSettings held;  // as read before the write
  WifiSettings written;
  std::chrono::steady_clock::time_point restartedAt;  // when power_reset was answered
  int departuresBefore = 0;  // how often it had left the bus before the save
};

// "saved, restarted, verified", "unchanged" and the like.
std::string Summary(const WriteResult& result);

// A save that ended, then a signal before --verify could read the values back.
Problem Interrupted(const WriteResult& result, int signal);

// Reads the values back from the open printer, closes it and compares.
std::optional<Problem> VerifyOpen(UsbPrn& prn, const std::string& path,
                                  const WifiSettings& written);

// After "power_reset" each printer leaves the bus and comes back. Waits for all of them at
// once, watching the device list, and opens and verifies each as soon as it is back; a printer
// still listed after a few seconds is taken as back.
void AwaitRestarts(UsbPrn& prn, const std::vector<WriteResult*>& waiting, CliIo& io);

}  // namespace pwc
