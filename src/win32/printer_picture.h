#pragma once

#include <windows.h>

namespace pwc {

// The printer of the presence strip, drawn on a 32 × 32 grid stretched over box: in colour for an
// attached printer, greyed with its light off for a missing one. The background stays as it is.
void DrawPrinterPicture(HDC dc, const RECT& box, bool attached);

}  // namespace pwc
