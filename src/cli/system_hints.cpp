// printer-wifi's words for Linux: udev, the device node, bus and port.

#include "cli/system_hints.h"

namespace pwc {

const char kDeviceOptionHelp[] =
    "the printer to use, as list shows it (usb:0483:5740@1-2); needed when\n"
    "more than one is attached";
const char kReadExample[] = "printer-wifi read --device usb:0483:5740@1-2 --json";
const char kListDescription[] =
    "every attached printer: device path, product ID, bus and port, whether you may open it";
const char kPermissionExitHelp[] =
    "  4  permission denied opening the printer (install the udev rule, re-plug the printer)\n";
const char kBusyExitHelp[] =
    "  5  device busy: another program or a kernel driver holds the printer\n";

std::string PermissionRemedy(const std::string& deviceNode) {
  // Permissions belong to the node, which is what ls -l and getfacl are asked about.
  return (deviceNode.empty() ? "" : " (" + deviceNode + ")") +
         ": the udev rule is not installed, or the printer was not re-plugged since it was "
         "(see README); or you are not the user at the seat, as over ssh or from a "
         "service, whom the rule does not cover";
}

std::string BusyRemedy() {
  return " is held by another program or a kernel driver, usually CUPS' USB backend, ipp-usb or a "
         "serial terminal: stop it while you configure the printer (sudo systemctl stop cups "
         "ipp-usb)";
}

std::string NotAccessibleHint() {
  return "permission denied: install the udev rule (see README)";
}

std::string PlaceText(const PrinterInfo& printer) {
  return "bus " + std::to_string(int{printer.bus}) + " port " + printer.port;
}

namespace {

// "2.4" as [2, 4]: the port numbers from the root hub, numbers as the bus is one.
nlohmann::json PortNumbers(const std::string& port) {
  nlohmann::json numbers = nlohmann::json::array();
  if (port.empty()) return numbers;
  int number = 0;
  for (const char character : port + '.') {
    if (character == '.') {
      numbers.push_back(number);
      number = 0;
    } else {
      number = number * 10 + (character - '0');
    }
  }
  return numbers;
}

}  // namespace

void AddPlace(const PrinterInfo& printer, nlohmann::json& entry) {
  entry["bus"] = printer.bus;
  entry["port"] = PortNumbers(printer.port);
}

}  // namespace pwc
