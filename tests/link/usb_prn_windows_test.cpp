// The Windows link without a printer attached: what the registry records decides what is tried.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "link/usb_prn.h"

namespace pwc {
namespace {

constexpr char kRecords[] = "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0483&PID_5741";

// A device instance the system once recorded, with no device behind its interface path. It
// removes only what it made: the simulator's printers are recorded under the same key.
class UnpluggedRecord {
 public:
  UnpluggedRecord() {
    HKEY existing = nullptr;
    madeRecords_ =
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRecords, 0, KEY_READ, &existing) != ERROR_SUCCESS;
    if (!madeRecords_) RegCloseKey(existing);
    HKEY created = nullptr;
    ok_ = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kInstance, 0, nullptr, 0, KEY_WRITE, nullptr,
                          &created, nullptr) == ERROR_SUCCESS;
    if (ok_) RegCloseKey(created);
  }
  ~UnpluggedRecord() {
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kInstance);
    if (madeRecords_) RegDeleteKeyA(HKEY_LOCAL_MACHINE, kRecords);
  }
  UnpluggedRecord(const UnpluggedRecord&) = delete;
  UnpluggedRecord& operator=(const UnpluggedRecord&) = delete;
  bool ok() const { return ok_; }

 private:
  static constexpr char kInstance[] =
      "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0483&PID_5741\\UNPLUGGED0";
  bool madeRecords_ = false;
  bool ok_ = false;
};

void ExpectNothingFound(UsbPrn& prn) {
  EXPECT_FALSE(prn.Probe());
  EXPECT_EQ(prn.Open().failure, Failure::NoPrinter);
  EXPECT_FALSE(prn.IsOpen());
  EXPECT_STREQ(prn.DevicePath(), "");
  EXPECT_TRUE(prn.ListPrinters().empty());
  EXPECT_TRUE(prn.AttachedPaths().empty());
  const std::string path =
      "\\\\?\\usb#vid_0483&pid_5741#unplugged0#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
  EXPECT_EQ(prn.OpenPath(path).failure, Failure::NoPrinter);
  prn.Close();
  prn.Close();
}

TEST(UsbPrnWindows, FindsNothingWithoutRecords) {
  UsbPrn prn;
  ExpectNothingFound(prn);
}

TEST(UsbPrnWindows, RecordedPrinterThatIsNotAttachedIsSkipped) {
  UnpluggedRecord record;
  ASSERT_TRUE(record.ok());
  UsbPrn prn;
  ExpectNothingFound(prn);
}

}  // namespace
}  // namespace pwc
