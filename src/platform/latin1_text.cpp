#include "platform/latin1_text.h"

#include <QByteArrayView>

namespace pwc {

QByteArray ToLatin1(const QString& text) {
  // toLatin1 writes one '?' per UTF-16 unit above U+00FF, so "??" for a character beyond
  // U+FFFF; fold each surrogate pair into one unit first.
  QString folded;
  folded.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const bool pair =
        text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
    folded += pair ? QChar(QChar::ReplacementCharacter) : text[i];
    if (pair) ++i;
  }
  return folded.toLatin1();
}

std::optional<std::string> ExactLatin1(const QString& text) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(text.size()));
  for (const QChar character : text) {
    const char16_t unit = character.unicode();
    if (unit == 0 || unit > 0xFF) return std::nullopt;
    bytes.push_back(static_cast<char>(unit));
  }
  return bytes;
}

QString FromLatin1(std::string_view bytes) {
  return QString::fromLatin1(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

}  // namespace pwc
