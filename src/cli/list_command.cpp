// list: every attached printer of the family.

#include <cstdio>
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/command_line.h"
#include "cli/failure_report.h"
#include "cli/messages.h"
#include "cli/settings_model.h"
#include "link/usb_prn.h"

namespace pwc {
namespace {

std::string ProductId(std::uint16_t productId) {
  char text[5];
  std::snprintf(text, sizeof text, "%04x", productId);
  return text;
}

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

int List(const Arguments& arguments, CliIo& io) {
  const bool json = arguments.Has(Option::Json);
  UsbPrn prn;
  const auto printers = prn.ListPrinters();
  nlohmann::json list = nlohmann::json::array();
  for (const PrinterInfo& printer : printers) {
    const std::string productId = ProductId(printer.productId);
    if (json) {
      list.push_back({{"device", printer.devicePath},
                      {"productId", productId},
                      {"bus", printer.bus},
                      {"port", PortNumbers(printer.port)},
                      {"accessible", printer.accessible}});
    } else {
      io.out << printer.devicePath << "  " << productId << "  bus " << int{printer.bus} << " port "
             << printer.port << "  "
             << (printer.accessible ? "accessible"
                                    : "permission denied: install the udev rule (see README)")
             << "\n";
    }
  }
  if (json) io.out << JsonText(list);
  io.out.flush();
  if (printers.empty()) {
    return Fails(io, {kExitNoPrinter, OpenFailureMessage(Fail(Failure::NoPrinter), {})});
  }
  return kExitOk;
}

}  // namespace

const Command kListCommand{
    "list",
    "list [--json]",
    "every attached printer: device path, product ID, bus and port, whether you may open it",
    "printer-wifi list --json",
    {Option::Json},
    {},
    false,
    List};

}  // namespace pwc
