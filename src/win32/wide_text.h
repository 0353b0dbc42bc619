#pragma once

#include <string>
#include <string_view>

namespace pwc {

// Window text is UTF-16, the shared rules' text UTF-8.
std::wstring Wide(std::string_view text);
std::string Narrow(std::wstring_view text);

}  // namespace pwc
