#pragma once

// What printer-wifi says that belongs to the system it runs on: the remedy when a printer cannot
// be opened, where a printer sits, and a device path in the examples. Linux's words are in
// system_hints.cpp, Windows' in system_hints_windows.cpp; each program has only its own.

#include <nlohmann/json.hpp>
#include <string>

#include "link/usb_prn.h"

namespace pwc {

// The help of --device, with a path as this system spells it.
extern const char kDeviceOptionHelp[];
// read's example in the help, with such a path.
extern const char kReadExample[];
// list's line in the help: what it shows of each printer.
extern const char kListDescription[];
// The help's lines for exit codes 4 and 5, each ending in a line end.
extern const char kPermissionExitHelp[];
extern const char kBusyExitHelp[];

// What follows "permission denied (…) opening PATH": why this user may not open it and the fix;
// deviceNode is the node permissions belong to, when the system has one and it is known.
std::string PermissionRemedy(const std::string& deviceNode);
// What follows "device busy (…): PATH": who holds it and what to do.
std::string BusyRemedy();
// What list says of a printer this user may not open.
std::string NotAccessibleHint();

// Where the printer sits, as list shows it: "bus 1 port 1.4", or on Windows its location.
std::string PlaceText(const PrinterInfo& printer);
// The same in list --json, added to the printer's object.
void AddPlace(const PrinterInfo& printer, nlohmann::json& entry);

}  // namespace pwc
