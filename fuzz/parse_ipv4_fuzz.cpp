// ParseIPv4 on arbitrary text: all four bytes are always written, leading white space changes
// nothing, and the text FormatIPv4 writes reads back as the same address.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "config/address_text.h"
#include "fuzz_check.h"

namespace pwc {
namespace {

IPv4Address Parsed(const std::string& text, std::uint8_t fill) {
  IPv4Address address;
  std::memset(address.bytes, fill, sizeof address.bytes);
  ParseIPv4(text.c_str(), address);
  return address;
}

bool Same(const IPv4Address& a, const IPv4Address& b) {
  return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
}

int TestOneInput(const std::uint8_t* data, std::size_t size) {
  // The parser sees the text up to the first NUL, as a C string.
  const std::string text(reinterpret_cast<const char*>(data), size);

  // A byte left unwritten would keep its fill and tell the two runs apart.
  const IPv4Address address = Parsed(text, 0x00);
  FUZZ_CHECK(Same(address, Parsed(text, 0xFF)));
  FUZZ_CHECK(Same(address, Parsed(" \t\n" + text, 0xA5)));

  const std::string formatted = FormatIPv4(address);
  FUZZ_CHECK(formatted.size() >= 7 && formatted.size() <= 15);
  FUZZ_CHECK(Same(Parsed(formatted, 0x5A), address));
  return 0;
}

}  // namespace
}  // namespace pwc

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return pwc::TestOneInput(data, size);
}
