#pragma once

#include <QString>
#include <cstdint>

#include "link/prn_channel.h"
#include "link/usb_prn.h"

class TForm1;

// The process-wide objects, made at start-up in this order and released in reverse order at
// exit: the printer connection is closed last, after the remembered address is released.

// 1 selects the Chinese texts, any other value the English ones. Nothing changes it after
// start-up.
extern std::int32_t UiLanguage;
// The one connection to the printer and the request channel bound to it.
extern UsbPrn PrinterConnection;
extern PrnChannel RequestChannel;
// The address the user had in EditIPAddress when "Dynamic" went on in station mode; handed back
// by the first pass with "Dynamic" off.
extern QString RememberedIpText;
// Visibility of the grey indicator pair after the last tick without a printer: 0 or 1.
extern std::int32_t IndicatorBlink;

// The main window; set as soon as its construction begins.
extern TForm1* Form1;
