// Must not compile: config sits below the window.
#include "app/main_window.h"
