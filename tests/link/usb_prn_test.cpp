#include "link/usb_prn.h"

#include <gtest/gtest.h>
#include <libusb.h>

#include <string>
#include <vector>

#include "config/config_protocol.h"
#include "link_fixture.h"

namespace {

using printer_sim::Simulator;

TEST(UsbPrn, FindsNothingWithoutPrinter) {
  Simulator simulator;
  UsbPrn prn;
  EXPECT_FALSE(prn.Probe());
  EXPECT_FALSE(prn.Open());
  EXPECT_EQ(prn.handle, nullptr);
  EXPECT_STREQ(prn.devicePath, "");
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
  EXPECT_NE(std::string(prn.devicePath).find("usb:0483:5741@"), std::string::npos)
      << prn.devicePath;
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

  ASSERT_TRUE(prn.OpenPath(printers[1].devicePath.c_str()));
  EXPECT_EQ(prn.devicePath, printers[1].devicePath);
  PrnChannel channel(prn);
  ASSERT_TRUE(SetConfigInt(channel, "WIFI_CONFIG_MODE", 1));
  EXPECT_EQ(second.current().mode, 1);
  prn.Close();

  Failure why = Failure::None;
  EXPECT_FALSE(prn.OpenPath("usb:0483:5740@9-9", &why));
  EXPECT_EQ(why, Failure::NoPrinter);
}

TEST(UsbPrn, UnpluggedPrinterIsNoLongerFoundAndKeepsItsPath) {
  Simulator simulator;
  auto& printer = simulator.AddPrinter(0x574F);
  UsbPrn prn;
  ASSERT_TRUE(WaitForProbe(prn, true));
  const std::string path = prn.devicePath;
  EXPECT_EQ(path.rfind("usb:0483:574f@", 0), 0u) << path;

  printer.Unplug();
  ASSERT_TRUE(WaitForProbe(prn, false));
  EXPECT_EQ(prn.devicePath, path);
  EXPECT_EQ(prn.handle, nullptr);
  Failure why = Failure::None;
  EXPECT_FALSE(prn.Open(&why));
  EXPECT_EQ(why, Failure::NoPrinter);
  EXPECT_EQ(prn.handle, nullptr);
  prn.Close();
  EXPECT_EQ(prn.handle, nullptr);
}

TEST(UsbPrn, OpenClaimsAndCloseReleases) {
  Simulator simulator;
  simulator.AddPrinter(0x5740);
  UsbPrn prn;
  ASSERT_TRUE(WaitForProbe(prn, true));
  ASSERT_TRUE(prn.Open());
  libusb_device_handle* const opened = prn.handle;
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(prn.endpointIn & 0x80, 0x80);
  EXPECT_EQ(prn.endpointOut & 0x80, 0x00);
  EXPECT_TRUE(prn.Open()) << "a second open keeps the device";
  EXPECT_EQ(prn.handle, opened);

  prn.Close();
  EXPECT_EQ(prn.handle, nullptr);
  prn.Close();
  EXPECT_EQ(prn.handle, nullptr);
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
  Failure why = Failure::None;
  EXPECT_FALSE(prn.Open(&why));
  EXPECT_EQ(why, Failure::Busy);
  EXPECT_EQ(prn.handle, nullptr);
  prn.Close();

  printer.SetClaimRefused(false);
  EXPECT_TRUE(prn.Open());
}

}  // namespace
