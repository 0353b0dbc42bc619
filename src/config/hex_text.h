#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pwc {

// Bytes decoded from a password typed as hexadecimal. When ok is false, bytes holds what was
// decoded before the bad character.
struct HexBytes {
  std::vector<std::uint8_t> bytes;
  bool ok = true;
};

// Parses 8-bit text: upper-cases it, trims bytes <= 0x20 from both ends, then reads runs of hex
// digits cut by spaces and commas, two digits a byte, high digit first; a run of odd length ends
// with its last digit alone. Any other byte stops the parse with ok false.
HexBytes HexTextToBytes(std::string text);

// The converter's result buffer holds 29 bytes and the NUL that ends its text.
inline constexpr std::size_t kMaxConvertedPasswordBytes = 29;

inline constexpr char16_t kHexPasswordError[] = u"错误的十六进制密码";

// The text form of a result: its bytes up to the first zero byte, as 8-bit text.
std::string HexPasswordText(std::span<const std::uint8_t> bytes);

// "十六进制: 0xHH,…\n\r字符串:" followed by the text form read as Latin-1.
std::u16string HexPasswordMessage(std::span<const std::uint8_t> bytes);

// One conversion as the converter shows it: the message, and on success the new password.
struct HexPasswordResult {
  bool accepted = false;
  std::u16string message;
  std::string password;  // 8-bit; empty unless accepted
};

// Takes the edit's text already in 8-bit form; HexTextToBytes does the rest of its normalisation.
// Refuses a bad character and a result longer than kMaxConvertedPasswordBytes.
HexPasswordResult ConvertHexPassword(std::string text);

}  // namespace pwc
