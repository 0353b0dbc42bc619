#include "link/usb_prn.h"

#include <gtest/gtest.h>
#include <libusb.h>

#include <string>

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
  EXPECT_FALSE(prn.Open());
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
  EXPECT_FALSE(prn.Open());
  EXPECT_EQ(prn.handle, nullptr);
  prn.Close();

  printer.SetClaimRefused(false);
  EXPECT_TRUE(prn.Open());
}

}  // namespace
