#pragma once

#include <QIcon>
#include <QPixmap>

namespace pwc {

// The 32 × 32 printer of the presence strip: in colour while one is attached, in grey while
// none is. Painted at devicePixelRatio so that it stays sharp on high-DPI screens.
QPixmap PrinterPicture(bool attached, qreal devicePixelRatio);

// The application icon at 16, 32 and 48 px, and at twice 32 and 48 for high-DPI
// screens.
QIcon ApplicationIcon();

}  // namespace pwc
