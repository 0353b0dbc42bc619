#pragma once

// Windows' UTF-16 text as the UTF-8 text the rest of the program works in, and back.

#include <optional>
#include <string>
#include <string_view>

namespace pwc {

// Invalid UTF-8 becomes U+FFFD.
std::wstring WideFromUtf8(std::string_view text);
// Nothing for invalid UTF-8 (as an unpaired surrogate in a word of the command line comes, by its
// own three bytes), where WideFromUtf8's U+FFFD would stand for other text.
std::optional<std::wstring> ExactWideFromUtf8(std::string_view text);
// An unpaired surrogate becomes U+FFFD, which the 8-bit rule then refuses.
std::string Utf8FromWide(std::wstring_view text);

}  // namespace pwc
