#include "config/wifi_settings.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "config/config_protocol.h"

namespace {

constexpr std::uint32_t kLastEncryptionIndex = 5;

// Records the step that failed; passes ok through.
bool Step(bool ok, const char* step, const char** failedStep) {
  if (!ok && failedStep != nullptr) *failedStep = step;
  return ok;
}

bool GetText(PrnChannel& channel, const char* key, std::string& text, Failure* why) {
  char buffer[256];
  if (!GetConfigString(channel, key, buffer, why)) return false;
  text = buffer;  // up to the first NUL, which GetConfigString guarantees
  return true;
}

}  // namespace

bool GetConfigAddress(PrnChannel& channel, const char* key, IPv4Address& address, Failure* why) {
  std::uint8_t buffer[256];
  std::int32_t count = 0;
  if (!GetConfigBytes(channel, key, buffer, count, why)) return false;
  if (count < 4) return Fail(why, Failure::Malformed);
  std::copy_n(buffer, 4, address.bytes);
  return true;
}

bool WriteSettings(PrnChannel& channel, const WifiSettings& settings, Restart restart, Failure* why,
                   const char** failedStep) {
  const auto step = [failedStep](bool ok, const char* name) { return Step(ok, name, failedStep); };
  return step(SetConfigInt(channel, kKeyMode, settings.mode, why), kKeyMode) &&
         step(SetConfigString(channel, kKeySsid, settings.ssid.c_str(), why), kKeySsid) &&
         step(SetConfigInt(channel, kKeyEncrypt, settings.encryption, why), kKeyEncrypt) &&
         step(SetConfigString(channel, kKeyPassword, settings.password.c_str(), why),
              kKeyPassword) &&
         step(SetConfigBytes(channel, kKeyIpAddress, settings.ipAddress.bytes, why),
              kKeyIpAddress) &&
         step(SetConfigBytes(channel, kKeyNetmask, settings.netmask.bytes, why), kKeyNetmask) &&
         step(SetConfigBytes(channel, kKeyGateway, settings.gateway.bytes, why), kKeyGateway) &&
         step(CommitConfig(channel, kCommandCommit, why), kCommandCommit) &&
         (restart == Restart::No || step(ResetPrinter(channel, kCommandReset, why), kCommandReset));
}

bool ReadSettings(PrnChannel& channel, WifiSettings& settings, Failure* why,
                  const char** failedStep) {
  const auto step = [failedStep](bool ok, const char* name) { return Step(ok, name, failedStep); };
  std::int32_t mode = 0;
  std::int32_t encryption = 0;
  WifiSettings read;
  if (!(step(GetConfigInt(channel, kKeyMode, mode, why), kKeyMode) &&
        step(GetText(channel, kKeySsid, read.ssid, why), kKeySsid) &&
        step(GetConfigInt(channel, kKeyEncrypt, encryption, why), kKeyEncrypt) &&
        step(GetText(channel, kKeyPassword, read.password, why), kKeyPassword) &&
        step(GetConfigAddress(channel, kKeyIpAddress, read.ipAddress, why), kKeyIpAddress) &&
        step(GetConfigAddress(channel, kKeyNetmask, read.netmask, why), kKeyNetmask) &&
        step(GetConfigAddress(channel, kKeyGateway, read.gateway, why), kKeyGateway))) {
    return false;
  }
  read.mode = mode == 0 ? 0 : 1;
  read.encryption = static_cast<std::int32_t>(
      std::min(static_cast<std::uint32_t>(encryption), kLastEncryptionIndex));
  settings = std::move(read);
  return true;
}
