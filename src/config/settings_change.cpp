/*
 * Lays a requested change over the printer's values, or over the defaults when there are none, and
 * checks the outcome. CheckChange merges first, then holds the merged settings to the address
 * rules and the text rules, stopping at the first one broken. The change goes along to both
 * groups, because what was asked for helps decide which rules apply. The merged settings are
 * returned even when a rule is broken.
 */
#include "config/settings_change.h"

#include "config/value_rules.h"

namespace pwc {
namespace {

WifiSettings Changed(const SettingsChange& change, WifiSettings settings) {
  if (change.mode) settings.mode = *change.mode;
  if (change.ssid) settings.ssid = *change.ssid;
  if (change.encryption) settings.encryption = *change.encryption;
  // A password given along with AUTO is kept, so that PasswordFits refuses the pair instead of the
  // text vanishing unnoticed.
  if (change.password) {
    settings.password = *change.password;
  } else if (change.encryption && EncryptionClearsPassword(*change.encryption)) {
    settings.password.clear();
  }
  if (change.dynamic) settings.ipAddress = kDynamicAddress;
  if (change.ipAddress) settings.ipAddress = *change.ipAddress;
  if (change.netmask) settings.netmask = *change.netmask;
  if (change.gateway) settings.gateway = *change.gateway;
  return settings;
}

std::optional<ChangeProblem> AddressProblem(const SettingsChange& change,
                                            const WifiSettings& result, bool printerKnown) {
  if (change.netmask && !IsContiguousNetmask(result.netmask)) {
    return ChangeProblem{ChangeRule::ContiguousNetmask};
  }
  // Comes before the next rule because dynamic on a known printer in access-point mode breaks
  // both, and this one names the cause.
  if (change.dynamic && (printerKnown || change.mode) && result.mode != kStationMode) {
    return ChangeProblem{ChangeRule::DynamicInStation};
  }
  // 0.0.0.0 stands for a dynamic address; an access point needs one of its own, also when it is
  // the printer's and the change asks for another value only.
  if ((printerKnown || (change.mode && change.ipAddress)) && result.mode != kStationMode &&
      result.ipAddress == kDynamicAddress) {
    return ChangeProblem{ChangeRule::AddressOfItsOwn};
  }
  return std::nullopt;
}

std::optional<ChangeProblem> TextProblem(const SettingsChange& change, const WifiSettings& result,
                                         bool printerKnown) {
  if (printerKnown || change.ssid) {
    // Zero stands for an empty SSID as well as for a refused character, so empty() tells which
    // rule to report.
    if (ValidSsidLength(result.ssid.c_str()) == 0) {
      return ChangeProblem{result.ssid.empty() ? ChangeRule::SsidNotEmpty
                                               : ChangeRule::SsidCharacters};
    }
    if (result.ssid.size() > kMaxSsidBytes) {
      return ChangeProblem{ChangeRule::SsidLength};
    }
  }
  if ((printerKnown || change.password) && result.password.size() > kMaxPasswordBytes) {
    return ChangeProblem{ChangeRule::PasswordLength};
  }
  // With a printer known, one half is enough, as the other comes from held. Without one, a
  // password alone would be judged against the default encryption, so both must be given.
  const bool pairGiven =
      printerKnown ? change.password || change.encryption : change.password && change.encryption;
  if (pairGiven && !PasswordFits(result.encryption, result.password)) {
    return ChangeProblem{ChangeRule::PasswordFitsEncryption};
  }
  return std::nullopt;
}

// The addresses' rules come before the texts'.
std::optional<ChangeProblem> FirstProblem(const SettingsChange& change, const WifiSettings& result,
                                          bool printerKnown) {
  if (auto problem = AddressProblem(change, result, printerKnown)) return problem;
  return TextProblem(change, result, printerKnown);
}

}  // namespace

CheckedChange CheckChange(const SettingsChange& change, const WifiSettings* held) {
  CheckedChange checked;
  checked.settings = Changed(change, held != nullptr ? *held : WifiSettings{});
  const WifiSettings& result = checked.settings;
  checked.problem = FirstProblem(change, result, held != nullptr);
  const bool someAddress = change.ipAddress || change.netmask || change.gateway;
  const bool allAddresses = change.ipAddress && change.netmask && change.gateway;
  const bool addressesKnown = held != nullptr ? someAddress && !IsDynamic(result) : allAddresses;
  checked.gatewayOutsideSubnet = addressesKnown && result.gateway != IPv4Address{} &&
                                 !InSubnet(result.ipAddress, result.netmask, result.gateway);
  return checked;
}

}  // namespace pwc
