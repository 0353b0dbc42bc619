#pragma once

// The window's QString fields over the shared 8-bit text rules (platform/latin1_text.h).

#include <QString>
#include <optional>
#include <string>
#include <string_view>

#include "platform/latin1_text.h"

namespace pwc {

// Each character outside Latin-1 becomes one '?'.
inline std::string ToLatin1(const QString& text) {
  return ToLatin1(text.toStdString());
}

// Nothing unless Latin-1 carries the text exactly (see ExactLatin1 of UTF-8 text).
inline std::optional<std::string> ExactLatin1(const QString& text) {
  return ExactLatin1(text.toStdString());
}

// 8-bit text to window text, byte for byte; NUL bytes included.
inline QString FromLatin1(std::string_view bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace pwc
