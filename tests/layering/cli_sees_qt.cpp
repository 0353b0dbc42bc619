// Must not compile: the command line builds without Qt.
#include <QString>
