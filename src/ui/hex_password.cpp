/*
 * Turns text typed as hexadecimal into a password and the message that shows it. One decoding
 * feeds both: the message lists every byte, while the password stops at the first zero byte.
 */
#include "ui/hex_password.h"

#include <algorithm>
#include <utility>

#include "platform/latin1_text.h"
#include "ui/hex_text.h"

namespace pwc {
namespace {

void AppendHexByte(std::string& out, std::uint8_t byte) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  out += "0x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0x0F];
  out += ',';
}

}  // namespace

std::string HexPasswordText(std::span<const std::uint8_t> bytes) {
  const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
  return std::string(bytes.begin(), end);
}

std::string HexPasswordMessage(std::span<const std::uint8_t> bytes) {
  std::string message = "十六进制: ";
  for (std::uint8_t byte : bytes) AppendHexByte(message, byte);
  message += "\n\r字符串:";
  return message + Latin1ToUtf8(HexPasswordText(bytes));
}

HexPasswordResult ConvertHexPassword(std::string text) {
  const HexBytes decoded = HexTextToBytes(std::move(text));
  // The limit counts bytes before the cut at a zero: 30 bytes are refused even if the first is
  // zero. Empty text is accepted with an empty password.
  if (!decoded.ok || decoded.bytes.size() > kMaxConvertedPasswordBytes)
    return {false, kHexPasswordError, {}};
  return {true, HexPasswordMessage(decoded.bytes), HexPasswordText(decoded.bytes)};
}

}  // namespace pwc
