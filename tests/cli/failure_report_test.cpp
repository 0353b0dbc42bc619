/*
 * Calls the functions behind printer-wifi's messages directly, with built values instead of a
 * printer or a run of the program. A table pairs link failures with their exit code and their two
 * wordings, one for opening a device and one for an exchange. The profile tests follow a change
 * from JSON through parsing, merging with options and checking to the settings it is applied to.
 * The last test covers the escaping of text for the terminal. The expected texts are written out
 * by hand, so a change of wording has to be made here too.
 */
#include "cli/failure_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/output.h"
#include "cli/settings_model.h"

namespace pwc {
namespace {

using testing::HasSubstr;
using testing::Not;

// Every reason a link or exchange gives, with the code a script sees and the detail that the
// window logs. Permission is here and not against the simulator: the tests run as root, which no
// device node refuses.
TEST(FailureReport, EachReasonHasItsCodeAndSentence) {
  // The same name is spelled out inside the expected texts below, so the two must change together.
  const std::string path = "usb:0483:5740@1-2";
  const struct {
    Failure failure;
    // An empty detail adds no parentheses to the sentence. NoAnswer stands twice in the table
    // because "2000 ms" and an empty detail must give the same sentence.
    const char* detail;
    int code;
    // Matched as a part of the message, since more may follow it, as the remedies do for
    // Permission. Where a row says just "cannot open", the rest of the text is left unchecked.
    const char* opening;
    // Compared whole, so a stray suffix or a missing detail fails the row.
    const char* exchange;
  } cases[] = {
      {Failure::NoPrinter, "", kExitNoPrinter, "no printer at usb:0483:5740@1-2",
       "the printer was unplugged at key WIFI_CONFIG_SSID"},
      {Failure::Gone, "LIBUSB_ERROR_NO_DEVICE", kExitNoPrinter,
       "the printer at usb:0483:5740@1-2 was unplugged (LIBUSB_ERROR_NO_DEVICE)",
       "the printer was unplugged at key WIFI_CONFIG_SSID (LIBUSB_ERROR_NO_DEVICE)"},
      // The remedies that follow are each system's own (system_hints_test.cpp).
      {Failure::Permission, "LIBUSB_ERROR_ACCESS", kExitPermission,
       "permission denied (LIBUSB_ERROR_ACCESS) opening usb:0483:5740@1-2: ",
       "permission denied (LIBUSB_ERROR_ACCESS) at key WIFI_CONFIG_SSID"},
      {Failure::Busy, "LIBUSB_ERROR_BUSY", kExitBusy,
       "device busy (LIBUSB_ERROR_BUSY): usb:0483:5740@1-2 is held by another program",
       "device busy (LIBUSB_ERROR_BUSY) at key WIFI_CONFIG_SSID"},
      {Failure::NoAnswer, "2000 ms", kExitProtocol, "cannot open usb:0483:5740@1-2",
       "no answer within 2000 ms at key WIFI_CONFIG_SSID"},
      {Failure::NoAnswer, "", kExitProtocol, "cannot open usb:0483:5740@1-2",
       "no answer within 2000 ms at key WIFI_CONFIG_SSID"},
      {Failure::Refused, "echo 30", kExitProtocol, "cannot open",
       "the printer refused WIFI_CONFIG_SSID (echo 30)"},
      {Failure::Malformed, "5 data bytes", kExitProtocol, "cannot open",
       "malformed answer at key WIFI_CONFIG_SSID (5 data bytes)"},
      {Failure::Incomplete, "2 of 7 bytes", kExitProtocol, "cannot open",
       "incomplete answer at key WIFI_CONFIG_SSID (2 of 7 bytes)"},
      {Failure::Unasked, "7 bytes before the request: the answers may be mis-paired", kExitProtocol,
       "cannot open",
       "unasked input at key WIFI_CONFIG_SSID (7 bytes before the request: the answers may be "
       "mis-paired)"},
      {Failure::TooLarge, "300 data bytes announced", kExitProtocol, "cannot open",
       "the answer at key WIFI_CONFIG_SSID is larger than expected (300 data bytes announced)"},
      {Failure::WriteFailed, "10 of 23 bytes taken", kExitProtocol, "cannot open",
       "the request for WIFI_CONFIG_SSID could not be sent (10 of 23 bytes taken)"},
      {Failure::FrameTooLong, "", kExitProtocol, "cannot open",
       "the value for WIFI_CONFIG_SSID is too long for a request"},
      {Failure::NotExactText, "", kExitUsage, "cannot open",
       "the text cannot be sent as it is at key WIFI_CONFIG_SSID"},
      {Failure::Io, "LIBUSB_ERROR_PIPE", kExitProtocol,
       "cannot open usb:0483:5740@1-2: USB input/output error (LIBUSB_ERROR_PIPE)",
       "USB input/output error (LIBUSB_ERROR_PIPE) at key WIFI_CONFIG_SSID"},
      {Failure::NoUsb, "LIBUSB_ERROR_NO_MEM", kExitFailure,
       "USB is not available on this machine (LIBUSB_ERROR_NO_MEM)",
       "USB is not available on this machine (LIBUSB_ERROR_NO_MEM) at key WIFI_CONFIG_SSID"},
      {Failure::NoInterface, "", kExitFailure,
       "cannot open usb:0483:5740@1-2: the device has no bulk interface",
       "the device has no bulk interface at key WIFI_CONFIG_SSID"},
  };
  for (const auto& [failure, detail, code, opening, exchange] : cases) {
    SCOPED_TRACE(FailureText(failure));
    // The code depends on the failure alone. NoPrinter and Gone share one code, so a script tells
    // them apart by the text and not by the number.
    EXPECT_EQ(ExitCodeOf(failure), code);
    // The middle member stays empty here because no key was being exchanged yet; the device's name
    // comes in as the separate second argument.
    EXPECT_THAT(OpenFailureMessage(Result{failure, {}, detail}, path), HasSubstr(opening));
    EXPECT_EQ(ExchangeFailureMessage(Result{failure, "WIFI_CONFIG_SSID", detail}), exchange);
  }
  // With an empty path there is no device to name, so the sentence must drop the "at ..." part
  // instead of ending in a blank.
  EXPECT_EQ(OpenFailureMessage(Fail(Failure::NoPrinter), {}), "no printer attached");
  // The wording follows the name it is given: power_reset is reported as a command,
  // WIFI_CONFIG_SSID above as a key.
  EXPECT_EQ(ExchangeFailureMessage(Result{Failure::NoAnswer, "power_reset", "2000 ms"}),
            "no answer within 2000 ms at command power_reset");
}

TEST(FailureReport, HelpListsEveryExitCode) {
  const std::string help = HelpText();
  // Just the opening of each line is compared, leading spaces included. The list is kept by hand:
  // a new exit code is not covered until it is added here.
  for (const char* line :
       {"  0  success", "  1  any other failure", "  2  usage", "  3  no printer",
        "  4  permission denied", "  5  device busy", "  6  protocol failure", "  7  --verify"}) {
    EXPECT_THAT(help, HasSubstr(line));
  }
}

TEST(Profile, RefusesWhatIsNoProfile) {
  const struct {
    const char* json;
    const char* reason;
  } cases[] = {
      {"{\"ssid\": \"A\"", "not JSON"},
      {"[]", "a profile is one JSON object"},
      {R"({"sssid": "A"})", "unknown field \"sssid\""},
      {R"({"mode": "station"})", "\"mode\" must be \"STA\" or \"AP\""},
      {R"({"encryption": "WPA3"})", "unknown encryption \"WPA3\""},
      {R"({"password": 1234})", "\"password\" must be a text"},
  };
  for (const auto& [json, reason] : cases) {
    SCOPED_TRACE(json);
    // Made anew for each row, so that neither a field nor an error text left by an earlier row can
    // satisfy this one.
    GivenChange change;
    std::string error;
    EXPECT_FALSE(ParseProfile(json, change, error));
    EXPECT_THAT(error, HasSubstr(reason));
  }
  // The parser's reason must not quote a password it stopped in.
  for (const char* json : {R"({"password": "hunter2)", "{\"password\": \"hunter2\x01\"}",
                           R"({"password": "hunter2\q"})"}) {
    // The three texts stop the parser inside the password in different ways: a string that never
    // ends, a raw control character (byte 01), and the unknown escape \q.
    SCOPED_TRACE(json);
    GivenChange change;
    std::string error;
    EXPECT_FALSE(ParseProfile(json, change, error));
    // Shows that the refusal came from the JSON syntax and not from a later check of the field.
    EXPECT_THAT(error, HasSubstr("not JSON: "));
    // Looks for "hunter" without the 2, so that a quotation cut short is caught as well.
    EXPECT_THAT(error, Not(HasSubstr("hunter")));
  }
}

TEST(Profile, OptionsOverAProfile) {
  GivenChange profile;
  std::string error;
  // The spellings matter: lower-case "sta" and capitalised "Dynamic" must be accepted, and so must
  // passwordSet with no password beside it.
  ASSERT_TRUE(ParseProfile(R"({"device": "usb:0483:5740@1-1", "passwordSet": true,
                              "mode": "sta", "ip": "Dynamic", "netmask": "255.0.0.0"})",
                           profile, error))
      << error;
  EXPECT_TRUE(profile.dynamic);
  // A field that the profile leaves out stays unset, which keeps it apart from one given as empty.
  EXPECT_FALSE(profile.ssid);

  GivenChange options;
  // Sets the address and leaves the options' dynamic untouched, so the merge itself has to settle
  // the conflict with the profile's "Dynamic".
  options.ipAddress = "10.0.0.5";
  // Merges into the first argument, and the options win over what the profile gave.
  MergeChange(profile, options);
  SettingsChange change;
  std::vector<std::string> notes;
  ASSERT_EQ(CheckGiven(profile, change, notes), std::nullopt);
  WifiSettings settings;
  // The profile names no network, so the settings it is applied to bring their own.
  settings.ssid = "Net";
  ASSERT_EQ(ApplyChange(change, settings), std::nullopt);
  // Had the profile's dynamic survived the merge, the fixed address would not show here.
  EXPECT_EQ(AddressText(settings), "10.0.0.5");
  // The options gave no netmask, so the profile's must come through the merge unchanged.
  EXPECT_EQ(FormatIPv4(settings.netmask), "255.0.0.0");
}

// A backslash is doubled only where the text would otherwise read as an escape; a Windows device
// path keeps its own.
TEST(Printable, BackslashesReadApartFromEscapes) {
  const struct {
    // The compiler takes one level of backslashes first: "\\x1b" is four plain characters, while
    // "\\\x1b" is a backslash followed by a real ESC byte.
    std::string text;
    std::string shown;
  } cases[] = {
      {"\\x1b", "\\\\x1b"},
      {"\\u200b", "\\\\u200b"},
      {"\\\\x7f", "\\\\\\\\x7f"},
      {"\\\x1b", "\\\\\\x1b"},
      {"a\\\xff", "a\\\\\\xff"},
      {"\\\\?\\usb#vid_0483&pid_5740#sim1#{a5dcbf10}",
       "\\\\?\\usb#vid_0483&pid_5740#sim1#{a5dcbf10}"},
      {"C:\\x\\uzzzz\\", "C:\\x\\uzzzz\\"},
  };
  for (const auto& [text, shown] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Printable(text), shown);
  }
}

}  // namespace
}  // namespace pwc
