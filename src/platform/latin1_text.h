#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace pwc {

// The 8-bit text of the printer and of device paths is Latin-1: byte 0xNN is U+00NN and back,
// so bytes read from the printer survive a save unchanged.

// Window text to 8-bit text. Each character outside Latin-1 becomes one '?'.
QByteArray ToLatin1(const QString& text);

// The 8-bit text of a value bound for the printer, only when it carries the text exactly: nothing
// for a character outside Latin-1 (a Chinese character, an emoji, the U+FFFD that stands for
// invalid UTF-8) and for a NUL, which would end the text early on the printer.
std::optional<std::string> ExactLatin1(const QString& text);

// 8-bit text to window text, byte for byte; NUL bytes included.
QString FromLatin1(std::string_view bytes);

}  // namespace pwc
