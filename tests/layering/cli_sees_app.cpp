// Must not compile: the command line and the window never include each other.
#include "app/main_window.h"
