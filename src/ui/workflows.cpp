#include "ui/workflows.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "config/address_text.h"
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
  const WifiSettings& values = read.settings;
  if (read.Has(kKeyMode)) {
    // A mode other than 0 and 1 passes through station mode and ends in access-point mode.
    if (values.mode != kAccessPointMode) form_.SetChecked(Control::RadioButtonSTA, true);
    if (ModeFromPrinter(values.mode) == kAccessPointMode)
      form_.SetChecked(Control::RadioButtonAP, true);
    form_.SetChecked(Control::CheckBoxAPVisible, true);
  }
  if (read.Has(kKeySsid)) form_.SetText(Control::EditSSID, Latin1ToUtf8(values.ssid));
  if (read.Has(kKeyEncrypt)) form_.SetEncryption(EncryptionFromPrinter(values.encryption));
  if (read.Has(kKeyPassword)) form_.SetText(Control::EditPassword, Latin1ToUtf8(values.password));
  if (read.Has(kKeyIpAddress)) {
    form_.SetChecked(Control::CheckBoxDynamic, values.ipAddress == kDynamicAddress);
    form_.SetText(Control::EditIPAddress, FormatIPv4(values.ipAddress));
  }
  if (read.Has(kKeyNetmask)) form_.SetText(Control::EditNetmask, FormatIPv4(values.netmask));
  if (read.Has(kKeyGateway)) form_.SetText(Control::EditGateway, FormatIPv4(values.gateway));
  if (!read.result) return fail(read.result);

  connection_.Close();
  std::this_thread::sleep_for(kPauseAfterRead);
  rules_.SetPanelEnabled(true);
  rules_.UpdateFieldStates();
  form_.DropQueuedInput();
}

bool Workflows::ValidateInputs() {
  if (ValidSsidLength(FieldText(form_, Control::EditSSID).c_str()) == 0) {
    form_.SelectAllAndFocus(Control::EditSSID);
    form_.ShowErrorBox(SsidErrorText(language_), UiText(txError, language_));
    return false;
  }
  for (Control field : {Control::EditIPAddress, Control::EditNetmask, Control::EditGateway})
    form_.SetText(field, NormalisedAddressText(FieldText(form_, field)));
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
  settings.mode = form_.Checked(Control::RadioButtonAP) ? kAccessPointMode : kStationMode;
  settings.ssid = FieldText(form_, Control::EditSSID);
  settings.encryption = form_.Encryption();
  settings.password = FieldText(form_, Control::EditPassword);
  settings.ipAddress = AddressFromText(FieldText(form_, Control::EditIPAddress));
  settings.netmask = AddressFromText(FieldText(form_, Control::EditNetmask));
  settings.gateway = AddressFromText(FieldText(form_, Control::EditGateway));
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
