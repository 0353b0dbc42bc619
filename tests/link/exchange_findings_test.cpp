// Inputs that the exchange fuzz target found to break the link code, kept as plain tests.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <span>

#include "link/prn_channel.h"
#include "link/usb_prn.h"

namespace {

// An empty request has no bytes behind it: copying it into lastRequest handed memcpy a null
// pointer (undefined even for a count of 0).
TEST(ExchangeFindings, EmptyRequestIsCopiedAsNothing) {
  UsbPrn prn;
  PrnChannel channel{prn};
  channel.lastRequest[0] = 0x1F;
  channel.lastRequestLength = 1;
  std::uint8_t response[256] = {};
  std::uint32_t count = 99;
  Failure why = Failure::None;

  EXPECT_FALSE(channel.Transact(std::span<const std::uint8_t>(), response, count,
                                std::chrono::milliseconds(10), &why));
  EXPECT_EQ(why, Failure::NoPrinter);
  EXPECT_EQ(channel.lastRequestLength, 0);
  EXPECT_EQ(count, 0u);
}

}  // namespace
