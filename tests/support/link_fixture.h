#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "link/prn_channel.h"
#include "link/usb_prn.h"
#include "simulated_printer.h"

namespace pwc {

// libusb learns of a device that was plugged in or out from a hot-plug event.
inline bool WaitForProbe(UsbPrn& prn, bool found) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (prn.Probe() != found) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A simulator with one printer and the tool's connection to it, opened.
class OpenPrinterTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WaitForProbe(prn, true));
    ASSERT_TRUE(prn.Open());
  }

  printer_sim::Simulator simulator;
  printer_sim::Printer& printer = simulator.AddPrinter(0x5740);
  UsbPrn prn;
  PrnChannel channel{prn};
};

}  // namespace pwc
