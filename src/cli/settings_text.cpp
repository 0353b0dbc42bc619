#include "cli/settings_text.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <algorithm>
#include <array>
#include <iterator>

#include "config/address_text.h"
#include "config/config_protocol.h"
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

IPv4Address ParsedAddress(const QString& text) {
  return AddressFromText(Bytes(text));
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
  return name ? QString::fromLatin1(name->data(), static_cast<qsizetype>(name->size()))
              : QString::number(encryption);
}

std::optional<std::int32_t> EncryptionFromText(const QString& name) {
  return EncryptionFromName(Bytes(name));
}

QString ModeText(std::int32_t mode) {
  const std::string_view name = ModeName(mode);
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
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
      .arg(ModeText(settings.mode), Text(settings.ssid), EncryptionText(settings.encryption),
           PasswordText(settings.password, shown), AddressText(settings), Text(settings.netmask),
           Text(settings.gateway));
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
      read.dynamic = text->compare(QLatin1String(kDynamic), Qt::CaseInsensitive) == 0;
      if (!read.dynamic) read.ipAddress = text;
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

bool ApplyChange(const SettingsChange& change, WifiSettings& settings, QString& error) {
  WifiSettings result = settings;
  if (change.mode) result.mode = *change.mode;
  if (change.ssid) result.ssid = Bytes(*change.ssid);
  if (change.encryption) result.encryption = *change.encryption;
  if (change.password) {
    result.password = Bytes(*change.password);
  } else if (change.encryption && EncryptionClearsPassword(*change.encryption)) {
    result.password.clear();
  }
  if (change.dynamic) {
    if (result.mode != kStationMode) {
      error = QStringLiteral("a dynamic address is for station mode only");
      return false;
    }
    result.ipAddress = kDynamicAddress;
  }
  if (change.ipAddress) result.ipAddress = ParsedAddress(*change.ipAddress);
  if (change.netmask) result.netmask = ParsedAddress(*change.netmask);
  if (change.gateway) result.gateway = ParsedAddress(*change.gateway);

  if (ValidSsidLength(result.ssid.c_str()) == 0) {
    const QString reason =
        result.ssid.empty()
            ? QStringLiteral("is empty")
            : QStringLiteral("\"%1\" may hold only A-Z a-z 0-9 - _ .").arg(Text(result.ssid));
    error = change.ssid ? QStringLiteral("the SSID %1").arg(reason)
                        : QStringLiteral("the printer's SSID %1; give another one").arg(reason);
    return false;
  }
  if (result.ssid.size() > kMaxSsidBytes) {
    error = QStringLiteral("the SSID is longer than %1 bytes").arg(kMaxSsidBytes);
    return false;
  }
  if (result.password.size() > kMaxPasswordBytes) {
    error = QStringLiteral("the password is longer than %1 bytes").arg(kMaxPasswordBytes);
    return false;
  }
  settings = std::move(result);
  return true;
}

QStringList NormalisationNotes(const SettingsChange& change) {
  QStringList notes;
  const auto note = [&notes](const char* name, const std::optional<QString>& text) {
    if (!text) return;
    const QString normal = Text(ParsedAddress(*text));
    if (normal != *text) {
      notes << QStringLiteral("%1 \"%2\" is taken as %3").arg(QLatin1String(name), *text, normal);
    }
  };
  note("ip", change.ipAddress);
  note("netmask", change.netmask);
  note("gateway", change.gateway);
  return notes;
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
