/*
 * Converts between UTF-8 and Latin-1 one code point at a time, as a Latin-1 byte's value is its
 * code point. FrontCharacter decodes and AppendUtf8 encodes; no state is kept between calls. For
 * what a byte cannot hold, ToLatin1 substitutes, ExactLatin1 gives up and FirstUncarriedCharacter
 * returns the offender.
 */
#include "platform/latin1_text.h"

#include <cstdint>

namespace pwc {
namespace {

// Larger than any code point, so the callers' tests against 0xFF turn it down too.
constexpr char32_t kInvalid = 0xFFFFFFFF;

// The code point at the front of text, which it then drops: one character, or one byte for
// invalid UTF-8 (kInvalid).
char32_t TakeCodePoint(std::string_view& text) {
  const Utf8Character character = FrontCharacter(text);
  // Dropping at least one byte lets the callers' loops end on invalid text.
  text.remove_prefix(character.length == 0 ? 1 : character.length);
  return character.length == 0 ? kInvalid : character.code;
}

}  // namespace

std::string ToLatin1(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  while (!text.empty()) {
    const char32_t code = TakeCodePoint(text);
    bytes.push_back(code <= 0xFF ? static_cast<char>(code) : '?');
  }
  return bytes;
}

std::string FirstUncarriedCharacter(std::string_view text) {
  while (!text.empty()) {
    const Utf8Character character = FrontCharacter(text);
    if (character.length == 0) return kReplacementCharacter;
    // Must refuse the same characters as ExactLatin1.
    if (character.code == 0 || character.code > 0xFF)
      return std::string(text.substr(0, character.length));
    text.remove_prefix(character.length);
  }
  return {};
}

std::string EightBitTextName() {
  return "Latin-1";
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
  // Without the cast, a signed char 0xE9 would widen to 0xFFFFFFE9.
  for (const char byte : bytes) AppendUtf8(text, static_cast<std::uint8_t>(byte));
  return text;
}

}  // namespace pwc
