// Must not compile: the shared rules sit below the windows that apply them.
#include "app/main_window.h"
