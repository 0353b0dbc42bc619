#pragma once

// Windows' UTF-16 text as the UTF-8 text the rest of the program works in, and back.

#include <string>
#include <string_view>

namespace pwc {

// Invalid UTF-8 becomes U+FFFD.
std::wstring WideFromUtf8(std::string_view text);
// An unpaired surrogate becomes U+FFFD, which the 8-bit rule then refuses.
std::string Utf8FromWide(std::wstring_view text);

}  // namespace pwc
