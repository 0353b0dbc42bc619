#pragma once

#include <QString>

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

// The Chinese text of id when UiLanguage is 1 at the moment of the call, else the English one.
QString UiText(TextId id);
