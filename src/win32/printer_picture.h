#pragma once

#include <windows.h>

namespace pwc {

// The 32 × 32 printer of the presence strip into box's top left corner: in colour for an
// attached printer, greyed with its light off for a missing one. The background stays as it is.
void DrawPrinterPicture(HDC dc, const RECT& box, bool attached);

}  // namespace pwc
