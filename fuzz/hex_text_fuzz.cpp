// HexTextToBytes on arbitrary bytes: it refuses a text only for a byte that is neither a hex
// digit nor a separator once the ends are trimmed; its bytes are those of a decoding run by run;
// it never makes more than (n + 1) / 2 bytes of n; its bytes written out as hex read back as
// themselves; and ConvertHexPassword agrees with it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "ui/hex_password.h"
#include "ui/hex_text.h"

namespace pwc {
namespace {

bool IsHexOrSeparator(char c) {
  return std::string_view("0123456789ABCDEFabcdef ,").find(c) != std::string_view::npos;
}

bool IsTrimmed(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

std::uint8_t DigitValue(char c) {
  const auto at = std::string_view("0123456789abcdef").find(c | 0x20);
  return static_cast<std::uint8_t>(at);
}

// Separators cut the text into runs of digits; a run gives its digits two at a time, high digit
// first, and then an odd last digit alone, unless the run is cut off before a separator closes it.
std::vector<std::uint8_t> DecodeByRuns(std::string_view text, bool lastRunClosed) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find_first_of(" ,", start);
    const bool closed = end != std::string_view::npos || lastRunClosed;
    if (end == std::string_view::npos) end = text.size();
    const std::string_view run = text.substr(start, end - start);
    for (std::size_t i = 0; i + 1 < run.size(); i += 2)
      bytes.push_back(static_cast<std::uint8_t>(DigitValue(run[i]) << 4 | DigitValue(run[i + 1])));
    if (run.size() % 2 == 1 && closed) bytes.push_back(DigitValue(run.back()));
    start = end + 1;
  }
  return bytes;
}

std::string AsHex(const std::vector<std::uint8_t>& bytes, const char* format) {
  std::string text;
  char piece[4];
  for (std::uint8_t byte : bytes) {
    std::snprintf(piece, sizeof piece, format, byte);
    text += piece;
  }
  return text;
}

void CheckReadsBack(const std::vector<std::uint8_t>& bytes, const char* format) {
  const HexBytes again = HexTextToBytes(AsHex(bytes, format));
  FUZZ_CHECK(again.ok && again.bytes == bytes);
}

int TestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const HexBytes decoded = HexTextToBytes(text);

  const auto first = std::find_if_not(text.begin(), text.end(), IsTrimmed);
  const auto last = std::find_if_not(text.rbegin(), text.rend(), IsTrimmed).base();
  const auto bad = first < last ? std::find_if_not(first, last, IsHexOrSeparator) : last;
  FUZZ_CHECK(decoded.ok == (bad == last));
  // A refused text keeps the bytes before the bad one; a digit still waiting for its pair is lost.
  const std::string_view decodable(text.data() + (first - text.begin()),
                                   first < bad ? static_cast<std::size_t>(bad - first) : 0);
  FUZZ_CHECK(decoded.bytes == DecodeByRuns(decodable, decoded.ok));
  FUZZ_CHECK(decoded.bytes.size() <= (size + 1) / 2);

  CheckReadsBack(decoded.bytes, "%02X ");
  CheckReadsBack(decoded.bytes, "%02x,");
  CheckReadsBack(decoded.bytes, "%02X");

  const HexPasswordResult converted = ConvertHexPassword(text);
  FUZZ_CHECK(converted.accepted ==
             (decoded.ok && decoded.bytes.size() <= kMaxConvertedPasswordBytes));
  if (converted.accepted) {
    const auto zero = std::find(decoded.bytes.begin(), decoded.bytes.end(), std::uint8_t{0});
    FUZZ_CHECK(converted.password == std::string(decoded.bytes.begin(), zero));
  } else {
    FUZZ_CHECK(converted.password.empty() && converted.message == kHexPasswordError);
  }
  return 0;
}

}  // namespace
}  // namespace pwc

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return pwc::TestOneInput(data, size);
}
