// ValidSsidLength on arbitrary text: the text's length when every byte is one of A-Z a-z 0-9 - _ .
// and the text is not empty; 0 otherwise.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "config/address_text.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string copy(reinterpret_cast<const char*>(data), size);
  const std::string_view text(copy.c_str());  // up to the first NUL, as the function sees it

  constexpr std::string_view kAllowed =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.";
  const bool allAllowed = std::all_of(
      text.begin(), text.end(), [&](char c) { return kAllowed.find(c) != std::string_view::npos; });
  const std::size_t expected = allAllowed ? text.size() : 0;
  FUZZ_CHECK(pwc::ValidSsidLength(copy.c_str()) == static_cast<std::int32_t>(expected));
  return 0;
}
