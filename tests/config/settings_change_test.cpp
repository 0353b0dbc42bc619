/*
 * Checks how a partial change of Wi-Fi settings is judged, once alone and once laid over the
 * values a printer holds. CheckChange gets a null pointer for the first check and the held
 * settings for the second, and the tables carry an expected answer for each. Fields that a change
 * leaves unset come from the printer in the second check, so a rule can pass first and break
 * later. The tests also compare the merged settings and the separate flag for a gateway outside
 * the subnet, which is reported apart from the rule problems.
 */
#include "config/settings_change.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pwc {
namespace {

constexpr IPv4Address Address(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return IPv4Address{{a, b, c, d}};
}

// A printer in station mode whose SSID the rules refuse, with a WPA2 password.
WifiSettings Printer() {
  WifiSettings held;
  // Refused on purpose: over this printer, a change that brings no SSID of its own fails on
  // SsidCharacters.
  held.ssid = "My Net";
  held.encryption = 3;  // WPA2_PSK
  held.password = "secret123";
  held.ipAddress = Address(192, 168, 1, 100);
  held.netmask = Address(255, 255, 255, 0);
  held.gateway = Address(192, 168, 1, 1);
  return held;
}

// The other fields stay unset. Rows that test another rule start from the SSID "Ok", so that the
// printer's refused SSID does not answer first.
SettingsChange SsidChange(std::string ssid) {
  SettingsChange change;
  change.ssid = std::move(ssid);
  return change;
}

// The first broken rule, before a printer is read and over the printer's values: a rule that
// needs what the change does not give is left for the second check.
TEST(CheckChange, NamesTheFirstRuleBrokenBeforeAndAfterTheRead) {
  using enum ChangeRule;
  // Takes the change by value and returns the altered copy, so that a table row can build its
  // change in one expression.
  const auto with = [](SettingsChange change, auto set) {
    set(change);
    return change;
  };
  // A pair of rows shows why the two answers differ. The password "short" passes alone, since no
  // encryption is given to judge it by, but fails over the printer's WPA2. Encryption 1 alone
  // passes too, then fails over the printer's nine-byte "secret123"; with "abcde" in the same
  // change it passes both times.
  const struct {
    const char* name;
    SettingsChange change;
    std::optional<ChangeProblem> before;
    std::optional<ChangeProblem> over;
  } cases[] = {
      {"good SSID", SsidChange("Office-2.4"), std::nullopt, std::nullopt},
      {"printer's SSID", with(SettingsChange{}, [](auto& c) { c.mode = kAccessPointMode; }),
       std::nullopt, ChangeProblem{SsidCharacters}},
      {"empty SSID", SsidChange(""), ChangeProblem{SsidNotEmpty}, ChangeProblem{SsidNotEmpty}},
      {"SSID of 101 bytes", SsidChange(std::string(101, 'a')), ChangeProblem{SsidLength},
       ChangeProblem{SsidLength}},
      {"netmask 255.0.255.0",
       with(SsidChange("Ok"), [](auto& c) { c.netmask = Address(255, 0, 255, 0); }),
       ChangeProblem{ContiguousNetmask}, ChangeProblem{ContiguousNetmask}},
      {"dynamic with the mode AP",
       with(SsidChange("Ok"),
            [](auto& c) {
              // Both halves of the conflict are in the change, so it is found without a printer.
              // The row with dynamic alone passes over this printer, whose mode is station.
              c.dynamic = true;
              c.mode = kAccessPointMode;
            }),
       ChangeProblem{DynamicInStation}, ChangeProblem{DynamicInStation}},
      {"dynamic alone", with(SsidChange("Ok"), [](auto& c) { c.dynamic = true; }), std::nullopt,
       std::nullopt},
      {"short password under the printer's WPA2",
       with(SsidChange("Ok"), [](auto& c) { c.password = "short"; }), std::nullopt,
       ChangeProblem{PasswordFitsEncryption}},
      {"WEP with the printer's password", with(SsidChange("Ok"), [](auto& c) { c.encryption = 1; }),
       std::nullopt, ChangeProblem{PasswordFitsEncryption}},
      {"WEP with a password of 5",
       with(SsidChange("Ok"),
            [](auto& c) {
              c.encryption = 1;
              c.password = "abcde";
            }),
       std::nullopt, std::nullopt},
      {"password of 97 bytes",
       with(SsidChange("Ok"),
            [](auto& c) {
              c.encryption = 5;
              // One byte more than 96 is too long by itself, and the length is reported even
              // though an encryption is given as well.
              c.password = std::string(97, 'p');
            }),
       ChangeProblem{PasswordLength}, ChangeProblem{PasswordLength}},
      {"AUTO empties the password", with(SsidChange("Ok"), [](auto& c) { c.encryption = 0; }),
       std::nullopt, std::nullopt},
      {"AUTO with a password",
       with(SsidChange("Ok"),
            [](auto& c) {
              // Encryption 0 goes with an empty password. A password given beside it is refused,
              // while one the printer merely holds is dropped, as the row before shows.
              c.encryption = 0;
              c.password = "kept";
            }),
       ChangeProblem{PasswordFitsEncryption}, ChangeProblem{PasswordFitsEncryption}},
  };
  for (const auto& [name, change, before, over] : cases) {
    SCOPED_TRACE(name);
    // Null stands for the time before the printer has been read.
    EXPECT_EQ(CheckChange(change, nullptr).problem, before);
    const WifiSettings held = Printer();
    EXPECT_EQ(CheckChange(change, &held).problem, over);
  }
}

// 0.0.0.0 is a dynamic address: access-point mode gets one of its own, whether the change or the
// printer brings the mode or the address, unless the printer's mode is station.
TEST(CheckChange, AccessPointModeNeedsAnAddressOfItsOwn) {
  const ChangeProblem problem{ChangeRule::AddressOfItsOwn};
  SettingsChange accessPoint = SsidChange("Ok");
  accessPoint.mode = kAccessPointMode;
  SettingsChange noAddress = SsidChange("Ok");
  noAddress.ipAddress = kDynamicAddress;
  SettingsChange both = accessPoint;
  both.ipAddress = kDynamicAddress;
  // Mode and address both come from the change, so the rule can be judged before the read; the
  // next two changes bring only one of them each.
  EXPECT_EQ(CheckChange(both, nullptr).problem, problem);
  EXPECT_EQ(CheckChange(accessPoint, nullptr).problem, std::nullopt);  // the address comes later
  EXPECT_EQ(CheckChange(noAddress, nullptr).problem, std::nullopt);

  WifiSettings held = Printer();
  held.ssid = "Ok";
  held.ipAddress = kDynamicAddress;
  // Here the change brings the mode and the printer brings 0.0.0.0.
  EXPECT_EQ(CheckChange(accessPoint, &held).problem, problem);
  EXPECT_EQ(CheckChange(noAddress, &held).problem, std::nullopt);  // station: dynamic
  // A held mode of 7 is answered like access-point mode, so the exemption belongs to station mode
  // alone and not to every mode that is not access point.
  for (const std::int32_t mode : {kAccessPointMode, 7}) {
    held.mode = mode;
    EXPECT_EQ(CheckChange(SsidChange("Other"), &held).problem, problem) << mode;
    SettingsChange addressed = SsidChange("Other");
    addressed.ipAddress = Address(10, 0, 0, 1);
    EXPECT_EQ(CheckChange(addressed, &held).problem, std::nullopt) << mode;
  }
}

TEST(CheckChange, PutsTheChangeOverThePrintersValues) {
  SettingsChange change = SsidChange("Ok");
  change.encryption = 0;
  change.dynamic = true;
  change.gateway = Address(10, 0, 0, 1);
  const WifiSettings held = Printer();
  const CheckedChange checked = CheckChange(change, &held);
  ASSERT_EQ(checked.problem, std::nullopt);
  // Starting from the held values makes the comparison cover the untouched fields too: mode and
  // netmask must come through unchanged. The password and the address change without being given,
  // as results of encryption 0 and of dynamic.
  WifiSettings expected = held;
  expected.ssid = "Ok";
  expected.encryption = 0;
  expected.password = "";
  expected.ipAddress = kDynamicAddress;
  expected.gateway = Address(10, 0, 0, 1);
  EXPECT_EQ(checked.settings, expected);
  // A dynamic address has no subnet to be outside of.
  EXPECT_FALSE(checked.gatewayOutsideSubnet);
}

// Before the read the gateway is judged when all three addresses are given; after it, against
// the printer's own addresses too.
TEST(CheckChange, SaysWhenTheGatewayIsOutsideTheSubnet) {
  const WifiSettings held = Printer();
  const struct {
    const char* name;
    std::optional<IPv4Address> ip;
    std::optional<IPv4Address> netmask;
    std::optional<IPv4Address> gateway;
    bool before;
    bool over;
  } cases[] = {
      {"all three, outside", Address(192, 168, 1, 50), Address(255, 255, 255, 0),
       Address(10, 0, 0, 1), true, true},
      {"all three, inside", Address(10, 0, 0, 5), Address(255, 0, 0, 0), Address(10, 9, 9, 9),
       false, false},
      {"gateway only, outside", std::nullopt, std::nullopt, Address(10, 0, 0, 1), false, true},
      {"ip only, outside the printer's gateway", Address(172, 16, 0, 1), std::nullopt, std::nullopt,
       false, true},
      {"gateway 0.0.0.0", std::nullopt, std::nullopt, Address(0, 0, 0, 0), false, false},
  };
  for (const auto& [name, ip, netmask, gateway, before, over] : cases) {
    SCOPED_TRACE(name);
    SettingsChange change;
    change.ipAddress = ip;
    change.netmask = netmask;
    change.gateway = gateway;
    EXPECT_EQ(CheckChange(change, nullptr).gatewayOutsideSubnet, before);
    // Needed for the second check only, where the printer's refused SSID would otherwise break a
    // rule.
    change.ssid = "Ok";
    EXPECT_EQ(CheckChange(change, &held).gatewayOutsideSubnet, over);
  }
}

}  // namespace
}  // namespace pwc
