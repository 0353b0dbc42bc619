#pragma once

#include <QByteArray>
#include <QString>
#include <string_view>

// The 8-bit text of the printer and of device paths is Latin-1: byte 0xNN is U+00NN and back,
// so bytes read from the printer survive a save unchanged.

// Window text to 8-bit text. Each character outside Latin-1 becomes one '?'.
QByteArray ToAnsi(const QString& text);

// 8-bit text to window text, byte for byte; NUL bytes included.
QString FromAnsi(std::string_view bytes);
