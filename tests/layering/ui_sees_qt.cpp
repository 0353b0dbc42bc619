// Must not compile: the rules both windows share build without Qt.
#include <QString>
