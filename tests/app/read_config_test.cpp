/*
 * Clicks the window's read button against a simulated printer and checks the controls, the frames
 * sent, the message boxes and the closed connection. Prepare() first fills the window with values
 * unlike the printer's, so a control that the read skipped still shows its old value.
 * ReadFillsControls covers reads that succeed; ReadFaults makes the open or one of the seven gets
 * fail and has AfterFailure() work out which controls had changed by then. Settings and faults
 * have to be in place before the click, and frames that a test sent itself have to be cleared from
 * the wire log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "config/wifi_settings.h"
#include "link/prn_channel.h"
#include "link/usb_prn.h"
#include "workflow_fixture.h"

namespace pwc {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kPause{300};  // after a read that succeeded

// What the window showed before the read.
enum class Start {
  Station,
  // Station mode, 192.168.1.20 typed and "Dynamic" ticked: the address is remembered.
  StationDynamic,
  AccessPoint,
  // Station mode with "Dynamic" as above, then "AP" clicked: the address stays remembered.
  AccessPointRemembering,
};

PrinterSettings Settings(std::int32_t mode, std::int32_t encryption, Bytes ipAddress,
                         std::string password = "secret123") {
  PrinterSettings settings;
  settings.mode = mode;
  settings.encryption = encryption;
  settings.ipAddress = std::move(ipAddress);
  settings.password = std::move(password);
  return settings;
}

struct ReadCase {
  const char* name;
  Start start;
  PrinterSettings settings;
  // Filled by position in the cases: access point, "Visible" ticked, SSID, encryption index,
  // password, "Dynamic", then address, netmask and gateway.
  PanelValues shown;
  bool ipEnabled;
  bool dynamicShown;
  bool netmaskShown;
  bool gatewayShown;
  QString remembered;  // the remembered address afterwards
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in its
// messages instead of raw bytes.
void PrintTo(const ReadCase& c, std::ostream* out) {
  *out << c.name;
}

class ReadConfigTest : public WorkflowTest {
 protected:
  // Values unlike the printer's in every control, so that each one the read sets shows.
  void Prepare(Start start) {
    Type(form->EditSSID, "OldNet");
    Type(form->EditPassword, "oldpw");
    form->ComboBoxEncryption->setCurrentIndex(1);
    Type(form->EditIPAddress, "10.9.8.7");
    Type(form->EditNetmask, "1.1.1.1");
    Type(form->EditGateway, "2.2.2.2");
    form->CheckBoxAPVisible->setChecked(false);  // hidden in station mode, so not clickable
    if (start == Start::StationDynamic || start == Start::AccessPointRemembering) {
      Type(form->EditIPAddress, "192.168.1.20");
      Click(form->CheckBoxDynamic);
    }
    // The mode is switched last, since access-point mode hides the gateway field that was typed
    // into above.
    if (start == Start::AccessPoint || start == Start::AccessPointRemembering) {
      Click(form->RadioButtonAP);
    }
  }
};

class ReadFillsControls : public ReadConfigTest, public testing::WithParamInterface<ReadCase> {};

TEST_P(ReadFillsControls, EveryControlShowsWhatThePrinterHolds) {
  const ReadCase& c = GetParam();
  printer.SetSettings(c.settings);
  // A fatal assertion inside Prepare() leaves only Prepare(); the wrapper ends the test too, so
  // that no read is judged from a half-prepared window.
  ASSERT_NO_FATAL_FAILURE(Prepare(c.start));
  BoxWatch box;

  // The same seven gets straight through the link, as the base for the window's read: on a
  // loaded machine they alone may take longer than the pause.
  const auto linkStart = Clock::now();
  {
    UsbPrn prn;
    ASSERT_TRUE(prn.Open());
    PrnChannel channel(prn);
    ASSERT_TRUE(ReadSettings(channel).result);
  }
  const auto linkRead = Clock::now() - linkStart;
  // Drops the seven gets of the direct read; with them the log would hold fourteen and not match
  // ReadFrames().
  printer.ClearWireLog();

  const auto start = Clock::now();
  Click(form->ButtonReadConfig);
  const auto elapsed = Clock::now() - start;

  EXPECT_EQ(ValuesOf(*form), c.shown);
  EXPECT_EQ(Enabled(form->EditIPAddress), c.ipEnabled);
  EXPECT_EQ(Shown(form->CheckBoxDynamic), c.dynamicShown);
  EXPECT_EQ(Shown(form->EditNetmask), c.netmaskShown);
  EXPECT_EQ(Shown(form->LabelNetmask), c.netmaskShown);
  EXPECT_EQ(Shown(form->EditGateway), c.gatewayShown);
  EXPECT_EQ(Shown(form->CheckBoxAPVisible), c.shown.accessPoint);
  EXPECT_EQ(form->RememberedIpText(), c.remembered);

  EXPECT_EQ(Sent(), ReadFrames());
  EXPECT_EQ(box.count, 0);
  EXPECT_EQ(form->PrinterConnection().IsOpen(), false);
  EXPECT_TRUE(PanelUsable());
  // The pause, and no read time-out (2000 ms) waited out.
  EXPECT_GE(elapsed, kPause);
  // If the link alone took 40 ms, the limit is 40 + 300 + 1000 = 1340 ms. Half the time-out is
  // slack for a slow machine, yet a single get that waited out its 2000 ms would still exceed the
  // limit.
  EXPECT_LT(elapsed, linkRead + kPause + kConfigReadTimeout / 2)
      << "the link alone took " << std::chrono::duration_cast<milliseconds>(linkRead).count()
      << " ms";
}

const Bytes kAddress{192, 168, 1, 100};
const Bytes kNoAddress{0, 0, 0, 0};

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadFillsControls,
    testing::Values(
        ReadCase{"StationWithNetmaskFFFFFF00",
                 Start::Station,
                 Settings(0, 3, kAddress),
                 {false, true, "PrinterNet", 3, "secret123", false, "192.168.1.100",
                  "255.255.255.0", "192.168.1.1"},
                 true,
                 true,
                 true,
                 true,
                 ""},
        // Unticking "Dynamic" hands the remembered address back before the read's one is set.
        ReadCase{"StationAfterDynamicKeepsTheAddressRead",
                 Start::StationDynamic,
                 Settings(0, 3, kAddress),
                 {false, true, "PrinterNet", 3, "secret123", false, "192.168.1.100",
                  "255.255.255.0", "192.168.1.1"},
                 true,
                 true,
                 true,
                 true,
                 ""},
        // A pass in station mode hands the remembered address back: it is gone afterwards.
        ReadCase{"ModeTwoAndEncryptionNinePassThroughStation",
                 Start::AccessPointRemembering,
                 Settings(2, 9, kAddress, "p\xE4ss\xFF"),
                 {true, true, "PrinterNet", 5, QString::fromUtf8("päss\u00FF"), false,
                  "192.168.1.100", "255.255.255.0", "192.168.1.1"},
                 true,
                 false,
                 true,
                 false,
                 ""},
        ReadCase{"ModeOneAndEncryptionMinusOneGoStraightToAccessPoint",
                 Start::AccessPointRemembering,
                 Settings(1, -1, kAddress),
                 {true, true, "PrinterNet", 5, "secret123", false, "192.168.1.100", "255.255.255.0",
                  "192.168.1.1"},
                 true,
                 false,
                 true,
                 false,
                 "192.168.1.20"},
        ReadCase{"StationWithoutAddressIsDynamic",
                 Start::Station,
                 Settings(0, 0, kNoAddress),
                 {false, true, "PrinterNet", 0, "secret123", true, "0.0.0.0", "255.255.255.0",
                  "192.168.1.1"},
                 false,
                 true,
                 false,
                 false,
                 "10.9.8.7"},
        ReadCase{"AccessPointWithoutAddressIsNotDynamic",
                 Start::Station,
                 Settings(1, 4, kNoAddress),
                 {true, true, "PrinterNet", 4, "secret123", false, "0.0.0.0", "255.255.255.0",
                  "192.168.1.1"},
                 true,
                 false,
                 true,
                 false,
                 ""}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

// The text buffer is reused and never cleared: each text must end where its data ends.
TEST_F(ReadConfigTest, TextsWithoutNulEndWithTheDataReceived) {
  PrinterSettings settings;
  settings.ssid = "AVeryLongNetworkName";
  printer.SetSettings(settings);
  // The length 3 stands in the second and third byte, low byte first, and no NUL follows "abc".
  // The password is read after the 20-character SSID, so a text that ran on past its length could
  // show what the SSID left behind.
  printer.AddFault(
      MakeFault(FaultKind::RawAnswer, kKeyPassword, {0x20, 0x03, 0x00, 'a', 'b', 'c'}));
  BoxWatch box;

  Click(form->ButtonReadConfig);

  EXPECT_EQ(box.count, 0);
  EXPECT_EQ(form->EditSSID->text(), "AVeryLongNetworkName");
  EXPECT_EQ(form->EditPassword->text(), "abc");
}

// The index has to be the position of the faulty key in ReadFrames(), because the test derives
// from it both the frames expected and the controls that changed.
struct ReadFault {
  const char* name;
  int failingRequest;  // index among the seven gets; -1: the printer cannot be opened
  // Empty for -1, where the refused claim takes its place.
  Fault fault;
};

void PrintTo(const ReadFault& c, std::ostream* out) {
  *out << c.name;
}

class ReadFaults : public ReadConfigTest, public testing::WithParamInterface<ReadFault> {};

// Values read before the failure stay; the others keep what the window showed.
PanelValues AfterFailure(const PanelValues& before, const PanelValues& read, int valuesRead) {
  // valuesRead equals the index of the get that failed, as that many succeeded before it. With 3,
  // the mode, SSID and encryption are the printer's and the password is still "oldpw". The gateway
  // is not copied at all: it comes seventh, so a failed read has six values at most.
  PanelValues shown = before;
  // Reading the mode also ticks the access point's "Visible", which Prepare() had unticked.
  if (valuesRead > 0) {
    shown.accessPoint = read.accessPoint;
    shown.apVisibleTicked = read.apVisibleTicked;
  }
  if (valuesRead > 1) shown.ssid = read.ssid;
  if (valuesRead > 2) shown.encryption = read.encryption;
  if (valuesRead > 3) shown.password = read.password;
  // "Dynamic" follows from the address, so the two change together.
  if (valuesRead > 4) {
    shown.dynamic = read.dynamic;
    shown.ipAddress = read.ipAddress;
  }
  if (valuesRead > 5) shown.netmask = read.netmask;
  return shown;
}

TEST_P(ReadFaults, EndWithTheMessageAndTheConnectionClosed) {
  const ReadFault& c = GetParam();
  // The printer answers with station mode, so starting in access-point mode makes the very first
  // value read visible.
  ASSERT_NO_FATAL_FAILURE(Prepare(Start::AccessPoint));
  const PanelValues before = ValuesOf(*form);
  if (c.failingRequest < 0) {
    printer.SetClaimRefused(true);
  } else {
    printer.AddFault(c.fault);
  }
  BoxWatch box;

  Click(form->ButtonReadConfig);

  ExpectErrorBox(box, "Error Read Config");
  // The failing get was itself sent, hence the + 1. For -1 the cast gives the largest size_t and +
  // 1 wraps it to 0, so no frame at all is expected.
  EXPECT_EQ(Sent(), FirstFrames(ReadFrames(), static_cast<std::size_t>(c.failingRequest) + 1));
  const PanelValues read{false,        true,  "PrinterNet",    3,
                         "secret123",  false, "192.168.1.100", "255.255.255.0",
                         "192.168.1.1"};
  // The -1 of a refused open counts as zero values read: the window must then look as it did
  // before the click.
  EXPECT_EQ(ValuesOf(*form), AfterFailure(before, read, std::max(c.failingRequest, 0)));
  EXPECT_EQ(form->PrinterConnection().IsOpen(), false);
  EXPECT_TRUE(PanelUsable());
}

Bytes OverLongAddress() {
  // 0x2C, 0x01 is 0x012C = 300, low byte first. The body really has 300 bytes, 303 with the
  // header, so the answer agrees with itself and is merely far longer than the four bytes of an
  // address.
  Bytes answer{0x20, 0x2C, 0x01};  // 300 bytes
  answer.resize(3 + 300, 0x0A);
  return answer;
}

// The two-byte answers carry a correct length of 2, so it is the size of the value, not a broken
// header, that has to end the read.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadFaults,
    testing::Values(
        ReadFault{"OpenRefused", -1, {}},
        ReadFault{"ModeWrongEcho", 0, MakeFault(FaultKind::WrongEcho, kKeyMode)},
        ReadFault{"SsidNoAnswer", 1, MakeFault(FaultKind::NoAnswer, kKeySsid)},
        ReadFault{"EncryptionOfTwoBytes", 2,
                  MakeFault(FaultKind::RawAnswer, kKeyEncrypt, {0x20, 0x02, 0x00, 0x01, 0x00})},
        ReadFault{"PasswordPrinterUnplugged", 3,
                  MakeFault(FaultKind::UnplugMidExchange, kKeyPassword)},
        ReadFault{"AddressOfTwoBytes", 4,
                  MakeFault(FaultKind::RawAnswer, kKeyIpAddress, {0x20, 0x02, 0x00, 0x0A, 0x0B})},
        ReadFault{"NetmaskWrongEcho", 5, MakeFault(FaultKind::WrongEcho, kKeyNetmask)},
        ReadFault{"GatewayOverLong", 6,
                  MakeFault(FaultKind::RawAnswer, kKeyGateway, OverLongAddress())}),
    [](const testing::TestParamInfo<ReadFault>& info) { return info.param.name; });

}  // namespace
}  // namespace pwc
