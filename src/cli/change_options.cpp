#include "cli/change_options.h"

#include <cstddef>

#include "cli/atomic_file.h"
#include "cli/failure_report.h"
#include "cli/settings_model.h"

namespace pwc {
namespace {

constexpr std::size_t kMaxProfileBytes = std::size_t{64} * 1024;

std::optional<Problem> LoadProfile(const std::string& fileName, GivenChange& change) {
  // A profile is a few hundred bytes; /dev/zero or a wrong file must not fill the memory.
  std::string json;
  if (const auto error = ReadFileStart(fileName, kMaxProfileBytes + 1, json)) {
    return Problem{kExitUsage, "cannot read " + fileName + ": " + *error};
  }
  if (json.size() > kMaxProfileBytes) {
    return Problem{kExitUsage, fileName + ": larger than " +
                                   std::to_string(kMaxProfileBytes / 1024) + " KiB: not a profile"};
  }
  if (std::string error; !ParseProfile(json, change, error)) {
    return Problem{kExitUsage, fileName + ": " + error};
  }
  return std::nullopt;
}

// --password-stdin: the one line of standard input, and nothing besides it.
std::optional<Problem> PasswordFromInput(CliIo& io, std::optional<std::string>& password) {
  password = io.readPassword ? io.readPassword() : std::nullopt;
  if (!password) return Problem{kExitUsage, "no password on standard input"};
  if (password->find('\n') != std::string::npos) {
    return Problem{kExitUsage,
                   "standard input holds more than one line, and a password is one line: give "
                   "the password alone"};
  }
  if (password->starts_with("\xEF\xBB\xBF")) {
    return Problem{kExitUsage,
                   "standard input starts with a byte order mark (EF BB BF), which is no part "
                   "of a password: save the file without it"};
  }
  return std::nullopt;
}

// The values the options give, as typed.
std::optional<Problem> GivenByOptions(const Arguments& arguments, CliIo& io, GivenChange& given) {
  if (arguments.Has(Option::Mode)) {
    given.mode = ModeFromName(arguments.Value(Option::Mode));
    if (!given.mode) return Problem{kExitUsage, "--mode takes sta or ap"};
  }
  if (arguments.Has(Option::Ssid)) given.ssid = arguments.Value(Option::Ssid);
  if (arguments.Has(Option::Encryption)) {
    given.encryption = EncryptionFromName(arguments.Value(Option::Encryption));
    if (!given.encryption) {
      return Problem{kExitUsage, "unknown encryption \"" + arguments.Value(Option::Encryption) +
                                     "\": AUTO, WEP, WPA_PSK, WPA2_PSK, WPA_WPA2_PSK or "
                                     "WPA2_ENTERPRISE"};
    }
  }
  given.dynamic = arguments.Has(Option::Dynamic);
  if (given.dynamic && (arguments.Has(Option::IpAddress) || arguments.Has(Option::Netmask) ||
                        arguments.Has(Option::Gateway))) {
    return Problem{kExitUsage, "--dynamic goes without --ip, --netmask and --gateway"};
  }
  if (arguments.Has(Option::IpAddress)) SetIpText(given, arguments.Value(Option::IpAddress));
  if (arguments.Has(Option::Netmask)) given.netmask = arguments.Value(Option::Netmask);
  if (arguments.Has(Option::Gateway)) given.gateway = arguments.Value(Option::Gateway);
  if (arguments.Has(Option::PasswordStdin)) return PasswordFromInput(io, given.password);
  return std::nullopt;
}

}  // namespace

std::optional<Problem> ChangeFromOptions(const Arguments& arguments, const std::string& profile,
                                         CliIo& io, SettingsChange& change,
                                         std::vector<std::string>& notes) {
  GivenChange base;
  if (!profile.empty()) {
    if (auto problem = LoadProfile(profile, base)) return problem;
  }
  GivenChange given;
  if (auto problem = GivenByOptions(arguments, io, given)) return problem;
  MergeChange(base, given);
  if (auto error = CheckGiven(base, change, notes)) return Problem{kExitUsage, *error};
  return std::nullopt;
}

}  // namespace pwc
