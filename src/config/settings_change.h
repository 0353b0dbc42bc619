#pragma once

// A change to some of a printer's seven values, as a command asks for it, and the rules the
// values it leads to must keep before anything is sent.

#include <cstdint>
#include <optional>
#include <string>

#include "config/address_text.h"
#include "config/wifi_settings.h"

namespace pwc {

// The values given, already in the printer's form; those left out keep the printer's value.
struct SettingsChange {
  std::optional<std::int32_t> mode;
  std::optional<std::string> ssid;  // 8-bit text
  std::optional<std::int32_t> encryption;
  std::optional<std::string> password;  // 8-bit text
  bool dynamic = false;                 // the address 0.0.0.0, station mode only
  std::optional<IPv4Address> ipAddress;
  std::optional<IPv4Address> netmask;
  std::optional<IPv4Address> gateway;
};

enum class ChangeRule {
  ContiguousNetmask,       // IsContiguousNetmask
  DynamicInStation,        // a dynamic address only in station mode
  AddressOfItsOwn,         // access-point mode with an address other than 0.0.0.0
  SsidNotEmpty,            // an SSID of at least one byte
  SsidCharacters,          // ValidSsidLength: A-Z a-z 0-9 - _ . only
  SsidLength,              // at most kMaxSsidBytes
  PasswordLength,          // at most kMaxPasswordBytes
  PasswordFitsEncryption,  // PasswordFits
};

// The first rule broken; the rule names the field whose value breaks it.
struct ChangeProblem {
  ChangeRule rule;
  bool operator==(const ChangeProblem&) const = default;
};

struct CheckedChange {
  // held with the change over it; without held, the defaults of WifiSettings under the change.
  WifiSettings settings;
  std::optional<ChangeProblem> problem;  // nothing: the settings may be written
  // A static address whose gateway (not 0.0.0.0) lies outside the subnet: written all the same.
  bool gatewayOutsideSubnet = false;
};

// Puts change over held, the printer's values, and checks the result. Without held (before any
// printer is read) only what the change itself shows is checked: a given netmask, a dynamic
// address against a given mode, a given SSID and password, the password against an encryption
// given with it, the gateway when all three addresses are given. With held every rule also
// holds the printer's values: its SSID, its password under a new encryption or its encryption
// for a new password, its mode for a dynamic address, its addresses beside the given ones.
// Choosing AUTO without a password empties it, as picking AUTO in the window does.
CheckedChange CheckChange(const SettingsChange& change, const WifiSettings* held);

}  // namespace pwc
