// list: every attached printer of the family.

#include <cstdio>
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/command_line.h"
#include "cli/failure_report.h"
#include "cli/messages.h"
#include "cli/settings_model.h"
#include "cli/system_hints.h"
#include "link/usb_prn.h"

namespace pwc {
namespace {

// Four lowercase hex digits, zero-padded: 0x1a gives "001a". A 16-bit value never needs more, so
// five bytes hold the digits and the terminating NUL.
std::string ProductId(std::uint16_t productId) {
  char text[5];
  std::snprintf(text, sizeof text, "%04x", productId);
  return text;
}

int List(const Arguments& arguments, CliIo& io) {
  const bool json = arguments.Has(Option::Json);
  UsbPrn prn;
  const auto printers = prn.ListPrinters();
  // Made an array from the start: a default json value is null, and with no printers attached the
  // output must still be [].
  nlohmann::json list = nlohmann::json::array();
  for (const PrinterInfo& printer : printers) {
    const std::string productId = ProductId(printer.productId);
    if (json) {
      nlohmann::json entry = {{"device", printer.devicePath},
                              {"productId", productId},
                              {"accessible", printer.accessible}};
      AddPlace(printer, entry);
      list.push_back(std::move(entry));
    } else {
      io.out << printer.devicePath << "  " << productId << "  " << PlaceText(printer) << "  "
             << (printer.accessible ? "accessible" : NotAccessibleHint()) << "\n";
    }
  }
  // JSON is printed once, after the loop, as a single document; the plain lines went out one by
  // one.
  if (json) io.out << JsonText(list);
  io.out.flush();
  if (printers.empty()) {
    // Finding nothing is a failure with exit code 3. Fails is called without its json argument,
    // because the empty array is already on standard output and a second object after it would
    // break a parser reading one document.
    return Fails(io, {kExitNoPrinter, OpenFailureMessage(Fail(Failure::NoPrinter), {})});
  }
  return kExitOk;
}

}  // namespace

// Takes --json and no FILE.
const Command kListCommand{"list",
                           "list [--json]",
                           kListDescription,
                           "printer-wifi list --json",
                           {Option::Json},
                           {},
                           false,
                           List};

}  // namespace pwc
