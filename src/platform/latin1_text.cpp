/*
 * Converts text between UTF-8 and Latin-1 in both directions. ToLatin1 and ExactLatin1 walk their
 * input through TakeCodePoint, which has FrontCharacter decode and check one sequence and then
 * drops at least one byte, so their loops end even on invalid input. They part ways on what does
 * not fit: the first writes '?', the second gives up the whole text.
 */
#include "platform/latin1_text.h"

#include <cstdint>

namespace pwc {
namespace {

constexpr char32_t kInvalid = 0xFFFFFFFF;

// The code point at the front of text, which it then drops: one character, or one byte for
// invalid UTF-8 (kInvalid).
char32_t TakeCodePoint(std::string_view& text) {
  const Utf8Character character = FrontCharacter(text);
  text.remove_prefix(character.length == 0 ? 1 : character.length);
  return character.length == 0 ? kInvalid : character.code;
}

}  // namespace

Utf8Character FrontCharacter(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text.front());
  std::size_t length = 0;
  char32_t code = 0;
  if (lead < 0x80) {
    return {lead, 1};
  }
  // C0 and C1 could only start overlong forms, and F5 and above would pass U+10FFFF, so they end
  // in the length 0 result, as does a stray continuation byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return {};
  }
  // Checked before the loop, so that text[i] stays inside a sequence cut short.
  if (text.size() < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0u) != 0x80u) return {};
    // Six more bits per byte: C3 A9 starts as 3, then 3 << 6 | 0x29 gives 0xE9.
    code = code << 6 | (next & 0x3Fu);
  }
  // Overlong forms, surrogates and anything past U+10FFFF are not UTF-8.
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return {};
  return {code, length};
}

std::string ToLatin1(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  while (!text.empty()) {
    const char32_t code = TakeCodePoint(text);
    // kInvalid is above 0xFF too, so a bad byte takes the same '?' branch.
    bytes.push_back(code <= 0xFF ? static_cast<char>(code) : '?');
  }
  return bytes;
}

std::optional<std::string> ExactLatin1(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  while (!text.empty()) {
    const char32_t code = TakeCodePoint(text);
    if (code == 0 || code > 0xFF) return std::nullopt;
    bytes.push_back(static_cast<char>(code));
  }
  return bytes;
}

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const char byte : bytes) {
    const auto code = static_cast<std::uint8_t>(byte);
    if (code < 0x80) {
      text.push_back(byte);
    } else {
      // 0xE9 splits into 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
      text.push_back(static_cast<char>(0xC0 | code >> 6));
      text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return text;
}

}  // namespace pwc
