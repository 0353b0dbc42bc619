/*
 * Decodes typed hexadecimal into bytes in one pass, after trimming the ends and upper-casing. A
 * high digit waits in pending until a second digit, or a separator, completes its byte.
 */
#include "ui/hex_text.h"

#include <algorithm>
#include <optional>

namespace pwc {
namespace {

bool IsSeparator(unsigned char c) {
  return c == ' ' || c == ',';
}

std::optional<std::uint8_t> HexDigitValue(unsigned char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

// Upper-cases ASCII letters only: a locale's rules could turn a Latin-1 byte >= 0x80 into
// something else, and none of those may ever become a digit or a separator.
void Normalise(std::string& text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // The cast matters where char is signed: bytes from 0x80 up would be negative there and be
  // trimmed as blanks.
  const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), isBlank));
  text.erase(std::find_if_not(text.rbegin(), text.rend(), isBlank).base(), text.end());
}

}  // namespace

HexBytes HexTextToBytes(std::string text) {
  Normalise(text);
  HexBytes result;
  bool firstDigit = true;
  std::uint8_t pending = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (IsSeparator(c)) {
      // Ends a run of odd length: "A,BC" gives 0x0A, 0xBC. Repeated separators add nothing.
      if (!firstDigit) result.bytes.push_back(pending);
      pending = 0;
      firstDigit = true;
      continue;
    }
    const std::optional<std::uint8_t> digit = HexDigitValue(c);
    // A digit still pending is dropped, so "0x41" fails with no bytes.
    if (!digit) {
      result.ok = false;
      break;
    }
    if (!firstDigit) {
      result.bytes.push_back(static_cast<std::uint8_t>(pending << 4 | *digit));
      pending = 0;
      // The text's last character has no partner to wait for: "ABC" gives 0xAB, 0x0C.
      firstDigit = true;
    } else if (i + 1 == text.size()) {
      result.bytes.push_back(*digit);
    } else {
      pending = *digit;
      firstDigit = false;
    }
  }
  return result;
}

}  // namespace pwc
