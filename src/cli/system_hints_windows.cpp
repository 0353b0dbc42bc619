// printer-wifi's words for Windows: the printer's driver, other programs that hold it, Device
// Manager, and the device record's location.

#include "cli/system_hints.h"

namespace pwc {

const char kDeviceOptionHelp[] =
    "the printer to use, as list shows it (\"\\\\?\\usb#vid_0483&pid_5740#...\", in\n"
    "double quotes for its &); needed when more than one is attached";
const char kReadExample[] =
    "printer-wifi read --device "
    "\"\\\\?\\usb#vid_0483&pid_5740#5&1a2b3c4d&0&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}\" "
    "--json";
const char kListDescription[] =
    "every attached printer: device path, product ID, where Device Manager places\n"
    "it, whether you may open it";
const char kPermissionExitHelp[] =
    "  4  permission denied opening the printer (another program has it open, or its\n"
    "     driver lets no program open it: see Device Manager)\n";
const char kBusyExitHelp[] = "  5  device busy: another program holds the printer\n";

std::string PermissionRemedy(const std::string& /*deviceNode*/) {
  return ": another program has the printer open (a serial terminal, the printer maker's tool, "
         "a second copy of this one), or the printer's driver lets no program open it: close "
         "that program, and see in Device Manager that the printer shows without a warning "
         "sign";
}

std::string BusyRemedy() {
  return " is held by another program that does not share it (a serial terminal, the printer "
         "maker's tool, a second copy of this one): close it while you configure the printer";
}

std::string NotAccessibleHint() {
  return "cannot be opened: another program holds it, or its driver refuses (see Device "
         "Manager)";
}

std::string PlaceText(const PrinterInfo& printer) {
  return printer.location.empty() ? "instance " + printer.instance : printer.location;
}

void AddPlace(const PrinterInfo& printer, nlohmann::json& entry) {
  entry["instance"] = printer.instance;
  entry["location"] =
      printer.location.empty() ? nlohmann::json() : nlohmann::json(printer.location);
}

}  // namespace pwc
