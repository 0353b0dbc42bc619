#pragma once

// What printer-wifi tells the caller when something fails: an exit code for scripts and a
// sentence for people that says why.

#include <string>

#include "link/result.h"

namespace pwc {

// Exit codes; --help and the README list them.
enum ExitCode : int {
  kExitOk = 0,
  kExitFailure = 1,     // anything else: USB not available, a file that cannot be written
  kExitUsage = 2,       // bad command line, invalid value or profile
  kExitNoPrinter = 3,   // none attached, not the one asked for, unplugged, not back from restart
  kExitPermission = 4,  // this user may not open the printer
  kExitBusy = 5,        // another program or a kernel driver holds it
  kExitProtocol = 6,    // no answer, refused, malformed answer, failed transfer
  kExitMismatch = 7,    // --verify read back other values
  kExitSignal = 128,    // plus the number of the signal that stopped the command
};

int ExitCodeOf(Failure failure);

// Why opening the printer at devicePath failed, with what libusb said and the fix where there is
// one; a permission failure also names deviceNode (/dev/bus/usb/001/004) when it is known.
std::string OpenFailureMessage(const Result& opened, const std::string& devicePath,
                               const std::string& deviceNode = {});
// Why the exchange of failed.step (a key or command name) failed, with what the printer or
// libusb said, as the window logs it: "the printer refused WIFI_CONFIG_MODE (echo 30)".
std::string ExchangeFailureMessage(const Result& failed);

}  // namespace pwc
