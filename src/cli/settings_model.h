#pragma once

// The command line's model of the settings: the seven values in words, for people and for
// JSON, the profiles, and the changes a command line or a profile asks for. Text is UTF-8.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "config/settings_change.h"
#include "config/wifi_settings.h"

namespace pwc {

// "AUTO" … "WPA2_ENTERPRISE" for 0 … 5; for any other index the number and what the window
// shows for it: "9 (the window shows WPA2_ENTERPRISE)".
std::string EncryptionText(std::int32_t encryption);
// "STA" or "AP"; for any other value, as EncryptionText: "7 (the window shows AP)".
std::string ModeText(std::int32_t mode);

// The address, or "dynamic" where IsDynamic.
std::string AddressText(const WifiSettings& settings);

enum class PasswordShown { Masked, Clear };

// One "name: value" line per value, the password masked unless shown.
std::string SettingsText(const WifiSettings& settings, PasswordShown shown);
// The profile fields; "password" only when shown, else "passwordSet".
nlohmann::json SettingsJson(const WifiSettings& settings, PasswordShown shown);
// JSON as printer-wifi prints it: indented by four, one line end after it.
std::string JsonText(const nlohmann::json& json);

// The values a command line or profile gives, as typed; what it leaves out keeps the printer's
// value.
struct GivenChange {
  std::optional<std::int32_t> mode;
  std::optional<std::string> ssid;
  std::optional<std::int32_t> encryption;
  std::optional<std::string> password;
  bool dynamic = false;  // the address 0.0.0.0, station mode only
  std::optional<std::string> ipAddress;
  std::optional<std::string> netmask;
  std::optional<std::string> gateway;
};

// The ip field as a profile or --ip gives it: an address, or "dynamic" (in any case) for one from
// the network.
void SetIpText(GivenChange& change, const std::string& text);

// Reads a profile (the object that export writes, or that read --json prints). False, with the
// reason in error, for anything else; the reason never holds the password.
bool ParseProfile(const std::string& text, GivenChange& change, std::string& error);
// Fields given in over replace those of base.
void MergeChange(GivenChange& base, const GivenChange& over);

// The profile that export writes; the password only when included.
std::string ProfileJson(const WifiSettings& settings, PasswordShown included);

// Turns what given gives into the printer's values and checks them before any printer is read:
// an SSID and a password that Latin-1 carries exactly (see ExactLatin1), each address four
// decimal numbers 0-255 with dots (ip also "dynamic"), then the rules of CheckChange on what the
// change shows by itself. The reason, naming the field and its rule, when nothing may be
// written. notes receives what is taken otherwise than typed (192.168.001.010 as 192.168.1.10)
// and a gateway outside the subnet.
std::optional<std::string> CheckGiven(const GivenChange& given, SettingsChange& change,
                                      std::vector<std::string>& notes);

// Puts change over a printer's settings and checks the result against the printer's own values
// too (see CheckChange). The reason when the result may not be written; settings are left as
// they were then. notes, when given, receives a gateway outside the subnet that only the
// printer's values show.
std::optional<std::string> ApplyChange(const SettingsChange& change, WifiSettings& settings,
                                       std::vector<std::string>* notes = nullptr);

// One value that a write changes, both sides in words as read --json shows them (texts bare);
// the password only by name.
struct FieldChange {
  std::string field;  // as in a profile: "mode", "ssid", … "gateway"
  std::string from;
  std::string to;
  bool password = false;  // from and to left empty
  bool text = false;      // a text the printer holds as typed, not a name or an address
};
// The values stored differently in before and after, in the order read shows them.
std::vector<FieldChange> Changes(const WifiSettings& before, const WifiSettings& after);

// The names of the values that differ, with both values in words; the password by name only
// unless shown.
std::vector<std::string> Differences(const WifiSettings& expected, const WifiSettings& found,
                                     PasswordShown shown);

}  // namespace pwc
