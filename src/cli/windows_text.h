#pragma once

// Windows' error codes as the UTF-8 text the rest of printer-wifi works in.

#include <string>
#include <string_view>

#include "platform/wide_text.h"

namespace pwc {

// The system's sentence for an error code (GetLastError), without its full stop and line end.
std::string SystemErrorText(unsigned long error);

}  // namespace pwc
