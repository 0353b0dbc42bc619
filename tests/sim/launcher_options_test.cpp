/*
 * Checks how the launcher's command line becomes printers, settings, faults and a command to run.
 * ParseLauncherOptions reads the whole line, and the text of a single setting or fault is tested
 * directly through ApplySetting and ParseFault. Failures come back as error text, which stays
 * empty when a command line is accepted.
 */
#include "launcher_options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using printer_sim::ApplySetting;
using printer_sim::FaultKind;
using printer_sim::ParsedOptions;
using printer_sim::ParseFault;
using printer_sim::ParseLauncherOptions;
using printer_sim::PrinterSettings;
using testing::ElementsAre;

// Splits at whitespace without any quoting, so an empty argument or one with a space inside cannot
// be written this way.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

TEST(LauncherOptions, WithoutPrinterOptionsThereIsOnePrinter5740AsShipped) {
  // Words after the "--" go to the command untouched, even those that look like options, such as
  // --flag.
  const auto parsed = ParseLauncherOptions(Words("-- tool --flag"));
  ASSERT_EQ(parsed.error, "");
  ASSERT_EQ(parsed.options.printers.size(), 1u);
  EXPECT_EQ(parsed.options.printers[0].productId, 0x5740);
  EXPECT_EQ(parsed.options.printers[0].settings, PrinterSettings{});
  EXPECT_FALSE(parsed.options.printers[0].afterReset);
  EXPECT_THAT(parsed.options.command, ElementsAre("tool", "--flag"));
}

TEST(LauncherOptions, PrinterOptionsApplyToTheLastPrinterOrBeforeTheFirstToAll) {
  // --ssid and --reset-delay stand before the first --printer and so reach both printers. --mode,
  // --detached and --fault touch only 5741, and --ip and --after-reset only 574f. --wire-log
  // belongs to the whole run although it follows a printer.
  const auto parsed = ParseLauncherOptions(
      Words("--ssid Shared --reset-delay 200 --printer 5741 --mode 1 --detached --fault no-answer "
            "--printer 0x574f --ip=10.1 --after-reset ssid=Other --wire-log log.txt -- tool"));
  ASSERT_EQ(parsed.error, "");
  const auto& printers = parsed.options.printers;
  ASSERT_EQ(printers.size(), 2u);
  EXPECT_EQ(printers[0].productId, 0x5741);
  EXPECT_EQ(printers[0].settings.ssid, "Shared");
  EXPECT_EQ(printers[0].settings.mode, 1);
  EXPECT_TRUE(printers[0].detached);
  EXPECT_EQ(printers[0].faults.size(), 1u);
  EXPECT_FALSE(printers[0].afterReset);
  EXPECT_EQ(printers[1].productId, 0x574F);
  EXPECT_EQ(printers[1].settings.ssid, "Shared");
  EXPECT_EQ(printers[1].settings.mode, 0);
  EXPECT_FALSE(printers[1].detached);
  // A short address is kept as the two bytes given, not padded to four.
  EXPECT_THAT(printers[1].settings.ipAddress, ElementsAre(10, 1));
  EXPECT_EQ(printers[1].resetDelay, std::chrono::milliseconds(200));
  // The settings after a reset start as a copy of the printer's own, with the named ones replaced:
  // the SSID changes from Shared to Other and the address stays 10.1.
  ASSERT_TRUE(printers[1].afterReset);
  EXPECT_EQ(printers[1].afterReset->ssid, "Other");
  EXPECT_THAT(printers[1].afterReset->ipAddress, ElementsAre(10, 1)) << "the rest as configured";
  EXPECT_EQ(parsed.options.wireLog, "log.txt");
  EXPECT_EQ(parsed.options.winePrefix, "");
}

// Under Wine a printer is a terminal: nothing claims it and no kernel driver holds it.
TEST(LauncherOptions, WineTakesAPrefixAndNoUsbOnlyOption) {
  const auto parsed = ParseLauncherOptions(Words("--wine prefix --printer 5741 -- wine64 a.exe"));
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.options.winePrefix, "prefix");
  EXPECT_EQ(parsed.options.printers.size(), 1u);
  // The second line gives the USB-only option before --wine, so the conflict must be found in
  // either order. The third has an empty prefix, which is an error and not a run without Wine.
  for (const char* refused :
       {"--wine prefix --claim-refused -- a", "--kernel-driver --wine=p -- a", "--wine= -- a"}) {
    EXPECT_NE(ParseLauncherOptions(Words(refused)).error, "") << refused;
  }
}

TEST(LauncherOptions, ValuesTakeAnyBytesThePrinterMightHold) {
  PrinterSettings settings;
  std::string error;
  // The name ends at the first equals sign, so "Net=1" survives as a value. Both short names and
  // the WIFI_CONFIG_ form are taken, "hex:" gives raw bytes, and an address may be empty or longer
  // than four bytes.
  for (const char* assignment :
       {"mode=2", "encryption=-1", "WIFI_CONFIG_SSID=Net=1", "password=hex:80FF41",
        "ip=", "netmask=10.1", "gateway=hex:C0A80101FF"}) {
    EXPECT_TRUE(ApplySetting(settings, assignment, error)) << assignment << ": " << error;
  }
  EXPECT_EQ(settings.mode, 2);
  EXPECT_EQ(settings.encryption, -1);
  EXPECT_EQ(settings.ssid, "Net=1");
  EXPECT_EQ(settings.password, "\x80\xFF\x41");
  EXPECT_TRUE(settings.ipAddress.empty());
  EXPECT_THAT(settings.netmask, ElementsAre(10, 1));
  EXPECT_THAT(settings.gateway, ElementsAre(0xC0, 0xA8, 0x01, 0x01, 0xFF));

  // What show prints reads back as the same values.
  PrinterSettings again;
  // Splitting with Words works only while FormatSettings puts whitespace between assignments and
  // none inside them. The target starts from default settings, so a changed value that was left
  // out of the text would show in the comparison below.
  for (const std::string& word : Words(printer_sim::FormatSettings(settings))) {
    EXPECT_TRUE(ApplySetting(again, word, error)) << word << ": " << error;
  }
  EXPECT_EQ(again, settings);

  // Refused here are a value that is no number, an empty one, one too large for 32 bits, an
  // address part above 255, an empty address part, an odd count of hex digits, an unknown name and
  // a name without an equals sign.
  for (const char* bad : {"mode=x", "mode=", "encryption=99999999999", "ip=1.2.300", "ip=1..2",
                          "password=hex:8", "channel=3", "ssid"}) {
    EXPECT_FALSE(ApplySetting(settings, bad, error)) << bad;
    EXPECT_FALSE(error.empty());
  }
}

TEST(LauncherOptions, FaultTextNamesKindArgumentAndKey) {
  std::string error;
  // The text reads as a kind, an optional argument after "=" and an optional key after "@".
  // Whether the fault persists is not in the text: it comes from the second parameter.
  const auto chunked = ParseFault("chunked=2,5@WIFI_CONFIG_MODE", false, error);
  ASSERT_TRUE(chunked) << error;
  EXPECT_EQ(chunked->kind, FaultKind::Chunked);
  EXPECT_THAT(chunked->chunkSizes, ElementsAre(2, 5));
  EXPECT_EQ(chunked->key, "WIFI_CONFIG_MODE");
  EXPECT_FALSE(chunked->persistent);

  const auto raw = ParseFault("raw=2002000A0B", true, error);
  ASSERT_TRUE(raw) << error;
  EXPECT_EQ(raw->kind, FaultKind::RawAnswer);
  EXPECT_THAT(raw->answer, ElementsAre(0x20, 0x02, 0x00, 0x0A, 0x0B));
  EXPECT_EQ(raw->key, "");
  EXPECT_TRUE(raw->persistent);

  // Two hex digits make one byte, so 300000 is 30 00 00; the "unasked=3" below fails for its odd
  // digit.
  const auto unasked = ParseFault("unasked=300000@WIFI_CONFIG_SSID", false, error);
  ASSERT_TRUE(unasked) << error;
  EXPECT_EQ(unasked->kind, FaultKind::UnaskedAfter);
  EXPECT_THAT(unasked->answer, ElementsAre(0x30, 0x00, 0x00));
  EXPECT_EQ(unasked->key, "WIFI_CONFIG_SSID");

  const auto unplug = ParseFault("unplug@power_reset", false, error);
  ASSERT_TRUE(unplug) << error;
  EXPECT_EQ(unplug->kind, FaultKind::UnplugMidExchange);
  EXPECT_EQ(unplug->key, "power_reset");

  // An argument is refused where the kind takes none and required where it needs one. A chunk size
  // of zero, a trailing comma and an "@" with no key after it are errors too.
  for (const char* bad : {"chunked", "chunked=0", "chunked=2,", "no-answer=3", "raw=XYZ", "raw",
                          "unasked", "unasked=3", "bogus", "wrong-echo@"}) {
    EXPECT_FALSE(ParseFault(bad, false, error)) << bad;
    EXPECT_FALSE(error.empty());
  }
}

// What is wrong with a command line, in its own words: only whole option names are taken, a
// value may follow with = or as the next word, and the command starts after "--".
TEST(LauncherOptions, BadCommandLinesAreToldApart) {
  // An option that needs a value takes the next word even if that is "--". In "--ssid -- tool" the
  // separator is used up as the SSID, so "tool" is reported as unexpected. A flag given a value,
  // as in "--detached=yes", counts as an unknown option.
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--prin", "5741", "--", "tool"}, "unknown option '--prin'"},
      {{"--bogus=1", "--", "tool"}, "unknown option '--bogus'"},
      {{"--detached=yes", "--", "tool"}, "unknown option '--detached'"},
      {{"-x", "--", "tool"}, "unexpected '-x': options, then -- COMMAND"},
      {{"tool"}, "unexpected 'tool': options, then -- COMMAND"},
      {{"--ssid", "Net", "tool"}, "unexpected 'tool': options, then -- COMMAND"},
      {{"--ssid"}, "option --ssid needs a value"},
      {{"--ssid", "Net"}, "nothing to run: give the command after '--'"},
      {{"--ssid", "--"}, "nothing to run: give the command after '--'"},
      {{"--ssid", "--", "tool"}, "unexpected 'tool': options, then -- COMMAND"},
      {{"--wire-log=", "--", "tool"}, "--wire-log needs a file name"},
      {{"--printer", "57X0", "--", "tool"},
       "--printer: '57X0' is not a hexadecimal product ID like 5740"},
      {{"--reset-delay=soon", "--", "tool"}, "--reset-delay: 'soon' is not milliseconds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(ParseLauncherOptions(c.args).error, c.error);
  }
  // Help wins over the missing command and over the unknown option after it, so no error is
  // reported.
  const ParsedOptions help = ParseLauncherOptions({"--ssid", "Net", "--help", "--bogus"});
  EXPECT_TRUE(help.options.help);
  EXPECT_EQ(help.error, "");
  // Written with "=", the value "--" does not end the options. The "-h" after the real separator
  // belongs to the command and does not ask for help.
  const ParsedOptions values = ParseLauncherOptions({"--ssid=--", "--mode", "1", "--", "-h"});
  ASSERT_EQ(values.error, "");
  EXPECT_EQ(values.options.printers[0].settings.ssid, "--");
  EXPECT_THAT(values.options.command, ElementsAre("-h"));
}

}  // namespace
