// Inputs that the exchange fuzz target found to break the link code, kept as plain tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <span>

#include "link/prn_channel.h"
#include "link/usb_prn.h"

namespace pwc {
namespace {

// An empty request has no bytes behind it: its null data pointer once reached memcpy, which is
// undefined even for a count of 0.
TEST(ExchangeFindings, EmptyRequestWithoutPrinterFailsCleanly) {
  UsbPrn prn;
  PrnChannel channel{prn};
  std::uint8_t response[256];
  std::fill(std::begin(response), std::end(response), 0xA5);

  const Result result =
      channel.Transact(std::span<const std::uint8_t>(), response, std::chrono::milliseconds(10));
  EXPECT_EQ(result.failure, Failure::NoPrinter);
  EXPECT_TRUE(
      std::all_of(std::begin(response), std::end(response), [](auto b) { return b == 0xA5; }));
}

}  // namespace
}  // namespace pwc
