#include "cli/output.h"

#include <QIODevice>

namespace pwc {

QString Printable(const QString& text) {
  QString printable;
  printable.reserve(text.size());
  for (const QChar character : text) {
    switch (character.category()) {
      case QChar::Other_Control:
      case QChar::Other_Format:
      case QChar::Separator_Line:
      case QChar::Separator_Paragraph:
        printable += character.unicode() <= 0xFF
                         ? QStringLiteral("\\x%1").arg(character.unicode(), 2, 16, QChar('0'))
                         : QStringLiteral("\\u%1").arg(character.unicode(), 4, 16, QChar('0'));
        break;
      default:
        printable += character;
    }
  }
  return printable;
}

std::optional<QString> OutputError(QTextStream& stream) {
  stream.flush();
  if (stream.status() == QTextStream::Ok) return std::nullopt;
  const QIODevice* device = stream.device();
  return device != nullptr ? device->errorString() : QStringLiteral("write error");
}

}  // namespace pwc
