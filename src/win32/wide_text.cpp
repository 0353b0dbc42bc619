/*
 * Converts text between UTF-8 and UTF-16 in two passes, one to measure and one to fill.
 */
#include "win32/wide_text.h"

#include <windows.h>

namespace pwc {

std::wstring Wide(std::string_view text) {
  // A size of 0 makes the conversion call fail, so empty text returns early.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // The explicit size keeps a terminator out of the count: the two bytes of "é" give length 1.
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

// A lone surrogate becomes U+FFFD, which the 8-bit rule then refuses or replaces.
std::string Narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

}  // namespace pwc
