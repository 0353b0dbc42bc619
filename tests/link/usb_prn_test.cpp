#include "link/usb_prn.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "config/config_protocol.h"
#include "link_fixture.h"
#include "simulator_test.h"

namespace pwc {
namespace {

using printer_sim::Simulator;

TEST(UsbPrn, FindsNothingWithoutPrinter) {
  Simulator simulator;
  UsbPrn prn;
  EXPECT_FALSE(prn.Probe());
  EXPECT_EQ(prn.Open().failure, Failure::NoPrinter);
  EXPECT_FALSE(prn.IsOpen());
  EXPECT_STREQ(prn.DevicePath(), "");
  prn.Close();
}

TEST(UsbPrn, LowestProductIdWins) {
  Simulator simulator;
  simulator.AddPrinter(0x5745);
  simulator.AddPrinter(0x5741);
  UsbPrn prn;
  ASSERT_TRUE(WaitForProbe(prn, true));
  // Both are attached by now; the probe that saw the first may not have seen the second.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(prn.Probe());
  EXPECT_NE(std::string(prn.DevicePath()).find("usb:0483:5741@"), std::string::npos)
      << prn.DevicePath();
}

TEST(UsbPrn, ListsEveryPrinterAndOpensTheOneChosen) {
  Simulator simulator;
  auto& second = simulator.AddPrinter(0x5745);
  simulator.AddPrinter(0x5741);
  UsbPrn prn;
  std::vector<PrinterInfo> printers;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while ((printers = prn.ListPrinters()).size() < 2 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(printers.size(), 2u);
  EXPECT_EQ(printers[0].productId, 0x5741);
  EXPECT_EQ(printers[1].productId, 0x5745);
  EXPECT_EQ(printers[1].port, second.portPath().substr(second.portPath().find('-') + 1));
  EXPECT_TRUE(printers[1].accessible);
  EXPECT_EQ(prn.AttachedPaths(),
            (std::vector<std::string>{printers[0].devicePath, printers[1].devicePath}));
  // The node a permission failure names is the one the device list leads to.
  EXPECT_THAT(printers[1].deviceNode, testing::MatchesRegex("/dev/bus/usb/001/[0-9]{3}"));
  EXPECT_NE(printers[0].deviceNode, printers[1].deviceNode);
  EXPECT_TRUE(std::filesystem::exists(printers[1].deviceNode)) << printers[1].deviceNode;

  ASSERT_TRUE(prn.OpenPath(printers[1].devicePath));
  EXPECT_EQ(prn.DevicePath(), printers[1].devicePath);
  EXPECT_EQ(prn.DeviceNode(), printers[1].deviceNode);
  PrnChannel channel(prn);
  ASSERT_TRUE(SetConfigInt(channel, kKeyMode, 1));
  EXPECT_EQ(second.current().mode, 1);
  prn.Close();

  EXPECT_EQ(prn.OpenPath("usb:0483:5740@9-9").failure, Failure::NoPrinter);
}

TEST(UsbPrn, UnpluggedPrinterIsNoLongerFoundAndKeepsItsPath) {
  Simulator simulator;
  auto& printer = simulator.AddPrinter(0x574F);
  UsbPrn prn;
  ASSERT_TRUE(WaitForProbe(prn, true));
  const std::string path = prn.DevicePath();
  EXPECT_EQ(path.rfind("usb:0483:574f@", 0), 0u) << path;

  printer.Unplug();
  ASSERT_TRUE(WaitForProbe(prn, false));
  EXPECT_EQ(prn.DevicePath(), path);
  EXPECT_FALSE(prn.IsOpen());
  EXPECT_EQ(prn.Open().failure, Failure::NoPrinter);
  EXPECT_FALSE(prn.IsOpen());
  prn.Close();
  EXPECT_FALSE(prn.IsOpen());
}

// A printer that leaves and is back before anyone looks at the device list has still left.
TEST(UsbPrn, CountsADepartureThatNoListingSaw) {
  Simulator simulator;
  auto& printer = simulator.AddPrinter(0x5740);
  UsbPrn prn;
  ASSERT_TRUE(WaitForProbe(prn, true));
  const std::string path = prn.DevicePath();
  EXPECT_EQ(prn.Departures(path), 0);

  printer.Unplug();
  printer.Plug();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (prn.Departures(path) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(prn.Departures(path), 1);
  EXPECT_EQ(prn.Departures("usb:0483:5740@9-9"), 0);
  EXPECT_TRUE(WaitForProbe(prn, true));
}

// The connections of one run share one bus: a printer that left and came back is counted once,
// and every connection over the bus sees it, whichever of them ran libusb's events.
TEST(UsbPrn, ConnectionsOverOneBusSeeEachDepartureOnce) {
  Simulator simulator;
  auto& leaving = simulator.AddPrinter(0x5740);
  simulator.AddPrinter(0x5741);
  UsbBus bus;
  UsbPrn first(bus);
  UsbPrn second(bus);
  ASSERT_TRUE(WaitForProbe(first, true));
  const std::vector<std::string> paths = second.AttachedPaths();
  ASSERT_EQ(paths.size(), 2U);

  leaving.Unplug();
  leaving.Plug();
  WaitFor([&] { return first.Departures(paths[0]) + second.Departures(paths[0]) >= 2; });
  EXPECT_EQ(first.Departures(paths[0]), 1);
  EXPECT_EQ(second.Departures(paths[0]), 1);
  EXPECT_EQ(bus.Departures(paths[0]), 1);
  EXPECT_EQ(first.Departures(paths[1]), 0);
}

// Threads that wait on one bus, each for its own printer, are each woken by that printer leaving
// and by its coming back, whichever of them runs libusb's events meanwhile; none by the others'.
TEST(UsbBus, EachWaiterWakesWhenItsOwnPrinterLeavesAndWhenItComesBack) {
  constexpr std::size_t kPrinters = 4;
  constexpr std::size_t kOrder[kPrinters] = {2, 0, 3, 1};
  Simulator simulator;
  std::vector<printer_sim::Printer*> printers;
  for (std::size_t i = 0; i < kPrinters; ++i) {
    printers.push_back(&simulator.AddPrinter(static_cast<std::uint16_t>(0x5740 + i)));
  }
  UsbBus bus;
  UsbPrn prn(bus);
  std::vector<std::string> paths;
  WaitFor([&] { return (paths = prn.AttachedPaths()).size() >= kPrinters; });
  ASSERT_EQ(paths.size(), kPrinters);

  struct Waiter {
    int before = 0;
    bool left = false;    // the first wait saw a change
    bool away = false;    // and the printer was off the bus then
    bool back = false;    // the second wait saw one more
    bool listed = false;  // and the printer was on the bus again
    std::atomic<bool> woken{false};
  };
  std::vector<Waiter> waiters(kPrinters);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < kPrinters; ++i) {
    waiters[i].before = bus.Changes(paths[i]);
    threads.emplace_back([&, i] {
      Waiter& waiter = waiters[i];
      waiter.left = bus.AwaitChange(paths[i], waiter.before, until);
      waiter.away = !printers[i]->attached();
      waiter.woken = true;
      waiter.back = bus.AwaitChange(paths[i], waiter.before + 1, until);
      waiter.listed = printers[i]->attached();
    });
  }
  // One printer at a time, each once its waiter has seen it leave.
  for (const std::size_t i : kOrder) {
    printers[i]->Unplug();
    WaitFor([&] { return waiters[i].woken.load(); });
  }
  for (const std::size_t i : kOrder) printers[i]->Plug();
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < kPrinters; ++i) {
    SCOPED_TRACE(paths[i]);
    EXPECT_TRUE(waiters[i].left);
    EXPECT_TRUE(waiters[i].away);
    EXPECT_TRUE(waiters[i].back);
    EXPECT_TRUE(waiters[i].listed);
    EXPECT_EQ(bus.Changes(paths[i]), waiters[i].before + 2);
    EXPECT_EQ(bus.Departures(paths[i]), 1);
  }
  EXPECT_FALSE(bus.AwaitChange(paths[0], bus.Changes(paths[0]),
                               std::chrono::steady_clock::now() + std::chrono::milliseconds(50)));
}

TEST(UsbPrn, OpenClaimsAndCloseReleases) {
  Simulator simulator;
  auto& printer = simulator.AddPrinter(0x5740);
  UsbPrn prn;
  ASSERT_TRUE(WaitForProbe(prn, true));
  ASSERT_TRUE(prn.Open());
  EXPECT_TRUE(prn.IsOpen());
  // The printer takes and answers transfers on its bulk OUT and IN endpoints only: an exchange
  // that goes through shows both were found, each in its direction.
  PrnChannel channel(prn);
  EXPECT_TRUE(SetConfigInt(channel, kKeyMode, 1));
  EXPECT_EQ(printer.current().mode, 1);
  // With every new claim refused, only the device already open can serve a second open.
  printer.SetClaimRefused(true);
  EXPECT_TRUE(prn.Open()) << "a second open keeps the device";
  std::int32_t mode = 0;
  EXPECT_TRUE(GetConfigInt(channel, kKeyMode, mode));
  EXPECT_EQ(mode, 1);
  printer.SetClaimRefused(false);

  prn.Close();
  EXPECT_FALSE(prn.IsOpen());
  prn.Close();
  EXPECT_FALSE(prn.IsOpen());
  // Released: the device can be claimed again.
  ASSERT_TRUE(prn.Open());
  prn.Close();
}

TEST(UsbPrn, OpenFailsCleanlyWhenAnotherProgramHoldsThePrinter) {
  Simulator simulator;
  auto& printer = simulator.AddPrinter(0x5740);
  printer.SetClaimRefused(true);
  UsbPrn prn;
  ASSERT_TRUE(WaitForProbe(prn, true));
  EXPECT_EQ(prn.Open().failure, Failure::Busy);
  EXPECT_FALSE(prn.IsOpen());
  prn.Close();

  printer.SetClaimRefused(false);
  EXPECT_TRUE(prn.Open());
}

}  // namespace
}  // namespace pwc
