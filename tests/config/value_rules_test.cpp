/*
 * Pins down the rules for single values: how an address is parsed, which netmasks are contiguous,
 * when a gateway shares a subnet, and which passwords fit an encryption. The functions are called
 * directly with plain values, so no printer or settings object is involved. Most tests run a table
 * that puts accepted values beside near misses, and SCOPED_TRACE names the row that failed.
 */
#include "config/value_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "config/wifi_settings.h"

namespace pwc {
namespace {

// Leading zeros do not make a number octal: 010 is 10, not 8, and any number of them may precede
// the digits. The row of twenty nines is too big even for 64 bits, so an overflow must be refused
// and not wrap round to a small number.
TEST(StrictAddress, TakesFourDecimalNumbersUpTo255AndNothingElse) {
  const struct {
    const char* text;
    std::optional<IPv4Address> expected;
  } cases[] = {
      {"192.168.1.10", IPv4Address{{192, 168, 1, 10}}},
      {"0.0.0.0", IPv4Address{}},
      {"255.255.255.255", IPv4Address{{255, 255, 255, 255}}},
      {"192.168.001.010", IPv4Address{{192, 168, 1, 10}}},
      {"000000000010.0.0.1", IPv4Address{{10, 0, 0, 1}}},
      {"hello", std::nullopt},
      {"", std::nullopt},
      {"300.1.1.1", std::nullopt},
      {"192.168.1.256", std::nullopt},
      {"99999999999999999999.1.1.1", std::nullopt},
      {"-1.0.0.1", std::nullopt},
      {"+1.0.0.1", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1.2.3.", std::nullopt},
      {"1.2.3.4.", std::nullopt},
      {"1.2.3.4.5", std::nullopt},
      {"1..2.3", std::nullopt},
      {" 1.2.3.4", std::nullopt},
      {"1.2.3.4 ", std::nullopt},
      {"1.2.3.4xyz", std::nullopt},
      {"0x1.2.3.4", std::nullopt},
      {"1,2,3,4", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ParseStrictIPv4(text), expected);
  }
  // A NUL inside the text is not the end of it.
  EXPECT_EQ(ParseStrictIPv4(std::string("1.2.3.4\0", 8)), std::nullopt);
}

// Contiguous means that all one bits come before all zero bits, so the masks of only ones and only
// zeros both count. 254 is 11111110 and passes, while 253 is 11111101 and has a gap.
TEST(StrictAddress, NetmaskMustBeContiguous) {
  const struct {
    IPv4Address netmask;
    bool contiguous;
  } cases[] = {
      {{{255, 255, 255, 0}}, true},  {{{255, 255, 255, 255}}, true}, {{{0, 0, 0, 0}}, true},
      {{{255, 255, 254, 0}}, true},  {{{128, 0, 0, 0}}, true},       {{{255, 0, 255, 0}}, false},
      {{{255, 255, 255, 1}}, false}, {{{0, 255, 255, 255}}, false},  {{{255, 255, 253, 0}}, false},
      {{{127, 255, 255, 0}}, false},
  };
  for (const auto& [netmask, contiguous] : cases) {
    SCOPED_TRACE(FormatIPv4(netmask));
    EXPECT_EQ(IsContiguousNetmask(netmask), contiguous);
  }
}

TEST(StrictAddress, GatewayInTheSubnet) {
  const IPv4Address address{{192, 168, 1, 50}};
  EXPECT_TRUE(InSubnet(address, {{255, 255, 255, 0}}, {{192, 168, 1, 1}}));
  EXPECT_FALSE(InSubnet(address, {{255, 255, 255, 0}}, {{192, 168, 2, 1}}));
  EXPECT_TRUE(InSubnet(address, {{255, 255, 0, 0}}, {{192, 168, 2, 1}}));
  EXPECT_FALSE(InSubnet(address, {{255, 255, 255, 252}}, {{192, 168, 1, 60}}));
  EXPECT_TRUE(InSubnet(address, {{0, 0, 0, 0}}, {{10, 0, 0, 1}}));
}

// The boundaries of each encryption's rule, on both sides.
TEST(PasswordRule, FitsTheEncryption) {
  constexpr std::int32_t kAuto = 0, kWep = 1, kWpa = 2, kWpa2 = 3, kMixed = 4, kEnterprise = 5;
  const std::string hex64(64, 'a');
  // At 64 characters WPA2 takes hex digits only, so 64 times p fails where 63 pass. The rows with
  // a tab and with the byte E9 have a permitted length and fail for that one character. WEP takes
  // any of its characters at 5 or 13, but at 10 or 26 a single g or z is enough to fail.
  const struct {
    std::int32_t encryption;
    std::string password;
    bool fits;
  } cases[] = {
      {kAuto, "", true},
      {kAuto, "x", false},
      {kWpa2, "", false},
      {kWpa2, "12345", false},
      {kWpa2, "1234567", false},
      {kWpa2, "12345678", true},
      {kWpa2, "pass phrase with spaces ~!", true},
      {kWpa2, std::string(63, 'p'), true},
      {kWpa2, std::string(64, 'p'), false},
      {kWpa2, hex64, true},
      {kWpa2, "0123456789ABCDEFabcdef0123456789ABCDEFabcdef0123456789ABCDEF0123", true},
      {kWpa2, std::string(63, 'a') + "g", false},
      {kWpa2, std::string(65, 'a'), false},
      {kWpa2, "tab\there1", false},
      {kWpa2, "caf\xE9-latin1", false},
      {kWpa, "12345678", true},
      {kWpa, "1234567", false},
      {kMixed, std::string(63, 'x'), true},
      {kMixed, "short", false},
      {kWep, "abcde", true},
      {kWep, "abcdefghijklm", true},
      {kWep, "abcd", false},
      {kWep, "abcdef", false},
      {kWep, "0123456789", true},
      {kWep, "012345678g", false},
      {kWep, "0123456789abcdef0123456789", true},
      {kWep, "0123456789abcdef012345678z", false},
      {kWep, "", false},
      {kEnterprise, "", false},
      {kEnterprise, "x", true},
      {kEnterprise, std::string(96, 'x'), true},
  };
  for (const auto& [encryption, password, fits] : cases) {
    // The name is dereferenced without a check, so a row may only use an encryption that
    // EncryptionName knows.
    SCOPED_TRACE(std::string(*EncryptionName(encryption)) + " \"" + password + "\"");
    EXPECT_EQ(PasswordFits(encryption, password), fits);
  }
  // The wording is compared exactly, so a change to a limit above needs its text changed too.
  EXPECT_EQ(PasswordRule(kWpa2), "8-63 printable ASCII characters or exactly 64 hex digits");
  EXPECT_EQ(PasswordRule(kWep), "5 or 13 characters or 10 or 26 hex digits");
  EXPECT_EQ(PasswordRule(kAuto), "no password");
}

}  // namespace
}  // namespace pwc
