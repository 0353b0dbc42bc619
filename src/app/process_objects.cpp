#include "app/process_objects.h"

// One translation unit, so the definition order is the order of construction, and destruction
// runs in reverse.
std::int32_t UiLanguage = 0;
UsbPrn PrinterConnection;
PrnChannel RequestChannel{PrinterConnection};
QString RememberedIpText;
std::int32_t IndicatorBlink = 0;

TForm1* Form1 = nullptr;
