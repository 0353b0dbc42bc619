#pragma once

#include <QByteArray>
#include <QString>
#include <string_view>

namespace pwc {

// The 8-bit text of the printer and of device paths is Latin-1: byte 0xNN is U+00NN and back,
// so bytes read from the printer survive a save unchanged.

// Window text to 8-bit text. Each character outside Latin-1 becomes one '?'.
QByteArray ToLatin1(const QString& text);

// 8-bit text to window text, byte for byte; NUL bytes included.
QString FromLatin1(std::string_view bytes);

}  // namespace pwc
