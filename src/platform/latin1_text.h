#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pwc {

// The 8-bit text of the printer and of device paths is Latin-1: byte 0xNN is U+00NN and back,
// so bytes read from the printer survive a save unchanged. Text on this side is UTF-8.

// UTF-8 text to 8-bit text. Each character outside Latin-1 becomes one '?', and so does each
// byte that is not part of valid UTF-8.
std::string ToLatin1(std::string_view text);

// The 8-bit text of a value bound for the printer, only when it carries the text exactly: nothing
// for a character outside Latin-1 (a Chinese character, an emoji), for invalid UTF-8 and for a
// NUL, which would end the text early on the printer.
std::optional<std::string> ExactLatin1(std::string_view text);

// 8-bit text to UTF-8, byte for byte; NUL bytes included.
std::string Latin1ToUtf8(std::string_view bytes);

// The character at the front of UTF-8 text (not empty) and the length of its sequence; length 0
// when the text does not start with valid UTF-8 (an overlong form, a surrogate, a sequence cut
// short).
struct Utf8Character {
  char32_t code = 0;
  std::size_t length = 0;
};
Utf8Character FrontCharacter(std::string_view text);

}  // namespace pwc
