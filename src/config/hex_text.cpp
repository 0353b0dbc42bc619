#include "config/hex_text.h"

#include <algorithm>
#include <optional>
#include <utility>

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
  // The cast matters where char is signed: a byte such as 0xE9 would be negative there and be
  // trimmed as blank.
  const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), isBlank));
  text.erase(std::find_if_not(text.rbegin(), text.rend(), isBlank).base(), text.end());
}

void AppendHexByte(std::u16string& out, std::uint8_t byte) {
  constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  out += u"0x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0x0F];
  out += u',';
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
      // A lone digit before a separator becomes a whole byte: "A BC" gives 0A BC. Repeated
      // separators add nothing.
      if (!firstDigit) result.bytes.push_back(pending);
      pending = 0;
      firstDigit = true;
      continue;
    }
    const std::optional<std::uint8_t> digit = HexDigitValue(c);
    // A pending digit is dropped here: "12 3G" leaves only 12.
    if (!digit) {
      result.ok = false;
      break;
    }
    if (!firstDigit) {
      result.bytes.push_back(static_cast<std::uint8_t>(pending << 4 | *digit));
      pending = 0;
      // The last digit has no partner to wait for, so "ABC" gives AB 0C.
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

std::string HexPasswordText(std::span<const std::uint8_t> bytes) {
  const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
  return std::string(bytes.begin(), end);
}

std::u16string HexPasswordMessage(std::span<const std::uint8_t> bytes) {
  std::u16string message = u"十六进制: ";
  for (std::uint8_t byte : bytes) AppendHexByte(message, byte);
  message += u"\n\r字符串:";
  // Each byte of the text form is the Latin-1 character of the same value.
  for (const char c : HexPasswordText(bytes))
    message += static_cast<char16_t>(static_cast<unsigned char>(c));
  return message;
}

HexPasswordResult ConvertHexPassword(std::string text) {
  const HexBytes decoded = HexTextToBytes(std::move(text));
  if (!decoded.ok || decoded.bytes.size() > kMaxConvertedPasswordBytes)
    return {false, kHexPasswordError, {}};
  return {true, HexPasswordMessage(decoded.bytes), HexPasswordText(decoded.bytes)};
}

}  // namespace pwc
