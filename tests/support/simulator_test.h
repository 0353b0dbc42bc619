#pragma once

// Tests against simulated printers. Register them with pwc_add_test(... SIMULATOR) so that they
// run under umockdev-wrapper.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "simulated_printer.h"

// Polls condition until it holds or timeout passes; the result of the last poll. libusb sees a
// printer come or go only after its hot-plug event, a few milliseconds after Plug or Unplug.
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(3)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Waits until a printer told to restart has left the bus and is back, as programs see it: a
// program that starts now lists it and can open it.
inline bool WaitUntilRestarted(const printer_sim::Printer& printer,
                               std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  return WaitFor([&] { return !printer.restarting() && printer.attached(); }, timeout);
}

// One simulator per test; the test adds the printers it needs.
class SimulatorTest : public testing::Test {
 protected:
  printer_sim::Simulator simulator;
};
