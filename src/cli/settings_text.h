#pragma once

// The printer's seven values in words, for people and for JSON, and the changes a command line
// or a profile asks for.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "config/wifi_settings.h"

namespace pwc {

// "AUTO" … "WPA2_ENTERPRISE" for 0 … 5, the number for any other index.
QString EncryptionText(std::int32_t encryption);
// The index of a name, in any letter case; nothing for anything else.
std::optional<std::int32_t> EncryptionFromText(const QString& name);
QString ModeText(std::int32_t mode);                            // "STA" or "AP"
std::optional<std::int32_t> ModeFromText(const QString& name);  // "sta" / "ap", any case

// The address, or "dynamic" where IsDynamic.
QString AddressText(const WifiSettings& settings);

enum class PasswordShown { Masked, Clear };

// One "name: value" line per value, the password masked unless shown.
QString SettingsText(const WifiSettings& settings, PasswordShown shown);
// The profile fields; "password" only when shown, else "passwordSet".
QJsonObject SettingsJson(const WifiSettings& settings, PasswordShown shown);

// The values a command line or profile gives; what it leaves out keeps the printer's value.
// Texts are as typed, before the 8-bit conversion.
struct SettingsChange {
  std::optional<std::int32_t> mode;
  std::optional<QString> ssid;
  std::optional<std::int32_t> encryption;
  std::optional<QString> password;
  bool dynamic = false;  // the address 0.0.0.0, station mode only
  std::optional<QString> ipAddress;
  std::optional<QString> netmask;
  std::optional<QString> gateway;
};

// The ip field as a profile or --ip gives it: an address, or "dynamic" (in any case) for one from
// the network.
void SetIpText(SettingsChange& change, const QString& text);

// Reads a profile (the object that export writes, or that read --json prints). False, with the
// reason in error, for anything else; the reason never holds the password.
bool ParseProfile(const QByteArray& json, SettingsChange& change, QString& error);
// Fields given in over replace those of base.
void MergeChange(SettingsChange& base, const SettingsChange& over);

// The profile that export writes; the password only when included.
QByteArray ProfileJson(const WifiSettings& settings, PasswordShown included);

// Checks what change gives, before any printer is read: an SSID and a password that Latin-1
// carries exactly (see ExactLatin1), each address four decimal numbers 0-255 with dots (ip also
// "dynamic"), the netmask contiguous, the SSID rule, the password against an encryption given
// with it (AUTO takes none), a dynamic address against a mode given with it. False, with the reason
// naming the field and its rule, when nothing may be written. notes receives what is taken
// otherwise than typed (192.168.001.010 as 192.168.1.10) and a gateway outside the subnet.
bool CheckChange(const SettingsChange& change, QString& error, QStringList& notes);

// Puts change over a printer's settings and checks the result by the rules of CheckChange, now
// also against the printer's own values: its SSID, its password under a new encryption or its
// encryption for a new password, dynamic in its mode. Choosing "AUTO" without a password
// empties it, as picking "AUTO" in the window does. False, with the reason in error, when the
// result may not be written. notes, when given, receives a gateway outside the subnet that
// only the printer's values show.
bool ApplyChange(const SettingsChange& change, WifiSettings& settings, QString& error,
                 QStringList* notes = nullptr);

// One value that a write changes, both sides in words as read shows them; the password only
// by name.
struct FieldChange {
  QString field;  // as in a profile: "mode", "ssid", … "gateway"
  QString from;
  QString to;
  bool password = false;  // from and to left empty
};
// The values that differ between before and after, in the order read shows them.
QList<FieldChange> Changes(const WifiSettings& before, const WifiSettings& after);

// The names of the values that differ, with both values in words; the password by name only
// unless shown.
QStringList Differences(const WifiSettings& expected, const WifiSettings& found,
                        PasswordShown shown);

}  // namespace pwc
