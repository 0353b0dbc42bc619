#include "cli/settings_text.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "cli/output.h"
#include "config/address_text.h"
#include "config/config_protocol.h"
#include "config/value_rules.h"
#include "platform/latin1_text.h"

namespace pwc {
namespace {

constexpr char kMaskedPassword[] = "********";
constexpr char kDynamic[] = "dynamic";

QString Text(const IPv4Address& address) {
  return QString::fromStdString(FormatIPv4(address));
}

QString Text(const std::string& bytes) {
  return FromLatin1(bytes);
}

std::string Bytes(const QString& text) {
  return ToLatin1(text).toStdString();
}

std::optional<IPv4Address> StrictAddress(const QString& text) {
  return ParseStrictIPv4(Bytes(text));
}

// The bytes of a text bound for the printer; false, naming the field, when Latin-1 cannot carry
// it exactly: it would be saved as '?' or cut at the NUL.
bool ExactBytes(const QString& text, const char* field, std::string& bytes, QString& error) {
  std::optional<std::string> exact = ExactLatin1(text);
  if (!exact) {
    error = QStringLiteral(
                "the %1 holds a character the printer cannot store exactly (it takes Latin-1 "
                "text without NUL)")
                .arg(QLatin1String(field));
    return false;
  }
  bytes = std::move(*exact);
  return true;
}

// True when problem is empty; otherwise false, with problem as the error.
bool Holds(const QString& problem, QString& error) {
  if (problem.isEmpty()) return true;
  error = problem;
  return false;
}

// An address field as the command line takes it, into address (left as it is when the field is
// not given); false, naming the field and the rule, for any other text. A field written other
// than as the address reads earns a note.
bool CheckAddress(const char* name, const std::optional<QString>& text, IPv4Address& address,
                  QString& error, QStringList* notes) {
  if (!text) return true;
  const std::optional<IPv4Address> parsed = StrictAddress(*text);
  if (!parsed) {
    error = QStringLiteral("%1 \"%2\" is not an address: it takes %3%4")
                .arg(QLatin1String(name), *text, QLatin1String(kAddressRule),
                     std::string_view(name) == "ip" ? QStringLiteral(", or dynamic") : QString());
    return false;
  }
  if (const QString normal = Text(*parsed); notes != nullptr && normal != *text) {
    *notes << QStringLiteral("%1 \"%2\" is taken as %3").arg(QLatin1String(name), *text, normal);
  }
  address = *parsed;
  return true;
}

QString NetmaskProblem(const IPv4Address& netmask) {
  if (IsContiguousNetmask(netmask)) return {};
  return QStringLiteral("netmask %1 is not contiguous: it takes %2")
      .arg(Text(netmask), QLatin1String(kNetmaskRule));
}

QString PasswordLengthProblem(const std::string& password) {
  if (password.size() <= kMaxPasswordBytes) return {};
  return QStringLiteral("the password is longer than %1 bytes").arg(kMaxPasswordBytes);
}

// "the SSID ..." when the SSID may not be written; given says whether the command gave it or
// the printer holds it.
QString SsidProblem(const std::string& ssid, bool given) {
  QString reason;
  if (ValidSsidLength(ssid.c_str()) == 0) {
    reason = ssid.empty()
                 ? QStringLiteral("is empty")
                 : QStringLiteral("\"%1\" may hold only A-Z a-z 0-9 - _ .").arg(Text(ssid));
  } else if (ssid.size() > kMaxSsidBytes) {
    reason = QStringLiteral("is longer than %1 bytes").arg(kMaxSsidBytes);
  } else {
    return {};
  }
  return given ? QStringLiteral("the SSID %1").arg(reason)
               : QStringLiteral("the printer's SSID %1; give another one").arg(reason);
}

// "the password ..." when the password (of a length that fits) and the encryption do not go
// together; the givens say which of the two the command gave (at least one), the other being the
// printer's.
QString PasswordProblem(std::int32_t encryption, const std::string& password, bool encryptionGiven,
                        bool passwordGiven) {
  if (PasswordFits(encryption, password)) return {};
  const QString name = EncryptionText(encryption);
  const QString rule = FromLatin1(PasswordRule(encryption));
  if (!passwordGiven) {
    return QStringLiteral(
               "the printer's password does not fit encryption %1, which takes %2: "
               "give a password with it")
        .arg(name, rule);
  }
  if (!encryptionGiven) {
    return QStringLiteral("the password does not fit the printer's encryption %1, which takes %2")
        .arg(name, rule);
  }
  return QStringLiteral("the password does not fit encryption %1, which takes %2").arg(name, rule);
}

constexpr char kDynamicForStationOnly[] = "a dynamic address is for station mode only";

// "note: gateway ... is outside ..." when the three addresses are static and do not agree.
void NoteGatewayOutside(const IPv4Address& address, const IPv4Address& netmask,
                        const IPv4Address& gateway, QStringList& notes) {
  if (gateway == IPv4Address{} || InSubnet(address, netmask, gateway)) return;
  notes << QStringLiteral("gateway %1 is outside the subnet of %2 with netmask %3")
               .arg(Text(gateway), Text(address), Text(netmask));
}

QString PasswordText(const std::string& password, PasswordShown shown) {
  if (shown == PasswordShown::Clear) return Text(password);
  return password.empty() ? QStringLiteral("(empty)") : QString::fromLatin1(kMaskedPassword);
}

bool TextField(const QJsonValue& value, const QString& name, std::optional<QString>& field,
               QString& error) {
  if (!value.isString()) {
    error = QStringLiteral("\"%1\" must be a text").arg(name);
    return false;
  }
  field = value.toString();
  return true;
}

}  // namespace

QString EncryptionText(std::int32_t encryption) {
  const auto name = EncryptionName(encryption);
  return name ? FromLatin1(*name) : QString::number(encryption);
}

std::optional<std::int32_t> EncryptionFromText(const QString& name) {
  return EncryptionFromName(Bytes(name));
}

QString ModeText(std::int32_t mode) {
  return FromLatin1(ModeName(mode));
}

std::optional<std::int32_t> ModeFromText(const QString& name) {
  return ModeFromName(Bytes(name));
}

QString AddressText(const WifiSettings& settings) {
  return IsDynamic(settings) ? QString::fromLatin1(kDynamic) : Text(settings.ipAddress);
}

QString SettingsText(const WifiSettings& settings, PasswordShown shown) {
  return QStringLiteral(
             "mode:       %1\nssid:       %2\nencryption: %3\npassword:   %4\n"
             "ip:         %5\nnetmask:    %6\ngateway:    %7\n")
      .arg(ModeText(settings.mode), Printable(Text(settings.ssid)),
           EncryptionText(settings.encryption), Printable(PasswordText(settings.password, shown)),
           AddressText(settings), Text(settings.netmask), Text(settings.gateway));
}

QJsonObject SettingsJson(const WifiSettings& settings, PasswordShown shown) {
  QJsonObject json{{"mode", ModeText(settings.mode)},
                   {"ssid", Text(settings.ssid)},
                   {"encryption", EncryptionText(settings.encryption)},
                   {"ip", AddressText(settings)},
                   {"netmask", Text(settings.netmask)},
                   {"gateway", Text(settings.gateway)}};
  if (shown == PasswordShown::Clear) {
    json.insert("password", Text(settings.password));
  } else {
    json.insert("passwordSet", !settings.password.empty());
  }
  return json;
}

QByteArray ProfileJson(const WifiSettings& settings, PasswordShown included) {
  QJsonObject json = SettingsJson(settings, included);
  json.remove("passwordSet");
  return QJsonDocument(json).toJson(QJsonDocument::Indented);
}

void SetIpText(SettingsChange& change, const QString& text) {
  change.dynamic = text.compare(QLatin1String(kDynamic), Qt::CaseInsensitive) == 0;
  if (!change.dynamic) change.ipAddress = text;
}

bool ParseProfile(const QByteArray& json, SettingsChange& change, QString& error) {
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
  if (document.isNull()) {
    error = QStringLiteral("not JSON: %1 at offset %2")
                .arg(parseError.errorString())
                .arg(parseError.offset);
    return false;
  }
  if (!document.isObject()) {
    error = QStringLiteral("a profile is one JSON object");
    return false;
  }
  const QStringList kProfileFields{"mode", "ssid",    "encryption", "password",
                                   "ip",   "netmask", "gateway"};
  SettingsChange read;
  const QJsonObject object = document.object();
  for (auto field = object.begin(); field != object.end(); ++field) {
    const QString name = field.key();
    const QJsonValue value = field.value();
    // What read --json adds beside the values.
    if (name == "device" || name == "passwordSet") continue;
    if (!kProfileFields.contains(name)) {
      error = QStringLiteral("unknown field \"%1\"").arg(name);
      return false;
    }
    std::optional<QString> text;
    if (!TextField(value, name, text, error)) return false;
    if (name == "mode") {
      read.mode = ModeFromText(*text);
      if (!read.mode) error = QStringLiteral("\"mode\" must be \"STA\" or \"AP\"");
    } else if (name == "ssid") {
      read.ssid = text;
    } else if (name == "encryption") {
      read.encryption = EncryptionFromText(*text);
      if (!read.encryption) error = QStringLiteral("unknown encryption \"%1\"").arg(*text);
    } else if (name == "password") {
      read.password = text;
    } else if (name == "ip") {
      SetIpText(read, *text);
    } else if (name == "netmask") {
      read.netmask = text;
    } else if (name == "gateway") {
      read.gateway = text;
    }
    if (!error.isEmpty()) return false;
  }
  change = std::move(read);
  return true;
}

void MergeChange(SettingsChange& base, const SettingsChange& over) {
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

bool CheckChange(const SettingsChange& change, QString& error, QStringList& notes) {
  // First: such a text would be saved as '?' or cut at its NUL.
  std::string ssid;
  std::string password;
  if (change.ssid && !ExactBytes(*change.ssid, "SSID", ssid, error)) return false;
  if (change.password && !ExactBytes(*change.password, "password", password, error)) return false;
  QStringList found;
  IPv4Address ip{};
  IPv4Address netmask{};
  IPv4Address gateway{};
  if (!CheckAddress("ip", change.ipAddress, ip, error, &found) ||
      !CheckAddress("netmask", change.netmask, netmask, error, &found) ||
      !CheckAddress("gateway", change.gateway, gateway, error, &found)) {
    return false;
  }
  if (change.netmask && !Holds(NetmaskProblem(netmask), error)) return false;
  if (change.dynamic && change.mode && *change.mode != kStationMode) {
    error = QLatin1String(kDynamicForStationOnly);
    return false;
  }
  if (change.ssid && !Holds(SsidProblem(ssid, true), error)) return false;
  if (change.password && !Holds(PasswordLengthProblem(password), error)) return false;
  if (change.encryption && change.password &&
      !Holds(PasswordProblem(*change.encryption, password, true, true), error)) {
    return false;
  }
  if (change.ipAddress && change.netmask && change.gateway) {
    NoteGatewayOutside(ip, netmask, gateway, found);
  }
  notes << found;
  return true;
}

bool ApplyChange(const SettingsChange& change, WifiSettings& settings, QString& error,
                 QStringList* notes) {
  WifiSettings result = settings;
  if (change.mode) result.mode = *change.mode;
  if (change.ssid && !ExactBytes(*change.ssid, "SSID", result.ssid, error)) return false;
  if (change.encryption) result.encryption = *change.encryption;
  if (change.password) {
    if (!ExactBytes(*change.password, "password", result.password, error)) return false;
  } else if (change.encryption && EncryptionClearsPassword(*change.encryption)) {
    result.password.clear();
  }
  if (change.dynamic) {
    if (result.mode != kStationMode) {
      error = QLatin1String(kDynamicForStationOnly);
      return false;
    }
    result.ipAddress = kDynamicAddress;
  }
  // Refused here too, for a change that CheckChange has not seen.
  if (!CheckAddress("ip", change.ipAddress, result.ipAddress, error, nullptr) ||
      !CheckAddress("netmask", change.netmask, result.netmask, error, nullptr) ||
      !CheckAddress("gateway", change.gateway, result.gateway, error, nullptr)) {
    return false;
  }
  if (change.netmask && !Holds(NetmaskProblem(result.netmask), error)) return false;
  if (!Holds(SsidProblem(result.ssid, change.ssid.has_value()), error)) return false;
  if (!Holds(PasswordLengthProblem(result.password), error)) return false;
  if ((change.password || change.encryption) &&
      !Holds(PasswordProblem(result.encryption, result.password, change.encryption.has_value(),
                             change.password.has_value()),
             error)) {
    return false;
  }
  // CheckChange notes a gateway when the change gives all three addresses.
  const bool someAddress = change.ipAddress || change.netmask || change.gateway;
  const bool allAddresses = change.ipAddress && change.netmask && change.gateway;
  if (notes != nullptr && someAddress && !allAddresses && !IsDynamic(result)) {
    NoteGatewayOutside(result.ipAddress, result.netmask, result.gateway, *notes);
  }
  settings = std::move(result);
  return true;
}

QList<FieldChange> Changes(const WifiSettings& before, const WifiSettings& after) {
  QList<FieldChange> changes;
  const auto compare = [&changes](const char* field, const QString& from, const QString& to) {
    if (from != to) changes.append({QLatin1String(field), from, to});
  };
  const auto quoted = [](const std::string& text) { return '"' + Text(text) + '"'; };
  compare("mode", ModeText(before.mode), ModeText(after.mode));
  compare("ssid", quoted(before.ssid), quoted(after.ssid));
  compare("encryption", EncryptionText(before.encryption), EncryptionText(after.encryption));
  if (before.password != after.password) {
    changes.append({QStringLiteral("password"), {}, {}, true});
  }
  compare("ip", AddressText(before), AddressText(after));
  compare("netmask", Text(before.netmask), Text(after.netmask));
  compare("gateway", Text(before.gateway), Text(after.gateway));
  return changes;
}

QStringList Differences(const WifiSettings& expected, const WifiSettings& found,
                        PasswordShown shown) {
  QStringList differences;
  const auto compare = [&differences](const char* name, const QString& written,
                                      const QString& read) {
    if (written != read) {
      differences << QStringLiteral("%1 is %2, not %3").arg(QLatin1String(name), read, written);
    }
  };
  const auto quoted = [](const std::string& text) { return '"' + Text(text) + '"'; };
  compare("mode", ModeText(expected.mode), ModeText(found.mode));
  compare("ssid", quoted(expected.ssid), quoted(found.ssid));
  compare("encryption", EncryptionText(expected.encryption), EncryptionText(found.encryption));
  if (expected.password != found.password) {
    if (shown == PasswordShown::Clear) {
      compare("password", quoted(expected.password), quoted(found.password));
    } else {
      differences << QStringLiteral("the password differs");
    }
  }
  compare("ip", Text(expected.ipAddress), Text(found.ipAddress));
  compare("netmask", Text(expected.netmask), Text(found.netmask));
  compare("gateway", Text(expected.gateway), Text(found.gateway));
  return differences;
}

}  // namespace pwc
