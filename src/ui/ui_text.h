#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/form.h"

namespace pwc {

// Ids of the interface texts that exist in English and Chinese.
enum TextId : int {
  txTitle,
  txPrinterFound,
  txPlugIn,
  txVisible,
  txWifiMode,
  txEncryption,
  txPassword,
  txIpAddress,
  txDynamic,
  txNetmask,
  txGateway,
  txPasswordFor,
  txConvert,
  txReadConfig,
  txSaveConfig,
  txSsid,
  txValueError,
  txError,
};

// One interface text in both languages, UTF-8.
struct TextPair {
  const char* english;
  const char* chinese;
};

// The Chinese text when language is 1, else the English one.
std::string InLanguage(const TextPair& text, std::int32_t language);
// The same for the text of id.
std::string UiText(TextId id, std::int32_t language);

// The failures' texts, English in every language; their caption is UiText(txError).
inline constexpr char kReadErrorText[] = "Error Read Config";
inline constexpr char kSaveErrorText[] = "Error Save Config";
// "SSIDValue Error": the two texts with nothing between them.
std::string SsidErrorText(std::int32_t language);

// "Password: the character "€" (U+20AC) cannot be sent to the printer", for a character of a
// field (EditSSID or EditPassword) that the printer's 8-bit text cannot carry; a character that
// shows as nothing (a NUL, a control character) by its number alone.
std::string UnsentCharacterText(Control field, std::string_view character, std::int32_t language);

// Puts the texts on the window as it is created: the title with " QTX-1.0", the labels with ":",
// the boxes and buttons as they are. LabelSSID, the mode buttons and the list keep theirs.
void ApplyTexts(Form& form, std::int32_t language);
// The text a control is made with: what ApplyTexts gives it in language, or its designed caption
// where ApplyTexts gives none.
std::string CaptionAtCreation(Control control, std::int32_t language);

// What a screen reader says for a control: the panels, the pictures and the two "Visible" boxes
// by what they stand for, each field by its label without the colon; empty for a control whose
// caption says it.
std::string SpokenName(Control control, std::int32_t language);
// More for the hex field: what Convert does with it.
std::string HexPasswordHelp(std::int32_t language);

}  // namespace pwc
