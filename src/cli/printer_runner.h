#pragma once

// A command's job run on one printer, or on many side by side: each printer on a thread and a
// connection of its own, each result shown as soon as it is known, one exit code for all, and a
// stop at a signal or a closed output that names the printers it left as they were.

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/commands.h"
#include "cli/messages.h"
#include "link/usb_prn.h"

namespace pwc {

// What a job did on one printer.
struct PrinterOutcome {
  Problem problem;      // code kExitOk when the job went well
  bool acted = false;   // the printer was changed, so a stop that came later did not spare it
  std::string shown;    // when the job went well: the lines standard output shows after "path: "
  nlohmann::json json;  // the printer's object in the output of --json
};

// The job on the printer at path, with prn its own connection, not yet open; leaves it closed.
// Its notes go to io.err as they happen. With several printers io is the printer's own: its
// standard output goes nowhere, and it reads no password and shows no progress.
using PrinterJob = std::function<PrinterOutcome(UsbPrn& prn, const std::string& path, CliIo& io)>;

// Which printers, and how their results are shown.
struct Printers {
  std::string device;            // --device: that printer; empty for the only one attached,
  bool all = false;              // or with --all for every attached one
  bool json = false;             // --json: each printer's object instead of lines
  bool jsonArray = false;        // the objects in an array, also for one printer
  const char* done = "written";  // after a stop: "2 of 5 printers not written: …"
};

// Runs job on the printers chosen, under the caller's InterruptGuard. Failures go to standard
// error; the results that went well to standard output (none under --quiet), each as soon as
// its printer ends, whatever the output is; the JSON of --json at the end, in list order. A
// second signal, which ends the program at once, names each printer not yet told of with what
// it holds (PrinterAccounts). Returns the exit code: that of the first printer in list order
// that failed, or 128 + N when signal N stopped the command.
int RunOnPrinters(const Printers& printers, const PrinterJob& job, CliIo& io);

}  // namespace pwc
