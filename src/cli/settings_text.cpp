/*
 * Converts between what a printer holds and the words people read or type. Outward, SettingsText
 * and SettingsJson share the same text helpers. Inward, ParseProfile fills a GivenChange with
 * text, MergeChange lays another one over it, CheckGiven converts it to a SettingsChange, and
 * ApplyChange works that into a printer's settings. Both of these last steps leave the rules to
 * CheckChange and word a broken one with ProblemText. The caller's change, settings and notes are
 * touched only when a step succeeds.
 */
#include "cli/settings_text.h"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>
#include <utility>

#include "cli/output.h"
#include "config/address_text.h"
#include "config/value_rules.h"
#include "platform/latin1_text.h"

namespace pwc {
namespace {

using nlohmann::json;

constexpr char kMaskedPassword[] = "********";
constexpr char kDynamic[] = "dynamic";
constexpr char kDynamicForStationOnly[] = "a dynamic address is for station mode only";

std::string Text(const IPv4Address& address) {
  return FormatIPv4(address);
}

// Strings in the settings are Latin-1 bytes, while messages and JSON are UTF-8, so they pass
// through here on the way out: the byte 0xE9 becomes the two bytes 0xC3 0xA9.
std::string Text(const std::string& bytes) {
  return Latin1ToUtf8(bytes);
}

std::string Quoted(const std::string& bytes) {
  return '"' + Text(bytes) + '"';
}

// The bytes of a text bound for the printer; the reason, naming the field, when Latin-1 cannot
// carry it exactly: it would be saved as '?' or cut at the NUL.
std::optional<std::string> ExactBytes(const std::optional<std::string>& text, const char* field,
                                      std::optional<std::string>& bytes) {
  // Nothing returned means no error, both for a text that was not given and for one that
  // converted; bytes tells the two apart.
  if (!text) return std::nullopt;
  bytes = ExactLatin1(*text);
  if (bytes) return std::nullopt;
  return std::string("the ") + field +
         " holds a character the printer cannot store exactly (it takes Latin-1 text without "
         "NUL)";
}

// An address field as the command line takes it; the reason, naming the field and the rule, for
// any other text. A field written other than as the address reads earns a note.
std::optional<std::string> StrictAddress(const char* name, const std::optional<std::string>& text,
                                         std::optional<IPv4Address>& address,
                                         std::vector<std::string>& notes) {
  if (!text) return std::nullopt;
  address = ParseStrictIPv4(*text);
  if (!address) {
    // The name is compared as a string_view because comparing two char pointers would compare
    // addresses, not letters.
    return std::string(name) + " \"" + *text + "\" is not an address: it takes " + kAddressRule +
           (std::string_view(name) == "ip" ? ", or dynamic" : "");
  }
  // A different spelling of a valid address is no error: the address is used and the note tells
  // the user how it was understood.
  if (const std::string normal = Text(*address); normal != *text) {
    notes.push_back(std::string(name) + " \"" + *text + "\" is taken as " + normal);
  }
  return std::nullopt;
}

// "the password ..." when the password and the encryption do not go together; the givens say
// which of the two the command gave (at least one), the other being the printer's.
std::string PasswordProblem(std::int32_t encryption, bool encryptionGiven, bool passwordGiven) {
  const std::string name = EncryptionText(encryption);
  const std::string rule(PasswordRule(encryption));
  // The wording follows what the user can change: a new encryption that clashes with the stored
  // password asks for a password, while a new password is measured against the stored encryption.
  // None of the three sentences quotes the password itself.
  if (!passwordGiven) {
    return "the printer's password does not fit encryption " + name + ", which takes " + rule +
           ": give a password with it";
  }
  if (!encryptionGiven) {
    return "the password does not fit the printer's encryption " + name + ", which takes " + rule;
  }
  return "the password does not fit encryption " + name + ", which takes " + rule;
}

// The rule that checked broke, in words; result is what the change led to.
std::string ProblemText(const ChangeProblem& problem, const SettingsChange& change,
                        const WifiSettings& result) {
  // Blames the command's SSID when the change holds one, else the printer's, and then asks for
  // another.
  const auto ssid = [&](const std::string& reason) {
    return change.ssid ? "the SSID " + reason
                       : "the printer's SSID " + reason + "; give another one";
  };
  // A new ChangeRule needs a case here: without one the text would be empty, and the change would
  // be refused with no reason shown.
  switch (problem.rule) {
    case ChangeRule::ContiguousNetmask:
      // The netmask comes from result, not from change, because it may be the printer's own when
      // the change gives none.
      return "netmask " + Text(result.netmask) + " is not contiguous: it takes " + kNetmaskRule;
    case ChangeRule::DynamicInStation:
      return kDynamicForStationOnly;
    case ChangeRule::AddressOfItsOwn:
      return change.ipAddress
                 ? std::string(
                       "ip 0.0.0.0 is a dynamic address, which is for station mode only: "
                       "access-point mode needs an address of its own")
                 : std::string(
                       "access-point mode needs an address of its own, and the "
                       "printer's is 0.0.0.0: give one with --ip");
    case ChangeRule::SsidNotEmpty:
      return ssid("is empty");
    case ChangeRule::SsidCharacters:
      return ssid(Quoted(result.ssid) + " may hold only A-Z a-z 0-9 - _ .");
    case ChangeRule::SsidLength:
      return ssid("is longer than " + std::to_string(kMaxSsidBytes) + " bytes");
    case ChangeRule::PasswordLength:
      return "the password is longer than " + std::to_string(kMaxPasswordBytes) + " bytes";
    case ChangeRule::PasswordFitsEncryption:
      return PasswordProblem(result.encryption, change.encryption.has_value(),
                             change.password.has_value());
  }
  return {};
}

std::string GatewayNote(const WifiSettings& settings) {
  return "gateway " + Text(settings.gateway) + " is outside the subnet of " +
         Text(settings.ipAddress) + " with netmask " + Text(settings.netmask);
}

std::string PasswordText(const std::string& password, PasswordShown shown) {
  if (shown == PasswordShown::Clear) return Text(password);
  // The mask has a fixed length, so it does not give away how long the password is; an empty
  // password is still told apart.
  return password.empty() ? "(empty)" : kMaskedPassword;
}

// The words after "not JSON: ", without the library's own prefix, and without the text it last
// read, which may be part of the password.
std::string ParseErrorText(const json::parse_error& error) {
  std::string_view what = error.what();
  if (const auto colon = what.find(": ");
      what.starts_with("[json.exception") && colon != std::string_view::npos) {
    what.remove_prefix(colon + 2);
  }
  // Without that marker find gives npos, and substr then keeps the whole text.
  what = what.substr(0, what.find("; last read:"));
  // Copied into a string, because the view points into the exception's own message.
  return std::string(what) + " at offset " + std::to_string(error.byte);
}

}  // namespace

namespace {

// A value outside the known ones, as the printer holds it and as the window takes it.
std::string UnknownValueText(std::int32_t value, std::string_view shown) {
  return std::to_string(value) + " (the window shows " + std::string(shown) + ")";
}

}  // namespace

std::string EncryptionText(std::int32_t encryption) {
  if (const auto name = EncryptionName(encryption)) return std::string(*name);
  // The inner lookup is dereferenced unchecked, so EncryptionFromPrinter must give a value that
  // EncryptionName knows.
  return UnknownValueText(encryption, *EncryptionName(EncryptionFromPrinter(encryption)));
}

std::string ModeText(std::int32_t mode) {
  if (mode == kStationMode || mode == kAccessPointMode) return std::string(ModeName(mode));
  return UnknownValueText(mode, ModeName(ModeFromPrinter(mode)));
}

std::string AddressText(const WifiSettings& settings) {
  return IsDynamic(settings) ? kDynamic : Text(settings.ipAddress);
}

std::string SettingsText(const WifiSettings& settings, PasswordShown shown) {
  // The SSID and the password are free text and could hold control characters, so they go through
  // Printable; the other fields are built from numbers and fixed names.
  return "mode:       " + ModeText(settings.mode) +
         "\nssid:       " + Printable(Text(settings.ssid)) +
         "\nencryption: " + EncryptionText(settings.encryption) +
         "\npassword:   " + Printable(PasswordText(settings.password, shown)) +
         "\nip:         " + AddressText(settings) + "\nnetmask:    " + Text(settings.netmask) +
         "\ngateway:    " + Text(settings.gateway) + "\n";
}

json SettingsJson(const WifiSettings& settings, PasswordShown shown) {
  json object{{"mode", ModeText(settings.mode)},
              {"ssid", Text(settings.ssid)},
              {"encryption", EncryptionText(settings.encryption)},
              {"ip", AddressText(settings)},
              {"netmask", Text(settings.netmask)},
              {"gateway", Text(settings.gateway)}};
  // The object holds either the password or passwordSet, so a reader of masked output can still
  // tell whether a password is stored.
  if (shown == PasswordShown::Clear) {
    object["password"] = Text(settings.password);
  } else {
    object["passwordSet"] = !settings.password.empty();
  }
  return object;
}

std::string JsonText(const json& json) {
  // Messages may quote what was typed, which need not be UTF-8.
  const std::string dumped = json.dump(4, ' ', false, json::error_handler_t::replace);
  // An empty array or object spans two lines, its end under the start of the line it opens on,
  // as in the profiles and results printed so far.
  std::string text;
  text.reserve(dumped.size() + 1);
  std::size_t lineStart = 0;
  // Brackets inside a string are data: an SSID of "[]" must not be split over two lines.
  bool inString = false;
  for (std::size_t i = 0; i < dumped.size(); ++i) {
    const char character = dumped[i];
    text.push_back(character);
    if (inString) {
      if (character == '\\') {
        // The character after a backslash is copied unexamined, so that an escaped quote does not
        // end the string. There is one to copy, since dump closes its strings.
        text.push_back(dumped[++i]);
      } else if (character == '"') {
        inString = false;
      }
    } else if (character == '"') {
      inString = true;
    } else if (character == '\n') {
      lineStart = i + 1;
    } else if ((character == '[' || character == '{') && i + 1 < dumped.size() &&
               dumped[i + 1] == (character == '[' ? ']' : '}')) {
      // For a line that starts with four spaces and ends in [], indent is 4: the text gets the
      // opening bracket, a line break and four spaces, and the next turn of the loop adds the
      // closing bracket.
      const std::size_t indent = dumped.find_first_not_of(' ', lineStart) - lineStart;
      text += '\n' + std::string(indent, ' ');
    }
  }
  return text + '\n';
}

std::string ProfileJson(const WifiSettings& settings, PasswordShown included) {
  json object = SettingsJson(settings, included);
  // A profile holds just the values that can be set. Erasing a key that is absent does nothing, so
  // this also works when the password is included.
  object.erase("passwordSet");
  return JsonText(object);
}

void SetIpText(GivenChange& change, const std::string& text) {
  // The word sets the flag and leaves ipAddress alone; other text is stored as typed, and
  // CheckGiven later decides whether it is an address.
  change.dynamic = SameLetters(text, kDynamic);
  if (!change.dynamic) change.ipAddress = text;
}

bool ParseProfile(const std::string& text, GivenChange& change, std::string& error) {
  // The parser keeps the last of two equal keys: a field given twice is refused instead.
  std::vector<std::set<std::string>> keysByObject;
  std::optional<std::string> repeated;
  // keysByObject is a stack with one set of keys for each object still open, so the same name in
  // an outer and a nested object is no repeat, while twice in one object is.
  const json::parser_callback_t noRepeatedKeys = [&](int /*depth*/, json::parse_event_t event,
                                                     json& parsed) {
    if (event == json::parse_event_t::object_start) {
      keysByObject.emplace_back();
    } else if (event == json::parse_event_t::object_end) {
      keysByObject.pop_back();
    } else if (event == json::parse_event_t::key && !repeated &&
               !keysByObject.back().insert(parsed.get<std::string>()).second) {
      repeated = parsed.get<std::string>();
    }
    // True keeps what was parsed. The repeat is reported after the parse, so a syntax error
    // anywhere in the text takes precedence.
    return true;
  };
  json document;
  try {
    document = json::parse(text, noRepeatedKeys);
  } catch (const json::parse_error& parseError) {
    error = "not JSON: " + ParseErrorText(parseError);
    return false;
  }
  if (repeated) {
    error = "the field \"" + *repeated + "\" is given twice";
    return false;
  }
  if (!document.is_object()) {
    error = "a profile is one JSON object";
    return false;
  }
  constexpr std::array<std::string_view, 7> kProfileFields{
      "mode", "ssid", "encryption", "password", "ip", "netmask", "gateway"};
  // Collected apart from change, so that a profile refused halfway leaves the caller's change
  // untouched. On success it replaces that change whole; combining two is left to MergeChange.
  GivenChange read;
  for (const auto& [name, value] : document.items()) {
    // What read --json adds beside the values.
    if (name == "device" || name == "passwordSet") continue;
    // An unknown name is refused, not skipped, so that a misspelled field does not go unnoticed
    // while the rest is applied.
    if (std::find(kProfileFields.begin(), kProfileFields.end(), name) == kProfileFields.end()) {
      error = "unknown field \"" + name + "\"";
      return false;
    }
    // Numbers, null and nested values are refused too. The check must follow the skip above,
    // because passwordSet is a boolean.
    if (!value.is_string()) {
      error = "\"" + name + "\" must be a text";
      return false;
    }
    const std::string& field = value.get_ref<const std::string&>();
    if (name == "mode") {
      read.mode = ModeFromName(field);
      if (!read.mode) error = "\"mode\" must be \"STA\" or \"AP\"";
    } else if (name == "ssid") {
      read.ssid = field;
    } else if (name == "encryption") {
      read.encryption = EncryptionFromName(field);
      if (!read.encryption) error = "unknown encryption \"" + field + "\"";
    } else if (name == "password") {
      read.password = field;
    } else if (name == "ip") {
      SetIpText(read, field);
    } else if (name == "netmask") {
      read.netmask = field;
    } else if (name == "gateway") {
      read.gateway = field;
    }
    // error doubles as the sign of failure, so it must be empty on entry: text left in it would
    // make the first field fail.
    if (!error.empty()) return false;
  }
  change = std::move(read);
  return true;
}

void MergeChange(GivenChange& base, const GivenChange& over) {
  if (over.mode) base.mode = over.mode;
  if (over.ssid) base.ssid = over.ssid;
  if (over.encryption) base.encryption = over.encryption;
  if (over.password) base.password = over.password;
  if (over.dynamic || over.ipAddress) {
    base.dynamic = over.dynamic;
    base.ipAddress = over.ipAddress;
  }
  if (over.netmask) base.netmask = over.netmask;
  if (over.gateway) base.gateway = over.gateway;
}

std::optional<std::string> CheckGiven(const GivenChange& given, SettingsChange& change,
                                      std::vector<std::string>& notes) {
  SettingsChange converted;
  converted.mode = given.mode;
  converted.encryption = given.encryption;
  converted.dynamic = given.dynamic;
  // First: such a text would be saved as '?' or cut at its NUL.
  if (auto error = ExactBytes(given.ssid, "SSID", converted.ssid)) return error;
  if (auto error = ExactBytes(given.password, "password", converted.password)) return error;
  // Notes wait here until the checks have passed, so that a refused change leaves none behind.
  std::vector<std::string> found;
  if (auto error = StrictAddress("ip", given.ipAddress, converted.ipAddress, found)) return error;
  if (auto error = StrictAddress("netmask", given.netmask, converted.netmask, found)) return error;
  if (auto error = StrictAddress("gateway", given.gateway, converted.gateway, found)) return error;
  // Null because no printer has been read at this point: the given values are judged by
  // themselves, and ApplyChange checks again with the printer's settings.
  const CheckedChange checked = CheckChange(converted, nullptr);
  if (checked.problem) return ProblemText(*checked.problem, converted, checked.settings);
  if (checked.gatewayOutsideSubnet) found.push_back(GatewayNote(checked.settings));
  notes.insert(notes.end(), found.begin(), found.end());
  change = std::move(converted);
  return std::nullopt;
}

std::optional<std::string> ApplyChange(const SettingsChange& change, WifiSettings& settings,
                                       std::vector<std::string>* notes) {
  CheckedChange checked = CheckChange(change, &settings);
  if (checked.problem) return ProblemText(*checked.problem, change, checked.settings);
  // CheckGiven notes the gateway when the change gives all three addresses.
  const bool allAddresses = change.ipAddress && change.netmask && change.gateway;
  // A change of the gateway alone is noted here, since it takes the printer's address and netmask
  // to tell whether it lies in the subnet. notes may be null when the caller wants none.
  if (notes != nullptr && checked.gatewayOutsideSubnet && !allAddresses) {
    notes->push_back(GatewayNote(checked.settings));
  }
  settings = std::move(checked.settings);
  return std::nullopt;
}

std::vector<FieldChange> Changes(const WifiSettings& before, const WifiSettings& after) {
  std::vector<FieldChange> changes;
  // What the printer stores decides; two words for one stored value are no change.
  const auto add = [&changes](bool differs, const char* field, std::string from, std::string to) {
    if (differs) changes.push_back({field, std::move(from), std::move(to)});
  };
  add(before.mode != after.mode, "mode", ModeText(before.mode), ModeText(after.mode));
  if (before.ssid != after.ssid) {
    // Added directly because add has no way to set the two flags at the end of a FieldChange.
    changes.push_back({"ssid", Text(before.ssid), Text(after.ssid), false, true});
  }
  add(before.encryption != after.encryption, "encryption", EncryptionText(before.encryption),
      EncryptionText(after.encryption));
  // Both texts stay empty, so that code listing the changes cannot print a password, old or new.
  if (before.password != after.password) changes.push_back({"password", {}, {}, true});
  add(before.ipAddress != after.ipAddress, "ip", AddressText(before), AddressText(after));
  add(before.netmask != after.netmask, "netmask", Text(before.netmask), Text(after.netmask));
  add(before.gateway != after.gateway, "gateway", Text(before.gateway), Text(after.gateway));
  return changes;
}

std::vector<std::string> Differences(const WifiSettings& expected, const WifiSettings& found,
                                     PasswordShown shown) {
  std::vector<std::string> differences;
  const auto compare = [&differences](const char* name, const std::string& written,
                                      const std::string& read) {
    // Compares the texts, not the stored values as Changes does. With "STA" written and "AP" read
    // back, the line is "mode is AP, not STA".
    if (written != read)
      differences.push_back(std::string(name) + " is " + read + ", not " + written);
  };
  compare("mode", ModeText(expected.mode), ModeText(found.mode));
  // The quotes make an empty SSID, or one with spaces at its end, visible in the message.
  compare("ssid", Quoted(expected.ssid), Quoted(found.ssid));
  compare("encryption", EncryptionText(expected.encryption), EncryptionText(found.encryption));
  // The stored bytes are compared whether or not the password may be shown; masked, the message
  // says that they differ and nothing about how.
  if (expected.password != found.password) {
    if (shown == PasswordShown::Clear) {
      compare("password", Quoted(expected.password), Quoted(found.password));
    } else {
      differences.push_back("the password differs");
    }
  }
  // Gives the stored address in numbers, where Changes may say dynamic.
  compare("ip", Text(expected.ipAddress), Text(found.ipAddress));
  compare("netmask", Text(expected.netmask), Text(found.netmask));
  compare("gateway", Text(expected.gateway), Text(found.gateway));
  return differences;
}

}  // namespace pwc
