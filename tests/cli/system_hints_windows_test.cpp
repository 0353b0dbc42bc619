// Windows' words in printer-wifi.exe: another program that holds the printer, its driver and
// Device Manager, never udev or systemctl; the device record's location for where it sits.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "cli/failure_report.h"
#include "cli/system_hints.h"
#include "help_texts.h"

namespace pwc {
namespace {

using testing::HasSubstr;
using testing::Not;

// The wording is checked from two sides: one test gathers the help, the failure messages and the
// hint and rejects Linux terms in each of them, the next looks for the fragments that must be
// there. The last test runs device records through both forms of the place, text and JSON. The
// path is the one the failure messages are given, and the expected fragments are built from it, so
// a message has to quote it unchanged.
const std::string kPath =
    "\\\\?\\usb#vid_0483&pid_5740#5&1a2b3c4d&0&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";

TEST(SystemHintsWindows, NoTextGivesALinuxRemedy) {
  // A copy that can grow: the messages join the help texts so that one loop covers them all.
  std::vector<std::string> texts = EveryHelp();
  texts.push_back(
      OpenFailureMessage(Result{Failure::Permission, {}, "error 5: Access is denied"}, kPath));
  texts.push_back(
      OpenFailureMessage(Result{Failure::Busy, {}, "error 32: Sharing violation"}, kPath));
  texts.push_back(NotAccessibleHint());
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    // The match is case-sensitive. The last entry is the start of a Linux device path; kPath has
    // "usb#vid_0483" instead, so a message that quotes it still passes.
    for (const char* word : {"udev", "systemctl", "sudo", "re-plug", "CUPS", "ipp-usb",
                             "kernel driver", "/dev/", "usb:0483:"}) {
      EXPECT_THAT(text, Not(HasSubstr(word)));
    }
  }
}

TEST(SystemHintsWindows, RemediesNameWhatWindowsShows) {
  EXPECT_THAT(
      OpenFailureMessage(Result{Failure::Permission, {}, "error 5: Access is denied"}, kPath),
      HasSubstr("permission denied (error 5: Access is denied) opening " + kPath +
                ": another program has the printer open"));
  EXPECT_THAT(OpenFailureMessage(Fail(Failure::Permission), kPath),
              HasSubstr("or the printer's driver lets no program open it: close that program, "
                        "and see in Device Manager"));
  EXPECT_THAT(OpenFailureMessage(Result{Failure::Busy, {}, "error 32: Sharing violation"}, kPath),
              HasSubstr("device busy (error 32: Sharing violation): " + kPath +
                        " is held by another program that does not share it"));
  EXPECT_THAT(NotAccessibleHint(), HasSubstr("(see Device Manager)"));
  const std::vector<std::string> help = EveryHelp();
  EXPECT_THAT(help[0], HasSubstr("  5  device busy: another program holds the printer\n"));
  EXPECT_THAT(help[0],
              HasSubstr("e.g. printer-wifi read --device \"\\\\?\\usb#vid_0483&pid_5740#"));
  EXPECT_THAT(help[0], HasSubstr("where Device Manager places\n"));
  EXPECT_THAT(help[2], HasSubstr("as list shows it (\"\\\\?\\usb#vid_0483&pid_5740#...\""));
}

TEST(SystemHintsWindows, PlaceIsTheRecordsLocationElseItsInstance) {
  // With a location, the text is the location alone; without one, it is the instance after the
  // word "instance". The JSON carries both keys either way, and an empty location becomes null,
  // not an empty string.
  const struct {
    const char* instance;
    const char* location;
    const char* text;
    const char* json;
  } cases[] = {
      {"5&1A2B3C4D&0&2", "Port_#0002.Hub_#0003", "Port_#0002.Hub_#0003",
       R"({"instance": "5&1A2B3C4D&0&2", "location": "Port_#0002.Hub_#0003"})"},
      {"SIM2", "", "instance SIM2", R"({"instance": "SIM2", "location": null})"},
  };
  for (const auto& [instance, location, text, json] : cases) {
    SCOPED_TRACE(instance);
    PrinterInfo printer;
    printer.instance = instance;
    printer.location = location;
    EXPECT_EQ(PlaceText(printer), text);
    nlohmann::json entry = nlohmann::json::object();
    AddPlace(printer, entry);
    // Both sides are compared as parsed values, so the order of keys and the spacing in the table
    // do not matter.
    EXPECT_EQ(entry, nlohmann::json::parse(json));
  }
}

}  // namespace
}  // namespace pwc
