#pragma once

#include <QString>

namespace pwc {

// Modal error box: the Critical icon, one OK button and caption. Returns when it is closed.
void ShowErrorBox(const QString& text, const QString& caption);

// Modal plain message without an icon, one OK button, the application's name as caption.
void ShowPlainMessage(const QString& text);

}  // namespace pwc
