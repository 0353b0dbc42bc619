// Must not compile: the link sits below the settings core.
#include "config/wifi_settings.h"
