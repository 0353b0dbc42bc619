// Each of the seven values through every face of printer-wifi: a change of it alone shows in
// write --check and in its --json changes, --verify compares it, and export and apply carry it.
// A value that a face leaves out fails that face's case for it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <functional>
#include <ostream>
#include <string>

#include "cli/commands.h"
#include "cli/failure_report.h"
#include "cli_fixture.h"

namespace pwc {
namespace {

using printer_sim::PrinterSettings;
using testing::HasSubstr;

struct ValueCase {
  const char* field;  // as in a profile and in --json
  QStringList options;
  const char* password;  // typed at --password-stdin
  std::function<void(PrinterSettings&)> change;
  const char* checkLine;  // the line of write --check
  QJsonObject jsonChange;
  const char* verifyFinding;  // what --verify says of a printer that came back unchanged
};

// The simulated printer's values: STA, "PrinterNet", WPA2_PSK, "secret123", 192.168.1.100,
// 255.255.255.0, 192.168.1.1.
const ValueCase kValueCases[] = {
    {"mode",
     {"--mode", "ap"},
     nullptr,
     [](PrinterSettings& s) { s.mode = 1; },
     "  mode:       STA -> AP\n",
     {{"from", "STA"}, {"to", "AP"}},
     "mode is STA, not AP"},
    {"ssid",
     {"--ssid", "Office"},
     nullptr,
     [](PrinterSettings& s) { s.ssid = "Office"; },
     "  ssid:       \"PrinterNet\" -> \"Office\"\n",
     {{"from", "PrinterNet"}, {"to", "Office"}},
     "ssid is \"PrinterNet\", not \"Office\""},
    {"encryption",
     {"--encryption", "WPA_PSK"},
     nullptr,
     [](PrinterSettings& s) { s.encryption = 2; },
     "  encryption: WPA2_PSK -> WPA_PSK\n",
     {{"from", "WPA2_PSK"}, {"to", "WPA_PSK"}},
     "encryption is WPA2_PSK, not WPA_PSK"},
    {"password",
     {"--password-stdin"},
     "new-secret",
     [](PrinterSettings& s) { s.password = "new-secret"; },
     "  password:   changed\n",
     {{"changed", true}},
     "the password differs"},
    {"ip",
     {"--ip", "192.168.1.50"},
     nullptr,
     [](PrinterSettings& s) {
       s.ipAddress = {192, 168, 1, 50};
     },
     "  ip:         192.168.1.100 -> 192.168.1.50\n",
     {{"from", "192.168.1.100"}, {"to", "192.168.1.50"}},
     "ip is 192.168.1.100, not 192.168.1.50"},
    {"netmask",
     {"--netmask", "255.255.0.0"},
     nullptr,
     [](PrinterSettings& s) {
       s.netmask = {255, 255, 0, 0};
     },
     "  netmask:    255.255.255.0 -> 255.255.0.0\n",
     {{"from", "255.255.255.0"}, {"to", "255.255.0.0"}},
     "netmask is 255.255.255.0, not 255.255.0.0"},
    {"gateway",
     {"--gateway", "192.168.1.254"},
     nullptr,
     [](PrinterSettings& s) {
       s.gateway = {192, 168, 1, 254};
     },
     "  gateway:    192.168.1.1 -> 192.168.1.254\n",
     {{"from", "192.168.1.1"}, {"to", "192.168.1.254"}},
     "gateway is 192.168.1.1, not 192.168.1.254"},
};

// The test's name, not its bytes, in the listing.
void PrintTo(const ValueCase& value, std::ostream* out) {
  *out << value.field;
}

class EveryValueTest : public CliTest, public testing::WithParamInterface<ValueCase> {
 protected:
  CliRun RunWith(QStringList arguments) {
    const ValueCase& value = GetParam();
    arguments += value.options;
    if (value.password == nullptr) return Run(arguments);
    return Run(arguments, QString(value.password));
  }
};

TEST_P(EveryValueTest, ShowsInCheckAndItsJsonChanges) {
  const ValueCase& value = GetParam();
  Attach(0x5740);
  const CliRun check = RunWith({"write", "--check"});
  ASSERT_EQ(check.code, kExitOk) << check.err;
  EXPECT_EQ(check.out, std::string("usb:0483:5740@1-1: would change 1 value\n") + value.checkLine);

  const CliRun json = RunWith({"write", "--check", "--json"});
  ASSERT_EQ(json.code, kExitOk) << json.err;
  EXPECT_EQ(
      QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object()["changes"].toObject(),
      (QJsonObject{{value.field, value.jsonChange}}));
}

TEST_P(EveryValueTest, IsComparedByVerify) {
  auto& printer = Attach(0x5740);
  printer.SetSettingsAfterReset(PrinterSettings{});  // comes back with the values it had
  const CliRun run = RunWith({"write", "--verify"});
  EXPECT_EQ(run.code, kExitMismatch) << run.out << run.err;
  EXPECT_THAT(run.err, HasSubstr(std::string("verify failed: ") + GetParam().verifyFinding));
}

TEST_P(EveryValueTest, IsCarriedByExportAndApply) {
  PrinterSettings changed;
  GetParam().change(changed);
  Attach(0x5740, changed);
  auto& target = Attach(0x5741);
  const QTemporaryDir dir;
  const QString profile = dir.filePath("profile.json");
  const CliRun exported =
      Run({"export", profile, "--include-password", "--device", "usb:0483:5740@1-1"});
  ASSERT_EQ(exported.code, kExitOk) << exported.err;
  const CliRun applied =
      Run({"apply", profile, "--no-restart", "--device", QString::fromStdString(PathOf(target))});
  ASSERT_EQ(applied.code, kExitOk) << applied.err;
  EXPECT_EQ(target.stored(), changed);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, EveryValueTest, testing::ValuesIn(kValueCases),
                         [](const testing::TestParamInfo<ValueCase>& info) {
                           return std::string(info.param.field);
                         });

}  // namespace
}  // namespace pwc
