// Linux's words in printer-wifi: the udev rule and the device node for a printer this user may
// not open, CUPS and ipp-usb for one that another holds, bus and port for where it sits.
#include "cli/system_hints.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "cli/failure_report.h"
#include "help_texts.h"

namespace pwc {
namespace {

using testing::HasSubstr;

// These tests build failure results and a PrinterInfo by hand and check the wording that comes
// back, without attaching a printer. The long messages and the help are matched by fragment, so
// text around a fragment may change, while the not-accessible hint and the place are compared
// whole. The tests share only this path and no other state, so they can run in any order.
const std::string kPath = "usb:0483:5740@1-2";

TEST(SystemHints, OpenFailuresNameTheLinuxRemedy) {
  // The third member of Result shows up in parentheses after the kind of failure; the next check,
  // whose failure carries no such detail, expects no parentheses at all.
  EXPECT_THAT(OpenFailureMessage(Result{Failure::Permission, {}, "LIBUSB_ERROR_ACCESS"}, kPath),
              HasSubstr("permission denied (LIBUSB_ERROR_ACCESS) opening usb:0483:5740@1-2: the "
                        "udev rule is not installed, or the printer was not re-plugged since it "
                        "was (see README); or you are not the user at the seat, as over ssh or "
                        "from a service"));
  // Permissions are the device node's: the message names it for ls -l and getfacl.
  EXPECT_THAT(OpenFailureMessage(Fail(Failure::Permission), kPath, "/dev/bus/usb/001/004"),
              HasSubstr("permission denied opening usb:0483:5740@1-2 (/dev/bus/usb/001/004): the "
                        "udev rule"));
  EXPECT_THAT(OpenFailureMessage(Result{Failure::Busy, {}, "LIBUSB_ERROR_BUSY"}, kPath),
              HasSubstr("device busy (LIBUSB_ERROR_BUSY): usb:0483:5740@1-2 is held by another "
                        "program or a kernel driver, usually CUPS' USB backend, ipp-usb or a "
                        "serial terminal: stop it while you configure the printer (sudo "
                        "systemctl stop cups ipp-usb)"));
  EXPECT_EQ(NotAccessibleHint(), "permission denied: install the udev rule (see README)");
}

TEST(SystemHints, HelpNamesTheUdevRuleAndLinuxPaths) {
  // The texts are picked by position, so a change to the order of EveryHelp has to be carried over
  // to the indexes here.
  const std::vector<std::string> help = EveryHelp();
  EXPECT_THAT(help[0], HasSubstr("  4  permission denied opening the printer (install the udev "
                                 "rule, re-plug the printer)\n"
                                 "  5  device busy: another program or a kernel driver holds the "
                                 "printer\n"));
  EXPECT_THAT(help[0], HasSubstr("e.g. printer-wifi read --device usb:0483:5740@1-2 --json"));
  EXPECT_THAT(help[0], HasSubstr("device path, product ID, bus and port"));
  EXPECT_THAT(help[2], HasSubstr("as list shows it (usb:0483:5740@1-2)"));
}

TEST(SystemHints, PlaceIsBusAndPort) {
  PrinterInfo printer;
  printer.bus = 3;
  // A two-digit part shows that the port is split at the dot, not digit by digit: "2.14" becomes
  // the numbers 2 and 14.
  printer.port = "2.14";
  EXPECT_EQ(PlaceText(printer), "bus 3 port 2.14");
  nlohmann::json entry = nlohmann::json::object();
  AddPlace(printer, entry);
  EXPECT_EQ(entry, nlohmann::json::parse(R"({"bus": 3, "port": [2, 14]})"));
  printer.port.clear();
  // A fresh object keeps the port of the first call out of this result. An empty port must still
  // give the key, with an empty array.
  entry = nlohmann::json::object();
  AddPlace(printer, entry);
  EXPECT_EQ(entry, nlohmann::json::parse(R"({"bus": 3, "port": []})"));
}

}  // namespace
}  // namespace pwc
