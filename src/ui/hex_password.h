#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace pwc {

// The converter's result buffer holds 29 bytes and the NUL that ends its text.
inline constexpr std::size_t kMaxConvertedPasswordBytes = 29;

inline constexpr char kHexPasswordError[] = "错误的十六进制密码";

// The text form of a result: its bytes up to the first zero byte, as 8-bit text.
std::string HexPasswordText(std::span<const std::uint8_t> bytes);

// "十六进制: 0xHH,…\n\r字符串:" followed by the text form read as Latin-1; UTF-8.
std::string HexPasswordMessage(std::span<const std::uint8_t> bytes);

// One conversion as the converter shows it: the message, and on success the new password.
struct HexPasswordResult {
  bool accepted = false;
  std::string message;   // UTF-8
  std::string password;  // 8-bit; empty unless accepted
};

// Takes the edit's text already in 8-bit form; HexTextToBytes does the rest of its normalisation.
// Refuses a bad character and a result longer than kMaxConvertedPasswordBytes.
HexPasswordResult ConvertHexPassword(std::string text);

}  // namespace pwc
