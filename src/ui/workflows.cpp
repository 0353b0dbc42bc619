#include "ui/workflows.h"

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>

#include "config/address_text.h"
#include "config/settings_table.h"
#include "config/wifi_settings.h"
#include "link/result.h"
#include "platform/latin1_text.h"
#include "ui/hex_password.h"
#include "ui/ui_text.h"

namespace pwc {
namespace {

// The panel stays locked a moment after the last answer.
constexpr std::chrono::milliseconds kPauseAfterRead{300};

// "save failed at WIFI_CONFIG_SSID: …", what a window logs when a workflow ("read", "save") fails.
std::string FailureLine(std::string_view workflow, const Result& result) {
  const std::string where = result.step.empty() ? std::string() : " at " + result.step;
  return std::string(workflow) + " failed" + where + ": " + Reason(result);
}

// A field's text as the printer receives it.
std::string FieldText(const Form& form, Control field) {
  return ToLatin1(form.Text(field));
}

// A field whose text the printer would not store as the field shows it, and the first character
// that keeps it from doing so.
struct UnsentText {
  Control field;
  const char* key;
  std::string character;
};

// The two texts go to the printer only when it stores them exactly as the fields show them.
std::optional<UnsentText> FirstUnsentText(const Form& form) {
  for (const auto& [field, key] :
       {std::pair{Control::EditSSID, kKeySsid}, std::pair{Control::EditPassword, kKeyPassword}}) {
    std::string character = FirstUncarriedCharacter(form.Text(field));
    if (!character.empty()) return UnsentText{field, key, std::move(character)};
  }
  return std::nullopt;
}

// The field that shows each value, by Setting; the mode shows in the two radio buttons.
constexpr std::array<Control, kSettingsTable.size()> kFieldOfSetting{
    Control::RadioButtonAP, Control::EditSSID,      Control::ComboBoxEncryption,
    Control::EditPassword,  Control::EditIPAddress, Control::EditNetmask,
    Control::EditGateway};

Control FieldOf(const SettingEntry& entry) {
  return kFieldOfSetting[static_cast<std::size_t>(entry.setting)];
}

// One value read into its field.
void ShowValue(Form& form, const SettingEntry& entry, const WifiSettings& values) {
  switch (entry.kind) {
    case SettingKind::Mode:
      // A mode other than 0 and 1 passes through station mode and ends in access-point mode.
      if (values.mode != kAccessPointMode) form.SetChecked(Control::RadioButtonSTA, true);
      if (ModeFromPrinter(values.mode) == kAccessPointMode) {
        form.SetChecked(Control::RadioButtonAP, true);
      }
      form.SetChecked(Control::CheckBoxAPVisible, true);
      break;
    case SettingKind::Encryption:
      form.SetEncryption(EncryptionFromPrinter(values.encryption));
      break;
    case SettingKind::Text:
    case SettingKind::Secret:
      form.SetText(FieldOf(entry),
                   Latin1ToUtf8(values.*std::get<std::string WifiSettings::*>(entry.member)));
      break;
    case SettingKind::Address: {
      const IPv4Address& address = values.*std::get<IPv4Address WifiSettings::*>(entry.member);
      if (entry.setting == Setting::IpAddress) {
        form.SetChecked(Control::CheckBoxDynamic, address == kDynamicAddress);
      }
      form.SetText(FieldOf(entry), FormatIPv4(address));
      break;
    }
  }
}

// One value as its field gives it to the printer.
void TakeValue(const Form& form, const SettingEntry& entry, WifiSettings& settings) {
  switch (entry.kind) {
    case SettingKind::Mode:
      settings.mode = form.Checked(Control::RadioButtonAP) ? kAccessPointMode : kStationMode;
      break;
    case SettingKind::Encryption:
      settings.encryption = form.Encryption();
      break;
    case SettingKind::Text:
    case SettingKind::Secret:
      settings.*std::get<std::string WifiSettings::*>(entry.member) =
          FieldText(form, FieldOf(entry));
      break;
    case SettingKind::Address:
      settings.*std::get<IPv4Address WifiSettings::*>(entry.member) =
          AddressFromText(FieldText(form, FieldOf(entry)));
      break;
  }
}

}  // namespace

void Workflows::ReadConfigClick() {
  const auto fail = [this](const Result& result) {
    connection_.Close();
    form_.LogFailure(FailureLine("read", result));
    form_.DropQueuedInput();
    form_.ShowErrorBox(kReadErrorText, UiText(txError, language_));
    rules_.SetPanelEnabled(true);
  };
  if (Result opened = connection_.Open(); !opened) return fail(opened);
  rules_.SetPanelEnabled(false);

  const SettingsRead read = ReadSettings(channel_);
  // Each value read goes to its field in the order read; a failure leaves the rest as they were.
  for (std::size_t i = 0; i < read.keysRead; ++i)
    ShowValue(form_, kSettingsTable[i], read.settings);
  if (!read.result) return fail(read.result);

  connection_.Close();
  std::this_thread::sleep_for(kPauseAfterRead);
  // Enabling the panel runs the one pass that the values read call for.
  rules_.SetPanelEnabled(true);
  form_.DropQueuedInput();
}

bool Workflows::ValidateInputs() {
  if (ValidSsidLength(FieldText(form_, Control::EditSSID).c_str()) == 0) {
    form_.SelectAllAndFocus(Control::EditSSID);
    form_.ShowErrorBox(SsidErrorText(language_), UiText(txError, language_));
    return false;
  }
  for (const SettingEntry& entry : kSettingsTable) {
    if (entry.kind != SettingKind::Address) continue;
    form_.SetText(FieldOf(entry), NormalisedAddressText(FieldText(form_, FieldOf(entry))));
  }
  return true;
}

void Workflows::SaveConfigClick() {
  if (!ValidateInputs()) return;
  // A character the 8-bit text lacks would reach the printer as '?', a NUL would end the text
  // early.
  if (const std::optional<UnsentText> unsent = FirstUnsentText(form_)) {
    const std::string what = unsent->character == std::string_view("\0", 1)
                                 ? "a NUL"
                                 : "a character beyond " + EightBitTextName();
    form_.LogFailure(FailureLine("save", Result{Failure::NotExactText, unsent->key, what}));
    form_.ShowUnsentText(UnsentCharacterText(unsent->field, unsent->character, language_),
                         UiText(txError, language_));
    return;
  }
  // All seven values go out whatever the mode, hidden fields included; the first refusal stops
  // the save, so nothing is stored or restarted unless every value was taken.
  WifiSettings settings;
  for (const SettingEntry& entry : kSettingsTable) TakeValue(form_, entry, settings);
  Result saved = connection_.Open();
  if (saved) saved = WriteSettings(channel_, settings, Restart::Yes);
  connection_.Close();
  form_.DropQueuedInput();
  if (!saved) {
    form_.LogFailure(FailureLine("save", saved));
    form_.ShowErrorBox(kSaveErrorText, UiText(txError, language_));
    return;
  }
  rules_.UpdateFieldStates();
}

// HexTextToBytes upper-cases and trims the 8-bit text itself, which gives the same bytes as
// doing so on the window text first: both steps touch only characters below 0x80.
void Workflows::ConvertClick() {
  const HexPasswordResult result = ConvertHexPassword(FieldText(form_, Control::EditHexPassword));
  form_.ShowPlainMessage(result.message);
  if (result.accepted) form_.SetText(Control::EditPassword, Latin1ToUtf8(result.password));
}

}  // namespace pwc
