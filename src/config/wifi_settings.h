#pragma once

#include <cstdint>
#include <string>

#include "config/address_text.h"
#include "link/link_failure.h"

class PrnChannel;

// The seven Wi-Fi values of a printer, as a save sends them.
struct WifiSettings {
  std::int32_t mode = 0;        // 0 station, 1 access point
  std::string ssid;             // 8-bit text
  std::int32_t encryption = 5;  // 0 "AUTO" … 5 "WPA2_ENTERPRISE"
  std::string password;         // 8-bit text
  IPv4Address ipAddress;        // 0.0.0.0: assigned by the network
  IPv4Address netmask;
  IPv4Address gateway;
  bool operator==(const WifiSettings&) const = default;
};

// One address: the first four bytes of the answer, which must bring at least four.
bool GetConfigAddress(PrnChannel& channel, const char* key, IPv4Address& address,
                      Failure* why = nullptr);

enum class Restart { Yes, No };

// The seven values in the window's order, then "reg_value_save" and, with Restart::Yes,
// "power_reset". Stops at the first failure: why receives the reason and failedStep the key or
// command that failed; values sent before it stay written but are not stored.
bool WriteSettings(PrnChannel& channel, const WifiSettings& settings, Restart restart,
                   Failure* why = nullptr, const char** failedStep = nullptr);

// The seven values as the window reads them: a mode other than 0 is access point, an
// encryption above 5 (taken unsigned) is 5, an address answer must bring four bytes. Texts end
// at their first NUL. Stops at the first failure, as WriteSettings does.
bool ReadSettings(PrnChannel& channel, WifiSettings& settings, Failure* why = nullptr,
                  const char** failedStep = nullptr);
