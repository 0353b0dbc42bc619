#pragma once

#include <cstdint>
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

}  // namespace pwc
