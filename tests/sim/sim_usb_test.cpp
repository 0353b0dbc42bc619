#include <gtest/gtest.h>
#include <libusb.h>

#include <thread>

#include "simulated_printer.h"

TEST(Exp, Basic) {
  printer_sim::Simulator sim;
  libusb_context* ctx = nullptr;
  ASSERT_EQ(libusb_init(&ctx), 0);
  auto& p = sim.AddPrinter(0x5740);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  libusb_device_handle* h = libusb_open_device_with_vid_pid(ctx, 0x0483, 0x5740);
  ASSERT_NE(h, nullptr);
  libusb_set_auto_detach_kernel_driver(h, 1);
  ASSERT_EQ(libusb_claim_interface(h, 0), 0);
  unsigned char get[] = {0x1F, 0x52, 0x13, 0x00, 0x20, 0x00, 'W', 'I', 'F', 'I', '_', 'C',
                         'O',  'N',  'F',  'I',  'G',  '_',  'M', 'O', 'D', 'E', 0};
  int n = 0;
  ASSERT_EQ(libusb_bulk_transfer(h, 0x01, get, sizeof get, &n, 1000), 0);
  EXPECT_EQ(n, int(sizeof get));
  unsigned char buf[256];
  ASSERT_EQ(libusb_bulk_transfer(h, 0x81, buf, sizeof buf, &n, 1000), 0);
  EXPECT_EQ(n, 7);
  for (int i = 0; i < n; ++i) printf("%02X ", buf[i]);
  printf("\n");
  EXPECT_EQ(libusb_bulk_transfer(h, 0x81, buf, sizeof buf, &n, 300), LIBUSB_ERROR_TIMEOUT);
  EXPECT_EQ(p.transfersInFlight(), 0u);
  p.Unplug();
  EXPECT_EQ(libusb_bulk_transfer(h, 0x81, buf, sizeof buf, &n, 300), LIBUSB_ERROR_NO_DEVICE);
  libusb_release_interface(h, 0);
  libusb_close(h);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  libusb_device** list;
  ssize_t c = libusb_get_device_list(ctx, &list);
  EXPECT_EQ(c, 0);
  libusb_free_device_list(list, 1);
  p.Plug();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  h = libusb_open_device_with_vid_pid(ctx, 0x0483, 0x5740);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(libusb_claim_interface(h, 0), 0);
  ASSERT_EQ(libusb_bulk_transfer(h, 0x01, get, sizeof get, &n, 1000), 0);
  ASSERT_EQ(libusb_bulk_transfer(h, 0x81, buf, sizeof buf, &n, 1000), 0);
  EXPECT_EQ(n, 7);
  libusb_close(h);
  libusb_exit(ctx);
  for (auto& r : p.wireLog()) printf("%s\n", printer_sim::FormatWireRecord(0x5740, r).c_str());
}
