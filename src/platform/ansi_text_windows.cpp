// The printer's 8-bit text on Windows: the system's ANSI code page, converted as Windows converts
// it, without best-fit look-alikes ("ā" is not sent as "a"). A code page of UTF-8 (65001, which
// a user can choose in Windows 10 and later) takes no flags and carries every character.
#include <windows.h>

#include <string>

#include "platform/latin1_text.h"
#include "platform/wide_text.h"

namespace pwc {
namespace {

// The 8-bit form of wide; exact is cleared where the code page had to use its default character.
std::string Narrow(std::wstring_view wide, bool& exact) {
  exact = true;
  if (wide.empty()) return {};
  const bool utf8 = GetACP() == CP_UTF8;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  BOOL* reportDefault = utf8 ? nullptr : &usedDefault;
  const int size = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(CP_ACP, flags, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, flags, wide.data(), size, bytes.data(), length, nullptr,
                      reportDefault);
  exact = usedDefault == FALSE;
  return bytes;
}

std::wstring Widen(std::string_view bytes) {
  if (bytes.empty()) return {};
  const int size = static_cast<int>(bytes.size());
  const int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, wide.data(), length);
  return wide;
}

// Carried when the bytes give the character back: what the default character or a best-fit
// substitute stands for does not.
bool Carried(std::string_view character) {
  const std::wstring wide = WideFromUtf8(character);
  bool exact = false;
  const std::string bytes = Narrow(wide, exact);
  return exact && Widen(bytes) == wide;
}

}  // namespace

std::string ToLatin1(std::string_view text) {
  bool exact = false;
  return Narrow(WideFromUtf8(text), exact);
}

std::string FirstUncarriedCharacter(std::string_view text) {
  while (!text.empty()) {
    const Utf8Character character = FrontCharacter(text);
    if (character.length == 0) return kReplacementCharacter;
    const std::string_view one = text.substr(0, character.length);
    if (character.code == 0 || !Carried(one)) return std::string(one);
    text.remove_prefix(character.length);
  }
  return {};
}

std::optional<std::string> ExactLatin1(std::string_view text) {
  if (!FirstUncarriedCharacter(text).empty()) return std::nullopt;
  return ToLatin1(text);
}

std::string Latin1ToUtf8(std::string_view bytes) {
  return Utf8FromWide(Widen(bytes));
}

std::string EightBitTextName() {
  return "code page " + std::to_string(GetACP());
}

}  // namespace pwc
