#pragma once

// What printer-wifi prints for people, and whether it got out.

#include <QString>
#include <QTextStream>
#include <optional>

namespace pwc {

// text with each control character (C0, DEL, C1) and each invisible format or line-separator
// character written as \xNN or \uNNNN, so that a value from the printer cannot move the cursor,
// retitle the terminal or forge a line of output.
QString Printable(const QString& text);

// Flushes stream; the reason when anything written to it was lost (a full disk, a closed
// descriptor), else nothing.
std::optional<QString> OutputError(QTextStream& stream);

}  // namespace pwc
