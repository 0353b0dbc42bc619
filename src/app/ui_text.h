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

// The Chinese text of id when language is 1, else the English one.
QString UiText(TextId id, std::int32_t language);

}  // namespace pwc
