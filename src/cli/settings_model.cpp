/*
 * Turns printer settings into words for people and JSON, and turns typed values or profiles into
 * checked changes for the printer. Going out, ValueText words each row of kSettingsTable, and
 * SettingsText, SettingsJson, Changes and Differences each handle the password row separately.
 * Coming in, ParseProfile and SetIpText fill a GivenChange with text as typed, MergeChange lays
 * one over another, CheckGiven converts it to a SettingsChange, and ApplyChange puts that over a
 * printer's settings. The rules on the values themselves sit in CheckChange, called once without a
 * printer and once with its settings; ProblemText words what it finds. Functions that can refuse
 * write their results only after the last check has passed.
 */
#include "cli/settings_model.h"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>
#include <utility>
#include <variant>

#include "cli/output.h"
#include "config/address_text.h"
#include "config/settings_table.h"
#include "config/value_rules.h"
#include "platform/latin1_text.h"

namespace pwc {
namespace {

using nlohmann::json;

// One fixed mask for every password that is not empty, so the output does not give away its
// length.
constexpr char kMaskedPassword[] = "********";
constexpr char kDynamic[] = "dynamic";
constexpr char kDynamicForStationOnly[] = "a dynamic address is for station mode only";

std::string Text(const IPv4Address& address) {
  return FormatIPv4(address);
}

// Settings hold 8-bit text while everything in this model's output is UTF-8, so texts from
// WifiSettings are converted here before they are joined to a message or put into JSON.
std::string Text(const std::string& bytes) {
  return Latin1ToUtf8(bytes);
}

std::string Quoted(const std::string& bytes) {
  return '"' + Text(bytes) + '"';
}

// The bytes of a text bound for the printer; the reason, naming the field, when the 8-bit text
// (Latin-1, on Windows the ANSI code page) cannot carry it exactly: it would be saved as '?' or
// cut at the NUL.
std::optional<std::string> ExactBytes(const std::optional<std::string>& text, const char* field,
                                      std::optional<std::string>& bytes) {
  // An empty result means no objection, both for a field not given and for one converted; bytes
  // tells the two apart, staying unset for the first.
  if (!text) return std::nullopt;
  bytes = ExactLatin1(*text);
  if (bytes) return std::nullopt;
  return std::string("the ") + field +
         " holds a character the printer cannot store exactly (it takes " + EightBitTextName() +
         " text without NUL)";
}

// An address field as the command line takes it; the reason, naming the field and the rule, for
// any other text. A field written other than as the address reads earns a note.
std::optional<std::string> StrictAddress(const char* name, const std::optional<std::string>& text,
                                         std::optional<IPv4Address>& address,
                                         std::vector<std::string>& notes) {
  if (!text) return std::nullopt;
  address = ParseStrictIPv4(*text);
  if (!address) {
    // Only ip mentions dynamic, because SetIpText has already taken that word out before an
    // address gets here; netmask and gateway have no such form.
    return std::string(name) + " \"" + *text + "\" is not an address: it takes " + kAddressRule +
           (std::string_view(name) == "ip" ? ", or dynamic" : "");
  }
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
  // With no password given, the encryption must have been, so the clash is with the password the
  // printer already holds. The next test is the reverse case, and the last return is for both
  // given together.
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
  // Blames the SSID on whoever supplied it: the command when change has one, otherwise the
  // printer, where the way out is to give another.
  const auto ssid = [&](const std::string& reason) {
    return change.ssid ? "the SSID " + reason
                       : "the printer's SSID " + reason + "; give another one";
  };
  switch (problem.rule) {
    case ChangeRule::ContiguousNetmask:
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
  // Reached only for a rule outside the cases above. Callers wrap the text in an optional, so even
  // this empty text still counts as a refusal.
  return {};
}

std::string GatewayNote(const WifiSettings& settings) {
  return "gateway " + Text(settings.gateway) + " is outside the subnet of " +
         Text(settings.ipAddress) + " with netmask " + Text(settings.netmask);
}

// The masked form still tells an empty password from a set one. In the clear, an empty password
// gives an empty text.
std::string PasswordText(const std::string& password, PasswordShown shown) {
  if (shown == PasswordShown::Clear) return Text(password);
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
  // When the marker is absent, find gives npos and substr keeps the whole text; otherwise
  // everything from the marker on is dropped, including anything that follows the quoted input.
  what = what.substr(0, what.find("; last read:"));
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
  // The dereference relies on EncryptionFromPrinter mapping any number to an index that has a
  // name.
  return UnknownValueText(encryption, *EncryptionName(EncryptionFromPrinter(encryption)));
}

std::string ModeText(std::int32_t mode) {
  if (mode == kStationMode || mode == kAccessPointMode) return std::string(ModeName(mode));
  return UnknownValueText(mode, ModeName(ModeFromPrinter(mode)));
}

std::string AddressText(const WifiSettings& settings) {
  return IsDynamic(settings) ? kDynamic : Text(settings.ipAddress);
}

namespace {

// A value in words as read shows it: texts bare, the password too.
std::string ValueText(const SettingEntry& entry, const WifiSettings& settings) {
  // Each row's kind must agree with the type of its member pointer: std::get throws
  // std::bad_variant_access when, say, a Text row points to an integer member.
  switch (entry.kind) {
    case SettingKind::Mode:
      return ModeText(settings.*std::get<std::int32_t WifiSettings::*>(entry.member));
    case SettingKind::Encryption:
      return EncryptionText(settings.*std::get<std::int32_t WifiSettings::*>(entry.member));
    case SettingKind::Text:
    case SettingKind::Secret:
      return Text(settings.*std::get<std::string WifiSettings::*>(entry.member));
    case SettingKind::Address:
      if (entry.setting == Setting::IpAddress) return AddressText(settings);
      return Text(settings.*std::get<IPv4Address WifiSettings::*>(entry.member));
  }
  return {};
}

}  // namespace

std::string SettingsText(const WifiSettings& settings, PasswordShown shown) {
  constexpr std::size_t kNameWidth = 12;  // "encryption: "
  std::string text;
  for (const SettingEntry& entry : kSettingsTable) {
    std::string shownValue = ValueText(entry, settings);
    // ValueText gives the password bare, so it must be replaced here, before the line is put
    // together.
    if (entry.kind == SettingKind::Secret) shownValue = PasswordText(settings.password, shown);
    if (entry.kind == SettingKind::Text || entry.kind == SettingKind::Secret) {
      shownValue = Printable(shownValue);
    }
    std::string name = std::string(entry.name) + ":";
    // Pads the name so that the values line up: "mode:" gets seven spaces, "encryption:" one.
    // resize also cuts, so a longer name in the table needs a larger kNameWidth.
    name.resize(kNameWidth, ' ');
    text += name + shownValue + "\n";
  }
  return text;
}

// Masked output has no "password" key at all, so a mask can't be read back as a password.
// nlohmann::json sorts its keys, so they print alphabetically and not in the table's order.
json SettingsJson(const WifiSettings& settings, PasswordShown shown) {
  json object = json::object();
  for (const SettingEntry& entry : kSettingsTable) {
    if (entry.kind == SettingKind::Secret && shown == PasswordShown::Masked) {
      object["passwordSet"] = !settings.password.empty();
    } else {
      object[entry.name] = ValueText(entry, settings);
    }
  }
  return object;
}

// Dumps the JSON with the library, then copies it character by character to open up empty arrays
// and objects. The copy keeps track of strings, so brackets inside a value such as an SSID stay as
// they are.
std::string JsonText(const json& json) {
  // Messages may quote what was typed, which need not be UTF-8.
  const std::string dumped = json.dump(4, ' ', false, json::error_handler_t::replace);
  // An empty array or object spans two lines, its end under the start of the line it opens on,
  // as in the profiles and results printed so far.
  std::string text;
  text.reserve(dumped.size() + 1);
  std::size_t lineStart = 0;
  bool inString = false;
  for (std::size_t i = 0; i < dumped.size(); ++i) {
    const char character = dumped[i];
    text.push_back(character);
    if (inString) {
      if (character == '\\') {
        // Copies the escaped character along with its backslash, so that \" does not end the
        // string. dump puts a character after every backslash, which keeps the index in range.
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
      // The line's own indent is measured and repeated, and the closing bracket follows in the
      // next round. An empty array on a line indented by four thus becomes "[", a line end, four
      // spaces and "]".
      const std::size_t indent = dumped.find_first_not_of(' ', lineStart) - lineStart;
      text += '\n' + std::string(indent, ' ');
    }
  }
  return text + '\n';
}

std::string ProfileJson(const WifiSettings& settings, PasswordShown included) {
  json object = SettingsJson(settings, included);
  // The flag is there only when the password was left out, and erase does nothing otherwise. A
  // profile without a password keeps the printer's, since ParseProfile then leaves that field
  // unset.
  object.erase("passwordSet");
  return JsonText(object);
}

// Takes any text that is not "dynamic" as an address without judging it; a bad one is refused
// later, in CheckGiven.
void SetIpText(GivenChange& change, const std::string& text) {
  change.dynamic = SameLetters(text, kDynamic);
  if (!change.dynamic) change.ipAddress = text;
}

namespace {

// The profile's JSON, refusing a field given twice, which the parser would take the last of.
std::optional<json> ProfileDocument(const std::string& text, std::string& error) {
  // One set of keys for each object still open, the innermost last, so the same name in two
  // different objects is not a repeat: {"a":{"x":1},"b":{"x":2}} passes this test.
  std::vector<std::set<std::string>> keysByObject;
  std::optional<std::string> repeated;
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
    // True keeps the value in the document; false would make the parser drop it. The callback only
    // watches, and the repeat is reported once parsing is done, so a syntax error takes
    // precedence.
    return true;
  };
  json document;
  try {
    document = json::parse(text, noRepeatedKeys);
  } catch (const json::parse_error& parseError) {
    error = "not JSON: " + ParseErrorText(parseError);
    return std::nullopt;
  }
  if (repeated) {
    error = "the field \"" + *repeated + "\" is given twice";
    return std::nullopt;
  }
  if (!document.is_object()) {
    error = "a profile is one JSON object";
    return std::nullopt;
  }
  return document;
}

// One value of a profile, as typed, into change; the reason when it cannot be taken.
std::optional<std::string> TakeProfileValue(const SettingEntry& entry, const std::string& field,
                                            GivenChange& change) {
  // Mode and encryption become numbers here, so a wrong name is refused while the profile is read.
  // The other values stay as typed until CheckGiven. A password is not quoted in any reason.
  switch (entry.setting) {
    case Setting::Mode:
      change.mode = ModeFromName(field);
      if (!change.mode) return "\"mode\" must be \"STA\" or \"AP\"";
      break;
    case Setting::Ssid:
      change.ssid = field;
      break;
    case Setting::Encryption:
      change.encryption = EncryptionFromName(field);
      if (!change.encryption) return "unknown encryption \"" + field + "\"";
      break;
    case Setting::Password:
      change.password = field;
      break;
    case Setting::IpAddress:
      SetIpText(change, field);
      break;
    case Setting::Netmask:
      change.netmask = field;
      break;
    case Setting::Gateway:
      change.gateway = field;
      break;
  }
  return std::nullopt;
}

// Matches the exact spelling, letter case included; null means the profile has a field that the
// table does not know.
const SettingEntry* EntryNamed(std::string_view name) {
  for (const SettingEntry& entry : kSettingsTable) {
    if (name == entry.name) return &entry;
  }
  return nullptr;
}

}  // namespace

bool ParseProfile(const std::string& text, GivenChange& change, std::string& error) {
  const std::optional<json> document = ProfileDocument(text, error);
  if (!document) return false;
  // Filled apart from change, so a profile refused halfway leaves the caller's values untouched.
  GivenChange read;
  for (const auto& [name, value] : document->items()) {
    // What read --json adds beside the values.
    if (name == "device" || name == "passwordSet") continue;
    const SettingEntry* entry = EntryNamed(name);
    if (entry == nullptr) {
      error = "unknown field \"" + name + "\"";
      return false;
    }
    // Numbers, booleans and null are all refused. To keep the printer's value a profile must leave
    // the field out, not set it to null.
    if (!value.is_string()) {
      error = "\"" + name + "\" must be a text";
      return false;
    }
    if (auto problem = TakeProfileValue(*entry, value.get_ref<const std::string&>(), read)) {
      error = std::move(*problem);
      return false;
    }
  }
  // Replaces the whole of change, including fields the profile lacks; laying one set of values
  // over another is the work of MergeChange.
  change = std::move(read);
  return true;
}

void MergeChange(GivenChange& base, const GivenChange& over) {
  const auto take = [](auto& to, const auto& from) {
    if (from) to = from;
  };
  for (const SettingEntry& entry : kSettingsTable) {
    switch (entry.setting) {
      case Setting::Mode:
        take(base.mode, over.mode);
        break;
      case Setting::Ssid:
        take(base.ssid, over.ssid);
        break;
      case Setting::Encryption:
        take(base.encryption, over.encryption);
        break;
      case Setting::Password:
        take(base.password, over.password);
        break;
      case Setting::IpAddress:
        if (over.dynamic || over.ipAddress) {
          base.dynamic = over.dynamic;
          base.ipAddress = over.ipAddress;
        }
        break;
      case Setting::Netmask:
        take(base.netmask, over.netmask);
        break;
      case Setting::Gateway:
        take(base.gateway, over.gateway);
        break;
    }
  }
}

std::optional<std::string> CheckGiven(const GivenChange& given, SettingsChange& change,
                                      std::vector<std::string>& notes) {
  // The converted values and their notes are collected here and handed over only at the end, so a
  // refusal leaves change and notes as they were.
  SettingsChange converted;
  converted.mode = given.mode;
  converted.encryption = given.encryption;
  converted.dynamic = given.dynamic;
  // First: such a text would be saved as '?' or cut at its NUL.
  if (auto error = ExactBytes(given.ssid, "SSID", converted.ssid)) return error;
  if (auto error = ExactBytes(given.password, "password", converted.password)) return error;
  std::vector<std::string> found;
  if (auto error = StrictAddress("ip", given.ipAddress, converted.ipAddress, found)) return error;
  if (auto error = StrictAddress("netmask", given.netmask, converted.netmask, found)) return error;
  if (auto error = StrictAddress("gateway", given.gateway, converted.gateway, found)) return error;
  // No printer has been read yet, so the null pointer limits the check to what the change shows by
  // itself; ApplyChange repeats it with the printer's settings.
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
  // Avoids giving the same note twice. With only an ip and a gateway given, the netmask comes from
  // the printer, so the mismatch can first be seen here.
  if (notes != nullptr && checked.gatewayOutsideSubnet && !allAddresses) {
    notes->push_back(GatewayNote(checked.settings));
  }
  // The only write to settings, made after the check, so that a refused change leaves them as they
  // were.
  settings = std::move(checked.settings);
  return std::nullopt;
}

std::vector<FieldChange> Changes(const WifiSettings& before, const WifiSettings& after) {
  std::vector<FieldChange> changes;
  // What the printer stores decides; two words for one stored value are no change.
  for (const SettingEntry& entry : kSettingsTable) {
    if (SameValue(entry, before, after)) continue;
    FieldChange change;
    change.field = entry.name;
    // The password's values are not put into words at all, so a caller that prints from and to
    // cannot show it.
    if (entry.kind == SettingKind::Secret) {
      change.password = true;
    } else {
      change.from = ValueText(entry, before);
      change.to = ValueText(entry, after);
      change.text = entry.kind == SettingKind::Text;
    }
    changes.push_back(std::move(change));
  }
  return changes;
}

std::vector<std::string> Differences(const WifiSettings& expected, const WifiSettings& found,
                                     PasswordShown shown) {
  // Texts quoted, and an address as the bytes read, "dynamic" or not.
  const auto words = [](const SettingEntry& entry, const WifiSettings& settings) {
    switch (entry.kind) {
      case SettingKind::Text:
      case SettingKind::Secret:
        return '"' + ValueText(entry, settings) + '"';
      case SettingKind::Address:
        // Goes around AddressText, so a dynamic address is reported as the numbers found and not
        // hidden behind a word.
        return Text(settings.*std::get<IPv4Address WifiSettings::*>(entry.member));
      default:
        return ValueText(entry, settings);
    }
  };
  std::vector<std::string> differences;
  for (const SettingEntry& entry : kSettingsTable) {
    if (entry.kind == SettingKind::Secret && shown == PasswordShown::Masked) {
      if (!SameValue(entry, expected, found)) differences.push_back("the password differs");
      // Leaves before the values are put into words, so a masked password reaches no message.
      continue;
    }
    const std::string written = words(entry, expected);
    const std::string read = words(entry, found);
    if (written != read) {
      std::string difference = entry.name;
      difference += " is " + read;
      difference += ", not " + written;
      differences.push_back(std::move(difference));
    }
  }
  return differences;
}

}  // namespace pwc
