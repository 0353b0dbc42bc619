// Must not compile: the settings core sits below the windows' shared rules.
#include "ui/workflows.h"
