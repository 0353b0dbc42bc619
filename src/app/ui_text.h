#pragma once

#include <QString>
#include <cstdint>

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

// One interface text in both languages.
struct TextPair {
  const char* english;
  const char* chinese;  // UTF-8
};

// The Chinese text when language is 1, else the English one.
QString InLanguage(const TextPair& text, std::int32_t language);
// The same for the text of id.
QString UiText(TextId id, std::int32_t language);

}  // namespace pwc
