#pragma once

// Windows' UTF-16 text and error codes as the UTF-8 text the rest of printer-wifi works in.

#include <string>
#include <string_view>

namespace pwc {

// Invalid UTF-8 becomes U+FFFD.
std::wstring WideFromUtf8(std::string_view text);
// An unpaired surrogate becomes U+FFFD.
std::string Utf8FromWide(std::wstring_view text);
// The system's sentence for an error code (GetLastError), without its full stop and line end.
std::string SystemErrorText(unsigned long error);

}  // namespace pwc
