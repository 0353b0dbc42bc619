/*
 * Fetches the system's message for an error code as UTF-8 and trims its end, or falls back to the
 * number.
 */
#include "cli/windows_text.h"

#include <windows.h>

namespace pwc {

std::string SystemErrorText(unsigned long error) {
  wchar_t* message = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::string text = length > 0 ? Utf8FromWide({message, length}) : std::string();
  // FormatMessageW allocated this buffer; after a failure it is still null, which LocalFree
  // accepts.
  LocalFree(message);
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == '.' || text.back() == ' ')) {
    text.pop_back();
  }
  // Empty also when trimming left nothing.
  return text.empty() ? "system error " + std::to_string(error) : text;
}

}  // namespace pwc
