#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pwc {

// The 8-bit text of the printer and of device paths, and UTF-8 on this side. On Linux it is
// Latin-1: byte 0xNN is U+00NN and back, so bytes read from the printer survive a save unchanged.
// On Windows it is the system's ANSI code page, as Windows programs have it
// (ansi_text_windows.cpp): 1252 gives 0x80 as "€", 936 reads B4 F2 D3 A1 as "打印".

// UTF-8 text to 8-bit text. Each character the 8-bit text lacks becomes one '?', and so does each
// byte that is not part of valid UTF-8; nothing is replaced by a look-alike.
std::string ToLatin1(std::string_view text);

// The 8-bit text of a value bound for the printer, only when it carries the text exactly: nothing
// for a character the 8-bit text lacks (a Chinese character on Linux or under code page 1252, an
// emoji), for invalid UTF-8 and for a NUL, which would end the text early on the printer.
std::optional<std::string> ExactLatin1(std::string_view text);

// The first character of text that ExactLatin1 refuses, as UTF-8 ("\0" for a NUL, U+FFFD for
// invalid UTF-8); empty when it carries all of it.
std::string FirstUncarriedCharacter(std::string_view text);

// 8-bit text to UTF-8, byte for byte; NUL bytes included.
std::string Latin1ToUtf8(std::string_view bytes);

// What the 8-bit text is, for a message: "Latin-1", or on Windows "code page 1252".
std::string EightBitTextName();

// The character at the front of UTF-8 text (not empty) and the length of its sequence; length 0
// when the text does not start with valid UTF-8 (an overlong form, a surrogate, a sequence cut
// short).
struct Utf8Character {
  char32_t code = 0;
  std::size_t length = 0;
};
Utf8Character FrontCharacter(std::string_view text);

// Appends the UTF-8 sequence of code (at most U+10FFFF) to text. A surrogate gets the three bytes
// its number would have, which no UTF-8 text holds and every reader of UTF-8 refuses.
void AppendUtf8(std::string& text, char32_t code);

inline constexpr char kReplacementCharacter[] = "\uFFFD";

}  // namespace pwc
