#pragma once

// One printer's write: read, change, save, restart, and with --verify the values read back.

#include <chrono>
#include <string>

#include "cli/commands.h"
#include "cli/messages.h"
#include "config/settings_change.h"
#include "config/wifi_settings.h"
#include "link/usb_prn.h"

namespace pwc {

struct WriteOptions {
  SettingsChange change;
  Restart restart = Restart::Yes;
  bool verify = false;
  bool check = false;  // read and compare only
  bool force = false;  // write even what the printer already holds
};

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

// Reads the printer at path, puts the change over its values and writes them when they differ
// (or with force); with --verify reads them back, after the restart once the printer is back.
// The printer is closed afterwards.
WriteResult WriteAndVerify(UsbPrn& prn, const std::string& path, const WriteOptions& options,
                           CliIo& io);

}  // namespace pwc
