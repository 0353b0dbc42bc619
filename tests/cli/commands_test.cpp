/*
 * Runs the printer-wifi command line against simulated USB printers and checks exit code, standard
 * output, standard error and the frames each printer received. Every test goes through the CliTest
 * fixture: Attach adds a simulated printer, Run executes one command, and the printer's request
 * log, current values and stored values show what really happened. The log grows from run to run
 * until ClearWireLog empties it, so frame counts and indexes hold only from the last clearing. A
 * full read is seven requests, a full write seven sets, a commit and a restart, and a verify seven
 * reads more. Printers get bus ports in the order they are attached, which is why the device paths
 * can be written out in the expected texts.
 */
#include "cli/commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/failure_report.h"
#include "cli_fixture.h"
#include "config/config_protocol.h"
#include "config/wifi_settings.h"
#include "request_frames.h"

namespace pwc {
namespace {

using printer_sim::Fault;
using printer_sim::FaultKind;
using printer_sim::PrinterSettings;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

using Frame = std::vector<std::uint8_t>;

constexpr char kPrinterPassword[] = "secret123";  // PrinterSettings' default

// Text that is not JSON gives a null document, whose object() and array() are empty. A lookup in
// it then yields an undefined value that compares unlike the expected one, so a command that
// printed something else fails the expectation instead of crashing the test.
QJsonDocument Json(const std::string& text) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(text));
}

// The lines of text, sorted: results come as each printer ends, in no order fixed beforehand.
std::vector<std::string> SortedLines(const std::string& text) {
  // Sorting lets a test compare whole output exactly while the printers finish in varying order.
  // Duplicates stay, so a printer reported twice still shows as an extra line, and a last line
  // without a newline counts like the others.
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

using request_frames::kByteArray;
using request_frames::kCommit;
using request_frames::kReset;
using request_frames::ReadRequests;
using request_frames::Set;
using request_frames::SetInt;
using request_frames::SetText;

// Tells a write apart from a read by the command byte at index 4 of each logged frame. The size is
// checked first, so a frame of four bytes or fewer is passed over instead of being read past its
// end. Commit and restart frames are not what it looks for: a test that wants no traffic at all
// checks that requests() is empty.
bool SentAnySet(const printer_sim::Printer& printer) {
  for (const Frame& frame : printer.requests()) {
    if (frame.size() > 4 && frame[4] == kCommandSet) return true;
  }
  return false;
}

// Starts with no printer, then attaches them one by one and lists after each, so the plain and the
// JSON list are compared with a set that grows from one to three. An empty list is a failure with
// its own exit code, yet --json still prints an array, so a script can parse the output either
// way.
TEST_F(CliTest, ListShowsEachPrinterPlainAndJson) {
  EXPECT_EQ(Run({"list"}).code, kExitNoPrinter);
  const CliRun none = Run({"list", "--json"});
  EXPECT_EQ(none.code, kExitNoPrinter);
  EXPECT_EQ(Json(none.out).array().size(), 0);
  EXPECT_THAT(none.err, HasSubstr("no printer attached"));

  std::vector<std::string> paths;
  // Attached out of numeric order on purpose: with 5742, 5740, 574F the list can only start with
  // 5740 if the command sorts it. paths keeps the order of attachment, so paths[1] is the printer
  // expected first.
  for (const std::uint16_t productId :
       {std::uint16_t{0x5742}, std::uint16_t{0x5740}, std::uint16_t{0x574F}}) {
    paths.push_back(PathOf(Attach(productId)));
    const CliRun plain = Run({"list"});
    ASSERT_EQ(plain.code, kExitOk) << plain.err;
    const CliRun json = Run({"list", "--json"});
    ASSERT_EQ(json.code, kExitOk) << json.err;
    const QJsonArray list = Json(json.out).array();
    ASSERT_EQ(list.size(), qsizetype(paths.size()));
    for (const std::string& path : paths) {
      // Both columns are cut out of the path itself. In usb:0483:5740@1-2 the four characters from
      // index 9 are the product ID 5740, and what follows the dash is the port 2, giving "5740
      // bus 1 port 2  accessible".
      EXPECT_THAT(plain.out, HasSubstr(path + "  " + path.substr(9, 4) + "  bus 1 port " +
                                       path.substr(path.find('-') + 1) + "  accessible\n"));
    }
  }
  // Lowest product ID first, as the window's probe looks for them.
  const QJsonArray list = Json(Run({"list", "--json"}).out).array();
  EXPECT_EQ(list[0].toObject()["device"].toString().toStdString(), paths[1]);
  EXPECT_EQ(list[0].toObject()["productId"].toString(), "5740");
  EXPECT_EQ(list[2].toObject()["productId"].toString(), "574f");
  EXPECT_EQ(list[0].toObject()["bus"].toInt(), 1);
  EXPECT_TRUE(list[0].toObject()["accessible"].toBool());
  // The port path as numbers, as the bus is a number.
  EXPECT_EQ(list[0].toObject()["port"].toArray(),
            QJsonArray{std::stoi(paths[1].substr(paths[1].find('-') + 1))});
}

TEST_F(CliTest, ReadShowsTheValuesInWords) {
  PrinterSettings station;
  station.ipAddress = {0, 0, 0, 0};
  station.encryption = -1;
  Attach(0x5740, station);
  const CliRun plain = Run({"read"});
  ASSERT_EQ(plain.code, kExitOk) << plain.err;
  EXPECT_EQ(plain.out,
            "device:     usb:0483:5740@1-1\n"
            "mode:       STA\n"
            "ssid:       PrinterNet\n"
            "encryption: -1 (the window shows WPA2_ENTERPRISE)\n"
            "password:   ********\n"
            "ip:         dynamic\n"
            "netmask:    255.255.255.0\n"
            "gateway:    192.168.1.1\n");
  EXPECT_THAT(Run({"read", "--show-password"}).out, HasSubstr("password:   secret123\n"));

  // The JSON carries the same words as the plain text. Without --show-password it only says that a
  // password is set; the password field itself is absent rather than masked, so stars can never be
  // mistaken for a password when this output is used as a profile.
  const QJsonObject json = Json(Run({"read", "--json"}).out).object();
  EXPECT_EQ(json["device"].toString(), "usb:0483:5740@1-1");
  EXPECT_EQ(json["mode"].toString(), "STA");
  EXPECT_EQ(json["ssid"].toString(), "PrinterNet");
  EXPECT_EQ(json["encryption"].toString(), "-1 (the window shows WPA2_ENTERPRISE)");
  EXPECT_EQ(json["ip"].toString(), "dynamic");
  EXPECT_EQ(json["netmask"].toString(), "255.255.255.0");
  EXPECT_EQ(json["gateway"].toString(), "192.168.1.1");
  EXPECT_TRUE(json["passwordSet"].toBool());
  EXPECT_FALSE(json.contains("password"));
  EXPECT_EQ(Json(Run({"read", "--json", "--show-password"}).out).object()["password"].toString(),
            "secret123");
}

TEST_F(CliTest, ReadAmongSeveralPrintersNeedsTheDevice) {
  Attach(0x5740);
  PrinterSettings accessPoint;
  accessPoint.mode = 2;  // any mode but 0 is access point
  accessPoint.ssid = "Second";
  accessPoint.ipAddress = {0, 0, 0, 0};  // shown as it is: dynamic is for station mode
  // The second printer takes port 2. Its path comes from PathOf instead of being spelled out, and
  // is used both to choose the printer and to check that the answer came from that one.
  const std::string second = PathOf(Attach(0x5741, accessPoint));

  // With two printers attached the command must not pick one by itself: the missing choice is a
  // usage error, and nothing goes to standard output that a script could take for settings.
  const CliRun unchosen = Run({"read"});
  EXPECT_EQ(unchosen.code, kExitUsage);
  EXPECT_THAT(unchosen.err, HasSubstr("2 printers attached: choose one with --device"));
  EXPECT_THAT(unchosen.out, IsEmpty());

  const CliRun chosen = Run({"read", "--device", QString::fromStdString(second)});
  ASSERT_EQ(chosen.code, kExitOk) << chosen.err;
  EXPECT_THAT(chosen.out,
              HasSubstr("device:     " + second + "\nmode:       2 (the window shows AP)\n"));
  EXPECT_THAT(chosen.out, HasSubstr("ssid:       Second\n"));
  EXPECT_THAT(chosen.out, HasSubstr("ip:         0.0.0.0\n"));
  const QJsonObject json =
      Json(Run({"read", "--json", "--device", QString::fromStdString(second)}).out).object();
  EXPECT_EQ(json["mode"].toString(), "2 (the window shows AP)");
  EXPECT_EQ(json["ip"].toString(), "0.0.0.0");
}

// What the window's save sends for these values: the seven sets in its order, the commit and the
// restart; the write reads the current values first.
TEST_F(CliTest, WriteSendsTheFramesOfTheWindowsSave) {
  // The values are given in forms that need converting: the mode and the encryption in lower case,
  // and address parts with leading zeros. 010 must be taken as decimal 10, not as octal 8, and
  // since other programs may read it differently, the command notes how it understood it.
  auto& printer = Attach(0x5740);
  const CliRun run = Run({"write", "--mode", "ap", "--ssid", "Home-Net_2.4", "--encryption",
                          "wpa_wpa2_psk", "--password-stdin", "--ip", "192.168.001.010",
                          "--netmask", "255.255.0.0", "--gateway", "192.168.000.001"},
                         QStringLiteral("n3w pass"));
  ASSERT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(run.out, "usb:0483:5740@1-1: saved, restarted\n");
  EXPECT_EQ(run.err,
            "printer-wifi: note: ip \"192.168.001.010\" is taken as 192.168.1.10\n"
            "printer-wifi: note: gateway \"192.168.000.001\" is taken as 192.168.0.1\n");

  // The log starts with the seven gets, because a write first fetches what the printer holds. The
  // order of the frames after them matters as much as their content: the commit must follow all
  // seven sets, and the restart must follow the commit.
  std::vector<Frame> expected = ReadRequests();
  for (Frame frame :
       {SetInt(kKeyMode, 1), SetText(kKeySsid, "Home-Net_2.4"), SetInt(kKeyEncrypt, 4),
        SetText(kKeyPassword, "n3w pass"), Set(kByteArray, kKeyIpAddress, Frame{192, 168, 1, 10}),
        Set(kByteArray, kKeyNetmask, Frame{255, 255, 0, 0}),
        Set(kByteArray, kKeyGateway, Frame{192, 168, 0, 1}), Set(kCommit, kCommandCommit),
        Set(kReset, kCommandReset)}) {
    expected.push_back(frame);
  }
  // Comparing the whole log also rules out extra, repeated or reordered frames, which a search for
  // single frames would let through.
  EXPECT_EQ(printer.requests(), expected);
  EXPECT_THAT(run.out + run.err, Not(HasSubstr("n3w pass")));
}

// A write always sends all seven fields, so those not named on the command line are filled from
// the read: mode 0, the SSID, encryption 3, the password, the netmask and the gateway go back as
// they came, and only the address changes to four zero bytes. With --no-restart the commit is the
// last frame, eight after the read instead of nine.
TEST_F(CliTest, WriteKeepsWhatIsNotGivenAndCanSkipTheRestart) {
  auto& printer = Attach(0x5740);
  const CliRun run = Run({"write", "--dynamic", "--no-restart"});
  ASSERT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(run.out, "usb:0483:5740@1-1: saved, not restarted\n");
  std::vector<Frame> expected = ReadRequests();
  for (Frame frame :
       {SetInt(kKeyMode, 0), SetText(kKeySsid, "PrinterNet"), SetInt(kKeyEncrypt, 3),
        SetText(kKeyPassword, kPrinterPassword), Set(kByteArray, kKeyIpAddress, Frame{0, 0, 0, 0}),
        Set(kByteArray, kKeyNetmask, Frame{255, 255, 255, 0}),
        Set(kByteArray, kKeyGateway, Frame{192, 168, 1, 1}), Set(kCommit, kCommandCommit)}) {
    expected.push_back(frame);
  }
  EXPECT_EQ(printer.requests(), expected);
}

// AUTO takes no password, so choosing it sends an empty one in place of the password the printer
// held. Were the old one kept as other unnamed fields are, the write would contradict its own
// rule.
TEST_F(CliTest, ChoosingAutoEmptiesThePasswordAndTakesNone) {
  auto& printer = Attach(0x5740);
  ASSERT_EQ(Run({"write", "--encryption", "AUTO", "--no-restart"}).code, kExitOk);
  EXPECT_EQ(printer.current().encryption, 0);
  EXPECT_EQ(printer.current().password, "");
  // Cleared so that the empty log checked below speaks for the second run alone. That run gives
  // AUTO and a password together, a contradiction that can be seen without asking the printer, so
  // not even a read is sent.
  printer.ClearWireLog();
  const CliRun withPassword =
      Run({"write", "--encryption", "AUTO", "--password-stdin", "--no-restart"}, "kept");
  EXPECT_EQ(withPassword.code, kExitUsage);
  EXPECT_EQ(withPassword.err,
            "printer-wifi: the password does not fit encryption AUTO, which takes no password\n");
  EXPECT_THAT(printer.requests(), IsEmpty());
}

// Refused before any printer is opened: nothing at all on the wire.
TEST_F(CliTest, WriteRefusesInvalidValuesBeforeOpeningThePrinter) {
  auto& printer = Attach(0x5740);
  // Each row is the arguments after "write", what is fed to standard input, and a piece of the
  // expected message. An absent password means no standard input was given, which is not the same
  // as an empty one: the empty one is a password that fails the WPA_PSK rule. Lengths sit just
  // past the limits: 101 characters of SSID against 100 bytes, 97 of password against 96.
  const struct {
    QStringList arguments;
    std::optional<QString> password;
    const char* reason;
  } cases[] = {
      {{"--ssid", "Home Net"}, {}, "the SSID \"Home Net\" may hold only A-Z a-z 0-9 - _ ."},
      {{"--ssid", QStringLiteral("Caf\u00e9")}, {}, "may hold only"},
      {{"--ssid", ""}, {}, "the SSID is empty"},
      {{"--ssid", QString(101, 'a')}, {}, "the SSID is longer than 100 bytes"},
      {{"--ip", "hello"},
       {},
       "ip \"hello\" is not an address: it takes four decimal numbers 0-255 with dots, or "
       "dynamic"},
      {{"--ip", "300.1.1.1"}, {}, "ip \"300.1.1.1\" is not an address"},
      {{"--ip", " 10.0.0.1"}, {}, "ip \" 10.0.0.1\" is not an address"},
      {{"--gateway", "192.168.1.256"},
       {},
       "gateway \"192.168.1.256\" is not an address: it takes four decimal numbers 0-255 with "
       "dots"},
      {{"--netmask", "-1.0.0.0"}, {}, "netmask \"-1.0.0.0\" is not an address"},
      {{"--netmask", "255.0.255.0"},
       {},
       "netmask 255.0.255.0 is not contiguous: it takes ones from the left, then only zeros, as "
       "in 255.255.255.0"},
      {{"--mode", "ap", "--ip", "hello"}, {}, "ip \"hello\" is not an address"},
      {{"--mode", "ap", "--ip", "dynamic"}, {}, "a dynamic address is for station mode only"},
      {{"--mode", "ap", "--ip", "0.0.0.0"},
       {},
       "ip 0.0.0.0 is a dynamic address, which is for station mode only: access-point mode needs "
       "an address of its own"},
      {{"--ssid", "Ok", "--mode", "ap", "--dynamic"}, {}, "a dynamic address is for station mode"},
      {{"--ssid", "Ok", "--dynamic", "--ip", "10.0.0.2"}, {}, "--dynamic goes without --ip"},
      {{"--encryption", "wpa2_psk", "--password-stdin"},
       "12345",
       "the password does not fit encryption WPA2_PSK, which takes 8-63 printable ASCII "
       "characters or exactly 64 hex digits"},
      {{"--encryption", "WPA_PSK", "--password-stdin"}, "", "does not fit encryption WPA_PSK"},
      {{"--encryption", "wep", "--password-stdin"},
       "abcdef",
       "does not fit encryption WEP, which takes 5 or 13 characters or 10 or 26 hex digits"},
      {{"--encryption", "WPA2_ENTERPRISE", "--password-stdin"},
       "",
       "does not fit encryption WPA2_ENTERPRISE, which takes at least one character"},
      {{"--ssid", "Ok", "--password-stdin"}, QString(97, 'p'), "the password is longer than 96"},
      {{"--mode", "station"}, {}, "--mode takes sta or ap"},
      {{"--encryption", "WPA3"}, {}, "unknown encryption \"WPA3\": AUTO, WEP"},
      {{"--ssid", "Ok", "--password", "hunter2"}, {}, "the password is not taken on the command"},
      {{"--ssid", "Ok", "hunter2"}, {}, "takes no arguments besides options"},
      {{"--password-stdin"}, {}, "no password on standard input"},
      {{"--device", "", "--ssid", "Ok"}, {}, "--device needs a device path"},
      {{"--password-stdin"},
       "correcthorse\nbattery",
       "standard input holds more than one line, and a password is one line"},
      {{"--password-stdin"},
       QStringLiteral("\uFEFFpassword1"),
       "standard input starts with a byte order mark (EF BB BF), which is no part of a password"},
      {{"--bogus"}, {}, "printer-wifi: unknown option --bogus (see printer-wifi write --help)"},
  };
  for (const auto& [arguments, password, reason] : cases) {
    SCOPED_TRACE(arguments.join(' ').toStdString());
    const CliRun run = Run(QStringList{"write"} + arguments, password);
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_THAT(run.err, HasSubstr(reason));
    // Two rows put this word on the command line, once after --password and once as a stray
    // argument. The message must say what is wrong without repeating it, since it may well be a
    // password.
    EXPECT_THAT(run.err, Not(HasSubstr("hunter2")));
    // An empty password is left out because every string contains the empty string, so the check
    // would fail whatever the message says.
    if (password && !password->isEmpty()) {
      EXPECT_THAT(run.err, Not(HasSubstr(password->toStdString())));
    }
    EXPECT_THAT(run.out, IsEmpty());
  }
  // One check after the loop covers all rows, as the log is never cleared in between: a single
  // frame from any of them would fail it.
  EXPECT_THAT(printer.requests(), IsEmpty());
}

// What only the printer's own values show is refused after the read, before anything is set.
TEST_F(CliTest, WriteRefusesWhatDoesNotFitThePrintersValues) {
  // The printer holds an SSID with a space and is in access-point mode, so these commands are
  // valid in themselves and clash only with what is read. For example, --dynamic alone is fine,
  // but not while the printer stays in mode 1, and the kept nine-character password secret123 fits
  // none of the lengths WEP takes.
  PrinterSettings spaced;
  spaced.ssid = "My Net";
  spaced.mode = 1;
  auto& printer = Attach(0x5740, spaced);
  const struct {
    QStringList arguments;
    std::optional<QString> password;
    const char* reason;
  } cases[] = {
      {{"--encryption", "AUTO"}, {}, "the printer's SSID \"My Net\" may hold only A-Z"},
      {{"--ssid", "Ok", "--dynamic"}, {}, "a dynamic address is for station mode only"},
      {{"--ssid", "Ok", "--password-stdin"},
       "short",
       "the password does not fit the printer's encryption WPA2_PSK, which takes 8-63 printable "
       "ASCII characters or exactly 64 hex digits"},
      {{"--ssid", "Ok", "--encryption", "wep"},
       {},
       "the printer's password does not fit encryption WEP, which takes 5 or 13 characters or "
       "10 or 26 hex digits: give a password with it"},
  };
  for (const auto& [arguments, password, reason] : cases) {
    SCOPED_TRACE(arguments.join(' ').toStdString());
    const CliRun run = Run(QStringList{"write"} + arguments, password);
    EXPECT_EQ(run.code, kExitUsage);
    // The device path stands before the reason here, unlike in errors found before the read, since
    // the trouble depends on this printer's values and another printer might take the same
    // command.
    EXPECT_THAT(run.err, testing::StartsWith("printer-wifi: usb:0483:5740@1-1: "));
    EXPECT_THAT(run.err, HasSubstr(reason));
    EXPECT_THAT(run.err, Not(HasSubstr("short")));
    EXPECT_THAT(run.out, IsEmpty());
  }
  EXPECT_FALSE(SentAnySet(printer));
  // Four rows, each with one full read of seven requests, make 28. The exact count shows that
  // every refusal came after a complete read and that nothing followed it.
  EXPECT_EQ(printer.requests().size(), 4 * ReadRequests().size());
}

// 0.0.0.0 is a dynamic address, which the printer's access point cannot have, however a write
// would lead to it: the printer's address under a new mode, or its mode under any change.
TEST_F(CliTest, AccessPointModeNeverGetsTheAddress0000) {
  auto& printer = Attach(0x5740);
  const struct {
    std::int32_t mode;  // the printer's, with the address 0.0.0.0
    QStringList arguments;
  } cases[] = {
      {kStationMode, {"--mode", "ap"}},
      {kAccessPointMode, {"--ssid", "Ok"}},
      {7, {"--ssid", "Ok"}},  // access point to the window
      {kAccessPointMode, {"--ip", "0.0.0.0"}},
  };
  for (const auto& [mode, arguments] : cases) {
    SCOPED_TRACE(arguments.join(' ').toStdString());
    PrinterSettings held;
    held.mode = mode;
    held.ipAddress = {0, 0, 0, 0};
    printer.SetSettings(held);
    printer.ClearWireLog();
    const CliRun run = Run(QStringList{"write"} + arguments);
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_THAT(run.err, HasSubstr("access-point mode needs an address of its own"));
    EXPECT_FALSE(SentAnySet(printer));
  }
  const CliRun addressed = Run({"write", "--ip", "10.0.0.1", "--no-restart"});
  ASSERT_EQ(addressed.code, kExitOk) << addressed.err;
  EXPECT_EQ(printer.stored().ipAddress, (std::vector<std::uint8_t>{10, 0, 0, 1}));
}

// A gateway outside the address's subnet is written, with a note.
TEST_F(CliTest, GatewayOutsideTheSubnetIsANote) {
  auto& printer = Attach(0x5740);
  const CliRun given = Run({"write", "--ip", "192.168.1.50", "--netmask", "255.255.255.0",
                            "--gateway", "10.0.0.1", "--no-restart"});
  ASSERT_EQ(given.code, kExitOk) << given.err;
  EXPECT_EQ(given.err,
            "printer-wifi: note: gateway 10.0.0.1 is outside the subnet of 192.168.1.50 with "
            "netmask 255.255.255.0\n");
  EXPECT_EQ(printer.current().gateway, (std::vector<std::uint8_t>{10, 0, 0, 1}));
  // With the printer's own address: the note names the printer.
  const CliRun kept = Run({"write", "--netmask", "255.255.255.128", "--no-restart"});
  // The address and the gateway now come from the printer, left there by the run before, so these
  // runs must stay in this order.
  ASSERT_EQ(kept.code, kExitOk) << kept.err;
  EXPECT_EQ(kept.err,
            "printer-wifi: usb:0483:5740@1-1: note: gateway 10.0.0.1 is outside the subnet of "
            "192.168.1.50 with netmask 255.255.255.128\n");
  EXPECT_THAT(Run({"write", "--gateway", "192.168.1.1", "--no-restart"}).err, IsEmpty());
}

// --quiet leaves the exit code and failures only: no result line, note or progress.
TEST_F(CliTest, QuietLeavesOnlyFailures) {
  auto& printer = Attach(0x5740);
  const QTemporaryDir dir;
  const QString profile = dir.filePath("shop.json");
  // The rows build on each other and must keep their order. The first sets the gateway, the second
  // writes the profile file, and the two after it read that file. read has no --quiet, as its
  // output is all it does, so the option is refused there like any unknown one.
  const struct {
    QStringList arguments;
    int code;
    bool json;
    const char* error;  // what standard error holds, or nullptr for nothing
  } cases[] = {
      // A gateway outside the subnet is otherwise a note.
      {{"write", "--ip", "192.168.1.50", "--netmask", "255.255.255.0", "--gateway", "10.0.0.1",
        "--no-restart", "--quiet"},
       kExitOk,
       false,
       nullptr},
      {{"export", profile, "--quiet"}, kExitOk, false, nullptr},
      {{"apply", profile, "--no-restart", "--json", "--quiet"}, kExitOk, true, nullptr},
      {{"apply", profile, "--ssid", "Office", "--no-restart", "--quiet"}, kExitOk, false, nullptr},
      {{"write", "--ssid", "Shop Net", "--quiet"}, kExitUsage, false, "may hold only"},
      {{"read", "--quiet"}, kExitUsage, false, "unknown option --quiet"},
  };
  for (const auto& [arguments, code, json, error] : cases) {
    SCOPED_TRACE(arguments.join(' ').toStdString());
    const CliRun run = Run(arguments);
    EXPECT_EQ(run.code, code);
    // --quiet does not silence --json: the caller asked for that output. apply answers with an
    // array even for a single printer, where write gives one object.
    if (json) {
      EXPECT_TRUE(Json(run.out).isArray()) << run.out;
    } else {
      EXPECT_THAT(run.out, IsEmpty());
    }
    if (error == nullptr) {
      EXPECT_THAT(run.err, IsEmpty());
    } else {
      EXPECT_THAT(run.err, HasSubstr(error));
    }
  }
  // Silence alone could also mean that nothing was done. These values show that the quiet runs did
  // their work: the gateway came from the first write, the SSID from the apply with an option over
  // the profile.
  EXPECT_EQ(printer.current().gateway, (std::vector<std::uint8_t>{10, 0, 0, 1}));
  EXPECT_EQ(printer.current().ssid, "Office");
  EXPECT_TRUE(QFile::exists(profile));
}

// The profile is checked once, before the first printer is opened.
TEST_F(CliTest, ApplyAllWithABadProfileTouchesNoPrinter) {
  const QTemporaryDir dir;
  const struct {
    const char* json;
    const char* reason;
  } cases[] = {
      {R"({"ssid": "Bad Net"})", "the SSID \"Bad Net\" may hold only"},
      {R"({"ip": "300.1.1.1"})", "ip \"300.1.1.1\" is not an address"},
      {R"({"ip": "dynamic", "mode": "AP"})", "a dynamic address is for station mode only"},
      {R"({"ip": "0.0.0.0", "mode": "AP"})", "access-point mode needs an address of its own"},
      {R"({"netmask": "255.255.0.255"})", "netmask 255.255.0.255 is not contiguous"},
      {R"({"ssid": "Office", "ssid": "Shop"})", "the field \"ssid\" is given twice"},
      {R"({"encryption": "WPA2_PSK", "password": "1234567"})", "does not fit encryption WPA2"},
  };
  // Three printers are attached so that a profile checked once per printer would show up as three
  // error lines instead of one.
  std::vector<printer_sim::Printer*> printers;
  for (const int id : {0x5740, 0x5741, 0x5742}) {
    printers.push_back(&Attach(static_cast<std::uint16_t>(id)));
  }
  for (const auto& [json, reason] : cases) {
    SCOPED_TRACE(json);
    const QString profile = dir.filePath("bad.json");
    QFile file(profile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(json);
    // Closed before the command runs, because written bytes may sit in the buffer until then and
    // the command would read an empty or partial profile.
    file.close();
    const CliRun run = Run({"apply", profile, "--all"});
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_THAT(run.err, HasSubstr(reason));
    // One newline is one message: the profile is judged as a whole, with no line per printer and
    // no closing count of failed printers.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  for (const auto* printer : printers) EXPECT_THAT(printer->requests(), IsEmpty());
}

// Each would reach the printer as '?' bytes or cut at its NUL: refused, naming the field, before
// the printer is opened.
TEST_F(CliTest, RefusesTextsThePrinterCannotStoreExactly) {
  auto& printer = Attach(0x5740);
  const QTemporaryDir dir;
  int profiles = 0;
  // Writes the text to a file of its own, 1.json, 2.json and so on, so that the files made while
  // the table is built do not overwrite each other. The file is closed when the lambda returns,
  // before any command reads it. EXPECT_TRUE is used because ASSERT_TRUE returns without a value
  // and does not compile in a lambda that returns one.
  const auto profile = [&](const char* json) {
    const QString name = dir.filePath(QString::number(++profiles) + ".json");
    QFile file(name);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json);
    return name;
  };
  const std::optional<QString> none;
  const struct {
    QStringList arguments;
    std::optional<QString> password;
    const char* field;
  } cases[] = {
      {{"write", "--password-stdin"}, QString::fromUtf8("\u5BC6\u7801"), "password"},
      {{"write", "--password-stdin"}, QString::fromUtf8("key\U0001F511"), "password"},
      {{"write", "--password-stdin"}, QString::fromUtf8("pw\xFF\xFE"), "password"},
      {{"write", "--password-stdin"}, QString::fromLatin1("abc\0def", 7), "password"},
      {{"write", "--ssid", QString::fromUtf8("\u7F51")}, none, "SSID"},
      {{"write", "--ssid", QString::fromLatin1("Net\0x", 5)}, none, "SSID"},
      {{"apply", profile(R"({"ssid": "abc\u0000def"})")}, none, "SSID"},
      {{"apply", profile(R"({"password": "\u5BC6\u7801"})")}, none, "password"},
      {{"apply", profile(R"({"password": "ab\u0000cd"})"), "--all"}, none, "password"},
  };
  for (const auto& [arguments, password, field] : cases) {
    SCOPED_TRACE(arguments.join(' ').toStdString());
    const CliRun run = Run(arguments, password);
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_THAT(run.err, HasSubstr("the " + std::string(field) +
                                   " holds a character the printer cannot store exactly"));
    EXPECT_THAT(run.out, IsEmpty());
  }
  EXPECT_THAT(printer.requests(), IsEmpty());
}

// Covers both outcomes of a verify: the printer comes back with what was written, then it comes
// back with other values. For this the command has to wait for the restarted printer and read it
// again, as its answers before the restart say nothing about what it kept.
TEST_F(CliTest, VerifyReadsBackAfterTheRestart) {
  auto& printer = Attach(0x5740);
  const CliRun run = Run({"write", "--ssid", "Office", "--verify", "--json"});
  ASSERT_EQ(run.code, kExitOk) << run.err;
  const QJsonObject json = Json(run.out).object();
  EXPECT_TRUE(json["ok"].toBool());
  EXPECT_TRUE(json["restarted"].toBool());
  EXPECT_TRUE(json["verified"].toBool());
  EXPECT_EQ(json["settings"].toObject()["ssid"].toString(), "Office");
  EXPECT_FALSE(json["settings"].toObject().contains("password"));
  // The check ran on the restarted printer: the last request is a read after power_reset.
  const auto requests = printer.requests();
  // Seven gets, then seven sets, the commit and the restart, then seven gets again. Counted from
  // 0, the sets are 7 to 13, the commit is 14, the restart 15, and the verifying read is 16 to 22.
  ASSERT_EQ(requests.size(), 7u + 9u + 7u);
  EXPECT_EQ(requests[15], Set(kReset, kCommandReset));
  EXPECT_EQ(printer.stored().ssid, "Office");

  // These are the values the printer will come back with after the next restart, whatever was
  // written. Only the SSID and the password differ from the defaults, so the report must name just
  // those two.
  PrinterSettings forgetful;
  forgetful.ssid = "Factory";
  forgetful.password = "0ther";
  printer.SetSettingsAfterReset(forgetful);
  // --force is needed because the printer already holds Office from the first run. Without it the
  // write would end as unchanged, with no restart and so nothing to verify.
  const CliRun mismatch = Run({"write", "--ssid", "Office", "--verify", "--force"});
  EXPECT_EQ(mismatch.code, kExitMismatch);
  EXPECT_THAT(mismatch.err,
              HasSubstr("usb:0483:5740@1-1: verify failed: ssid is \"Factory\", not \"Office\"; "
                        "the password differs"));
  // A differing password is reported in words only. Neither the one read back nor the one expected
  // may appear, on either stream.
  EXPECT_THAT(mismatch.out + mismatch.err, Not(HasSubstr("0ther")));
  EXPECT_THAT(mismatch.out + mismatch.err, Not(HasSubstr(kPrinterPassword)));
}

// A mode or encryption outside the known values is what the printer holds: shown with what the
// window makes of it, and different from every known value, the window's reading included.
TEST_F(CliTest, ValuesOutsideTheKnownOnesAreShownAndChangedAsTheyAre) {
  PrinterSettings odd;
  odd.mode = 7;
  odd.encryption = 9;
  auto& printer = Attach(0x5740, odd);
  const CliRun read = Run({"read"});
  EXPECT_THAT(read.out, HasSubstr("mode:       7 (the window shows AP)\n"));
  EXPECT_THAT(read.out, HasSubstr("encryption: 9 (the window shows WPA2_ENTERPRISE)\n"));

  // 7 is displayed as AP, but it is not the AP value 1, so asking for AP is a real change. A
  // comparison of the displayed names would find nothing to do and leave the odd value in place.
  const CliRun check = Run({"write", "--mode", "ap", "--encryption", "WPA2_ENTERPRISE", "--check"});
  EXPECT_EQ(check.code, kExitOk) << check.err;
  EXPECT_EQ(check.out,
            "usb:0483:5740@1-1: would change 2 values\n"
            "  mode:       7 (the window shows AP) -> AP\n"
            "  encryption: 9 (the window shows WPA2_ENTERPRISE) -> WPA2_ENTERPRISE\n");

  const QTemporaryDir dir;
  const QString profile = dir.filePath("odd.json");
  // A profile carries names, so the odd numbers go in as the window reads them, 7 as AP and 9 as
  // WPA2_ENTERPRISE. The note is there because applying the profile would then write values other
  // than the ones this printer held.
  const CliRun exported = Run({"export", profile});
  ASSERT_EQ(exported.code, kExitOk) << exported.err;
  EXPECT_THAT(exported.err, HasSubstr("note: the printer's mode 7 (the window shows AP) goes into "
                                      "the profile as AP"));
  QFile file(profile);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QJsonObject written = QJsonDocument::fromJson(file.readAll()).object();
  EXPECT_EQ(written["mode"].toString(), "AP");
  EXPECT_EQ(written["encryption"].toString(), "WPA2_ENTERPRISE");

  // The printer comes back from the restart with them again: --verify sees it.
  printer.SetSettingsAfterReset(odd);
  // Emptied so that index 7 further down is the first frame after this run's own seven gets. That
  // frame sets the mode and must carry 1, the value for AP, and not the 7 that was read.
  printer.ClearWireLog();
  const CliRun written7 = Run({"write", "--mode", "ap", "--verify"});
  EXPECT_EQ(written7.code, kExitMismatch);
  EXPECT_THAT(written7.err, HasSubstr("verify failed: mode is 7 (the window shows AP), not AP"));
  EXPECT_EQ(printer.requests()[7], SetInt(kKeyMode, 1));
}

// The printer stays away for 3 s while the command waits only 0.6 s. The wait is shortened through
// the fixture's restartWait, so the test does not have to sit out the usual one, and the message
// must give the wait that was really used.
TEST_F(CliTest, VerifyGivesUpOnAPrinterThatStaysAway) {
  auto& printer = Attach(0x5740);
  printer.SetResetDelay(std::chrono::seconds(3));
  restartWait = std::chrono::milliseconds(600);
  const CliRun run = Run({"write", "--ssid", "Office", "--verify"});
  EXPECT_EQ(run.code, kExitNoPrinter);
  // The values went in before the restart: the line says so, apart from "no printer".
  EXPECT_EQ(run.err,
            "printer-wifi: usb:0483:5740@1-1: stored; did not come back within 0.6 s after the "
            "restart\n");
  EXPECT_EQ(printer.stored().ssid, "Office");
}

// Two printers take the profile, the one in the middle refuses to store it.
TEST_F(CliTest, ApplyAllReportsEachPrinter) {
  const QTemporaryDir dir;
  const QString profile = WriteProfile(
      dir, R"({"mode": "STA", "ssid": "Office", "encryption": "WPA2_PSK", "ip": "dynamic"})");

  auto& first = Attach(0x5740);
  auto& failing = Attach(0x5741);
  auto& third = Attach(0x5742);
  // The fault hits only the commit, so this printer has taken all seven sets before it fails. That
  // is the case where the tool cannot tell what was stored, and the message says so. The printers
  // before and after it must be finished regardless.
  failing.AddFault({FaultKind::WrongEcho, kCommandCommit});

  const CliRun run = Run({"apply", profile, "--all"});
  EXPECT_EQ(run.code, kExitProtocol);
  EXPECT_THAT(SortedLines(run.out), ElementsAre("usb:0483:5740@1-1: saved, restarted",
                                                "usb:0483:5742@1-3: saved, restarted"));
  EXPECT_EQ(run.err,
            "printer-wifi: usb:0483:5741@1-2: the printer refused reg_value_save (echo 20) (the "
            "values may not be stored)\n"
            "printer-wifi: 1 of 3 printers failed\n");
  for (auto* printer : {&first, &third}) {
    EXPECT_EQ(printer->stored().ssid, "Office");
    EXPECT_EQ(printer->stored().ipAddress, (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(printer->stored().password, kPrinterPassword);  // not in the profile: kept
  }
  // No restart after a refused commit.
  EXPECT_EQ(failing.requests().back(), Set(kCommit, kCommandCommit));

  // A fault is used up by the exchange it spoils, so the second run needs it again.
  failing.AddFault({FaultKind::WrongEcho, kCommandCommit});
  // The first run restarted these two without waiting for them. While a printer is away it is not
  // attached, and --all would find fewer than three.
  ASSERT_TRUE(WaitUntilBack(first));
  ASSERT_TRUE(WaitUntilBack(third));
  // --force makes the printers that already hold Office go through the full write again instead of
  // ending as unchanged. Unlike the lines of plain output, the JSON results are in list order, so
  // index 1 is the failing printer.
  const CliRun json = Run({"apply", profile, "--all", "--json", "--force"});
  EXPECT_EQ(json.code, kExitProtocol);
  const QJsonArray results = Json(json.out).array();
  ASSERT_EQ(results.size(), 3);
  EXPECT_TRUE(results[0].toObject()["ok"].toBool());
  EXPECT_FALSE(results[1].toObject()["ok"].toBool());
  EXPECT_EQ(results[1].toObject()["exitCode"].toInt(), kExitProtocol);
  EXPECT_EQ(results[1].toObject()["device"].toString(), "usb:0483:5741@1-2");
  EXPECT_THAT(results[1].toObject()["error"].toString().toStdString(),
              HasSubstr("the printer refused reg_value_save"));
  EXPECT_TRUE(results[2].toObject()["ok"].toBool());
}

// A write of what the printer holds sends no set, no reg_value_save and no power_reset.
TEST_F(CliTest, WriteOfTheValuesHeldSendsNothingUnlessForced) {
  auto& printer = Attach(0x5740);
  // Names every field with the value the printer holds, the password on standard input included.
  // "Nothing to do" therefore has to come from comparing with the read, not from fields being left
  // out.
  const QStringList same{
      "write",       "--mode",        "sta",       "--ssid",          "PrinterNet",
      "--ip",        "192.168.1.100", "--netmask", "255.255.255.0",   "--gateway",
      "192.168.1.1", "--encryption",  "WPA2_PSK",  "--password-stdin"};
  const CliRun plain = Run(same, QString(kPrinterPassword));
  ASSERT_EQ(plain.code, kExitOk) << plain.err;
  EXPECT_EQ(plain.out, "usb:0483:5740@1-1: unchanged\n");
  EXPECT_EQ(printer.requests(), ReadRequests());

  printer.ClearWireLog();
  // --verify has nothing to check when nothing was written: the log holds the one read, with no
  // restart and no second read.
  const CliRun json = Run(same + QStringList{"--json", "--verify"}, QString(kPrinterPassword));
  ASSERT_EQ(json.code, kExitOk) << json.err;
  const QJsonObject result = Json(json.out).object();
  EXPECT_FALSE(result["changed"].toBool());
  EXPECT_FALSE(result["restarted"].toBool());
  EXPECT_TRUE(result["ok"].toBool());
  EXPECT_EQ(printer.requests(), ReadRequests());

  // Another password is a change, though never shown.
  printer.ClearWireLog();
  // other-pw has eight characters, the shortest WPA2_PSK takes, so it passes the check and differs
  // only in value. One changed field still sends all seven sets, plus the commit, and --no-restart
  // leaves out the ninth frame.
  const CliRun other = Run({"write", "--password-stdin", "--no-restart", "--json"}, "other-pw");
  ASSERT_EQ(other.code, kExitOk) << other.err;
  EXPECT_TRUE(Json(other.out).object()["changed"].toBool());
  EXPECT_EQ(printer.requests().size(), 7u + 8u);
  EXPECT_THAT(other.out, Not(HasSubstr("other-pw")));

  printer.ClearWireLog();
  // No field is given at all, yet --force sends the values just read back to the printer, with
  // commit and restart.
  const CliRun forced = Run({"write", "--force", "--json"});
  ASSERT_EQ(forced.code, kExitOk) << forced.err;
  EXPECT_TRUE(Json(forced.out).object()["changed"].toBool());
  EXPECT_TRUE(Json(forced.out).object()["restarted"].toBool());
  const auto requests = printer.requests();
  ASSERT_EQ(requests.size(), 7u + 9u);
  EXPECT_EQ(requests[14], Set(kCommit, kCommandCommit));
  EXPECT_EQ(requests[15], Set(kReset, kCommandReset));
}

// --check reads, tells field by field what would change and sends only gets.
TEST_F(CliTest, CheckShowsTheChangesAndSendsOnlyGets) {
  auto& printer = Attach(0x5740);
  const CliRun run =
      Run({"write", "--check", "--ssid", "Office", "--ip", "dynamic", "--password-stdin"},
          "new-secret");
  ASSERT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(run.out,
            "usb:0483:5740@1-1: would change 3 values\n"
            "  ssid:       \"PrinterNet\" -> \"Office\"\n"
            "  password:   changed\n"
            "  ip:         192.168.1.100 -> dynamic\n");
  EXPECT_THAT(run.out + run.err, Not(HasSubstr("new-secret")));
  EXPECT_THAT(run.out + run.err, Not(HasSubstr(kPrinterPassword)));

  // --verify beside --check is accepted and has no effect. --force beside it is refused further
  // down, because one asks to send nothing and the other to send in any case.
  const CliRun json = Run({"write", "--check", "--ssid", "Office", "--json", "--verify"});
  ASSERT_EQ(json.code, kExitOk) << json.err;
  const QJsonObject result = Json(json.out).object();
  EXPECT_TRUE(result["changed"].toBool());
  // Texts bare, as read --json shows them; the password an object that only says it changes.
  EXPECT_EQ(result["changes"].toObject(),
            (QJsonObject{{"ssid", QJsonObject{{"from", "PrinterNet"}, {"to", "Office"}}}}));
  // The SSID given is the one already held, so it must not be listed. That leaves the password,
  // shown without its old or new value.
  const CliRun password =
      Run({"write", "--check", "--json", "--password-stdin", "--ssid", "PrinterNet"}, "other-pw");
  EXPECT_EQ(Json(password.out).object()["changes"].toObject(),
            (QJsonObject{{"password", QJsonObject{{"changed", true}}}}));

  const CliRun same = Run({"write", "--check", "--ssid", "PrinterNet"});
  EXPECT_EQ(same.code, kExitOk);
  EXPECT_EQ(same.out, "usb:0483:5740@1-1: unchanged\n");
  // Four check runs of seven gets each are 28. The two usage errors after this must leave the
  // count as it is, since they are refused before the printer is opened.
  EXPECT_EQ(printer.requests().size(), 4 * ReadRequests().size());
  EXPECT_FALSE(SentAnySet(printer));

  EXPECT_EQ(Run({"write", "--check", "--ip", "1.2.3"}).code, kExitUsage);
  EXPECT_EQ(Run({"write", "--check", "--force"}).code, kExitUsage);
  EXPECT_EQ(printer.requests().size(), 4 * ReadRequests().size());
}

// The address 0.0.0.0 reads "dynamic" in station mode only; a change of mode leaves the stored
// address as it is, and no change of it is reported.
TEST_F(CliTest, ChangesAreThoseOfTheStoredValues) {
  printer_sim::PrinterSettings held;
  held.mode = 1;  // AP
  held.ipAddress = {0, 0, 0, 0};
  Attach(0x5740, held);
  const CliRun run = Run({"write", "--check", "--json", "--mode", "sta"});
  ASSERT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(Json(run.out).object()["changes"].toObject(),
            (QJsonObject{{"mode", QJsonObject{{"from", "AP"}, {"to", "STA"}}}}));
  EXPECT_EQ(Run({"write", "--check", "--mode", "sta"}).out,
            "usb:0483:5740@1-1: would change 1 value\n  mode:       AP -> STA\n");
}

// Restarts overlap. One after the other, four printers would take four times as long as one;
// side by side only their exchanges add up, and the 1.5 s restart counts about once. Judged
// against one printer timed here, so that a slow (sanitizer) build keeps the margin.
TEST_F(CliTest, ApplyAllVerifyWaitsForAllRestartsTogether) {
  constexpr auto kRestart = std::chrono::milliseconds(1500);
  const QTemporaryDir dir;
  const QString profile = WriteProfile(dir, R"({"ssid": "Office"})");
  std::vector<printer_sim::Printer*> printers;
  for (const int id : {0x5740, 0x5741, 0x5742, 0x5743}) {
    printers.push_back(&Attach(static_cast<std::uint16_t>(id)));
    printers.back()->SetResetDelay(kRestart);
  }
  // Returns the elapsed time and hands the run's result back through the reference. The steady
  // clock is used because the wall clock may be set while the test runs.
  const auto timed = [this](const QStringList& arguments, CliRun& run) {
    const auto start = std::chrono::steady_clock::now();
    run = Run(arguments);
    return std::chrono::steady_clock::now() - start;
  };
  CliRun one;
  const auto single = timed({"apply", profile, "--device", "usb:0483:5740@1-1", "--verify"}, one);
  ASSERT_EQ(one.code, kExitOk) << one.err;
  // Puts the first printer back to its defaults, as it already holds Office after the timed run
  // and would otherwise be skipped as unchanged. That would make the second run shorter and leave
  // this printer's log at 7 requests, not 23.
  printers.front()->SetSettings({});
  printers.front()->ClearWireLog();

  CliRun run;
  // With numbers: if one printer takes 2.0 s, of which 1.5 s is the restart, four in turn take at
  // least 8.0 s and four side by side about 2.0 + 3 x 0.5 = 3.5 s. The limit is 8.0 - 2.25 = 5.75
  // s.
  const auto all = timed({"apply", profile, "--all", "--verify"}, run);
  ASSERT_EQ(run.code, kExitOk) << run.err;
  EXPECT_THAT(SortedLines(run.out), ElementsAre("usb:0483:5740@1-1: saved, restarted, verified",
                                                "usb:0483:5741@1-2: saved, restarted, verified",
                                                "usb:0483:5742@1-3: saved, restarted, verified",
                                                "usb:0483:5743@1-4: saved, restarted, verified"));
  // In turn: at least 4 x single. Side by side: single + 3 x (single - restart). The bound lies
  // half way.
  EXPECT_LT(all, 4 * single - 3 * kRestart / 2) << "one printer took " << single.count() << " ns";
  for (const auto* printer : printers) {
    const auto requests = printer->requests();
    ASSERT_EQ(requests.size(), 7u + 9u + 7u);
    EXPECT_EQ(requests[15], Set(kReset, kCommandReset));
  }
}

// Printers that restart quickly while many are written are each seen to leave and come back,
// and are verified right after: none waits for the others, nor falls back to the wait for a
// printer that never seemed to leave (5 s).
TEST_F(CliTest, ApplyAllFollowsEachRestartFromItsOwnRequest) {
  constexpr std::size_t kPrinters = 32;
  // Positions of the two printers that restart in 100 ms, one near the start of the list and one
  // past the middle. Both are back while other printers are still being written or restarting,
  // which is the moment a tool that works in phases would miss.
  constexpr std::size_t kEarly[] = {3, 20};
  const QTemporaryDir dir;
  const QString profile = WriteProfile(dir, R"({"ssid": "Office"})");
  std::vector<printer_sim::Printer*> printers;
  for (std::size_t i = 0; i < kPrinters; ++i) {
    // Only 16 product IDs are used for 32 printers, so each ID occurs twice and the port alone
    // tells the two apart.
    printers.push_back(&Attach(static_cast<std::uint16_t>(0x5740 + i % 16)));
    printers.back()->SetResetDelay(std::chrono::milliseconds(1500));
  }
  for (const std::size_t early : kEarly) {
    printers[early]->SetResetDelay(std::chrono::milliseconds(100));
  }

  CliRun run;
  // The command runs on a thread of its own so that this one can watch the logs meanwhile. run
  // belongs to that thread until the join and must not be read before it.
  std::thread apply([&] { run = Run({"apply", profile, "--all", "--verify"}); });
  // When each early printer was told to restart (its 16th request) and first read back (17th).
  using Clock = std::chrono::steady_clock;
  // A default time_point stands for "not seen yet", so each moment is recorded once, at the first
  // look that finds enough requests.
  std::vector<Clock::time_point> toldAt(std::size(kEarly));
  std::vector<Clock::time_point> readAt(std::size(kEarly));
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  // seen is counted afresh on each pass, and the loop ends when both printers have been read back.
  // The deadline of 30 s keeps a command that never gets there from hanging the test; the missing
  // time then fails the check below.
  for (std::size_t seen = 0; seen < std::size(kEarly) && Clock::now() < deadline;) {
    seen = 0;
    for (std::size_t i = 0; i < std::size(kEarly); ++i) {
      const std::size_t requests = printers[kEarly[i]]->requests().size();
      // Request 16 is the restart, after 7 gets, 7 sets and the commit; request 17 is the first
      // get of the verify. If both arrive between two looks they get nearly the same time, which
      // only makes the measured gap shorter.
      if (requests >= 16 && toldAt[i] == Clock::time_point()) toldAt[i] = Clock::now();
      if (requests >= 17 && readAt[i] == Clock::time_point()) readAt[i] = Clock::now();
      if (readAt[i] != Clock::time_point()) ++seen;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Joined before the first ASSERT, because an ASSERT that fails leaves the function, and
  // destroying a thread that is still joinable ends the whole program.
  apply.join();

  ASSERT_EQ(run.code, kExitOk) << run.err;
  // Each printer once.
  std::string expected;
  // The expected lines come from the printers attached now, all back after a verified run. Both
  // sides are sorted as the printers end in no fixed order, and the equality shows that none is
  // missing or reported twice.
  UsbPrn prn;
  for (const std::string& path : prn.AttachedPaths())
    expected += path + ": saved, restarted, verified\n";
  EXPECT_EQ(SortedLines(run.out), SortedLines(expected));
  for (const auto* printer : printers) EXPECT_EQ(printer->requests().size(), 7u + 9u + 7u);
  for (std::size_t i = 0; i < std::size(kEarly); ++i) {
    SCOPED_TRACE(kEarly[i]);
    ASSERT_NE(readAt[i], Clock::time_point());
    // 2.5 s leaves room for a slow machine above the 100 ms restart, yet stays well under the 5 s
    // fallback, so a printer whose absence went unnoticed would fail here.
    EXPECT_LT(readAt[i] - toldAt[i], std::chrono::milliseconds(2500));
  }
}

// One printer that does not come back and one that forgets the values: each has its own line
// and the exit code is that of the first failure in list order.
TEST_F(CliTest, ApplyAllVerifyReportsEachPrinterAfterTheRestarts) {
  const QTemporaryDir dir;
  const QString profile = WriteProfile(dir, R"({"ssid": "Office"})");
  Attach(0x5740);
  auto& away = Attach(0x5741);
  auto& forgetful = Attach(0x5742);
  Attach(0x5743);
  away.SetResetDelay(std::chrono::seconds(30));  // away past the wait, however slow the writes
  // Only the SSID differs from the values written, so its mismatch line must name that field and
  // nothing else.
  PrinterSettings factory;
  factory.ssid = "Factory";
  forgetful.SetSettingsAfterReset(factory);
  // Shorter than the 30 s the second printer is away, so its wait runs out, but long enough for
  // the others to return and be read.
  restartWait = std::chrono::milliseconds(1500);

  const CliRun run = Run({"apply", profile, "--all", "--verify", "--json"});
  EXPECT_EQ(run.code, kExitNoPrinter);
  // Each failure as its printer ends, then the count.
  ASSERT_THAT(run.err, testing::EndsWith("\nprinter-wifi: 2 of 4 printers failed\n"));
  EXPECT_THAT(SortedLines(run.err),
              ElementsAre("printer-wifi: 2 of 4 printers failed",
                          "printer-wifi: usb:0483:5741@1-2: stored; did not come back within 1.5 "
                          "s after the restart",
                          "printer-wifi: usb:0483:5742@1-3: verify failed: ssid is \"Factory\", "
                          "not \"Office\""));
  const QJsonArray results = Json(run.out).array();
  ASSERT_EQ(results.size(), 4);
  // In list order, whichever printer ended first. The run's own exit code is the first of these
  // that is not a success, here the one of the printer that stayed away, not that of the mismatch
  // after it.
  const int codes[] = {kExitOk, kExitNoPrinter, kExitMismatch, kExitOk};
  for (qsizetype i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(results[i].toObject()["exitCode"].toInt(), codes[i]);
    // True for the failed ones too: the values were sent and stored before the restart, and a
    // failed verify does not take that back.
    EXPECT_TRUE(results[i].toObject()["changed"].toBool());
  }
  EXPECT_TRUE(results[3].toObject()["verified"].toBool());
}

// Each command's own help, and the parser's complaints in the tool's words.
TEST_F(CliTest, EachCommandHasItsHelpAndParserMessagesInTheToolsStyle) {
  // Each row lists options that must have a line in that command's help and options that must not,
  // as they belong to other commands. Help can be asked for with --help, -h or "help COMMAND", and
  // it wins over the rest of the line: "export - --help" prints the help and exports nothing.
  const struct {
    QStringList arguments;
    const char* usage;
    std::vector<const char*> shown;
    std::vector<const char*> left;
  } helps[] = {
      {{"write", "--help"},
       "Usage: printer-wifi write [--device PATH]",
       {"--check", "--force", "--from FILE", "--password-stdin", "--ip, --netmask, --gateway"},
       {"--show-password", "--all", "--include-password"}},
      {{"read", "-h"}, "Usage: printer-wifi read ", {"--show-password", "--json"}, {"--force"}},
      {{"help", "apply"}, "Usage: printer-wifi apply FILE", {"--all", "--verify"}, {"--from"}},
      {{"export", "-", "--help"},
       "Usage: printer-wifi export FILE",
       {"--include-password"},
       {"--json"}},
      {{"list", "--help"}, "Usage: printer-wifi list [--json]", {"--json"}, {"--device"}},
  };
  for (const auto& [arguments, usage, shown, left] : helps) {
    SCOPED_TRACE(arguments.join(' ').toStdString());
    const CliRun run = Run(arguments);
    EXPECT_EQ(run.code, kExitOk);
    EXPECT_THAT(run.err, IsEmpty());
    EXPECT_THAT(run.out, testing::StartsWith(usage));
    // The options each have a line of their own.
    for (const char* option : shown) EXPECT_THAT(run.out, HasSubstr("\n  " + std::string(option)));
    // The search includes the newline and the two spaces of indentation, so an option mentioned
    // inside a sentence or the usage line does not count as listed.
    for (const char* option : left) {
      EXPECT_THAT(run.out, Not(HasSubstr("\n  " + std::string(option))));
    }
    EXPECT_THAT(run.out, HasSubstr("  2  usage"));
  }
  // The global help: each command with an example, and only the options of printer-wifi itself.
  const std::string global = Run({"--help"}).out;
  EXPECT_THAT(global, HasSubstr("that command's help"));
  for (const char* command : {"list", "read", "write", "export", "apply"}) {
    EXPECT_THAT(global, HasSubstr("\n      e.g. printer-wifi " + std::string(command) + " "));
  }
  for (const char* option : {"--device", "--ssid", "--json", "--quiet", "--ip, --netmask"}) {
    EXPECT_THAT(global, Not(HasSubstr("\n  " + std::string(option))));
  }
  EXPECT_THAT(global, HasSubstr("\n  --version"));
  EXPECT_EQ(Run({"help", "frobnicate"}).code, kExitUsage);

  // No printer is attached in this test and a.json does not exist, so a usage error here also
  // proves that the command line is judged before files and devices are looked for. The expected
  // text is the complete standard error, which keeps the parser library's own wording out.
  const struct {
    QStringList arguments;
    const char* message;
  } refusals[] = {
      {{"read", "--jsn"}, "printer-wifi: unknown option --jsn (see printer-wifi read --help)\n"},
      {{"read", "-jsn"}, "printer-wifi: unknown option --jsn (see printer-wifi read --help)\n"},
      {{"list", "-x", "--yy"},
       "printer-wifi: unknown options -x, --yy (see printer-wifi list --help)\n"},
      {{"write", "--ip"}, "printer-wifi: --ip needs a value (see printer-wifi write --help)\n"},
      {{"list", "--json=yes"},
       "printer-wifi: --json takes no value (see printer-wifi list --help)\n"},
      {{"apply", "a.json", "--show-password"},
       "printer-wifi: unknown option --show-password (see printer-wifi apply --help)\n"},
      // An option of one value, given twice, is not taken by the last one given, as a profile
      // with a field twice is not.
      {{"write", "--device", "usb:0483:5740@1-1", "--device", "usb:0483:5741@1-2", "--ssid", "X"},
       "printer-wifi: --device is given more than once (see printer-wifi write --help)\n"},
      {{"write", "--ssid", "A", "--ssid=B"},
       "printer-wifi: --ssid is given more than once (see printer-wifi write --help)\n"},
      {{"apply", "a.json", "--ip", "10.0.0.1", "--ssid", "A", "--ip", "10.0.0.1"},
       "printer-wifi: --ip is given more than once (see printer-wifi apply --help)\n"},
      {{"export", "-", "--device", "usb:0483:5740@1-1", "--device=usb:0483:5740@1-1"},
       "printer-wifi: --device is given more than once (see printer-wifi export --help)\n"},
  };
  // -jsn comes back as --jsn because several letters after one dash are read as one long name,
  // while -x keeps its single dash. A repeated option counts in either spelling, "--ssid A" and
  // "--ssid=B", and is refused even when both values are the same.
  for (const auto& [arguments, message] : refusals) {
    SCOPED_TRACE(arguments.join(' ').toStdString());
    const CliRun run = Run(arguments);
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_EQ(run.err, message);
    EXPECT_THAT(run.out, IsEmpty());
  }
  // A flag said twice says the same once more: no usage error, here no printer.
  EXPECT_EQ(Run({"list", "--json", "--json"}).code, kExitNoPrinter);
}

// A script reading --json learns why a command failed from standard output too.
TEST_F(CliTest, JsonFailuresComeAsAnObject) {
  const CliRun none = Run({"read", "--json"});
  EXPECT_EQ(none.code, kExitNoPrinter);
  // The device is null, not missing or empty, as no printer was reached. The whole object is
  // compared, so every failure of this kind keeps the same four fields.
  EXPECT_EQ(Json(none.out).object(), (QJsonObject{{"device", QJsonValue()},
                                                  {"ok", false},
                                                  {"exitCode", kExitNoPrinter},
                                                  {"error", "no printer attached"}}));
  EXPECT_EQ(none.err, "printer-wifi: no printer attached\n");

  auto& printer = Attach(0x5740);
  printer.SetClaimRefused(true);
  // Once a printer is chosen the device is filled in even though it could not be opened, so a
  // script can tell which one is busy.
  const QJsonObject busy = Json(Run({"read", "--json"}).out).object();
  EXPECT_EQ(busy["device"].toString(), "usb:0483:5740@1-1");
  EXPECT_EQ(busy["exitCode"].toInt(), kExitBusy);
  EXPECT_THAT(busy["error"].toString().toStdString(), HasSubstr("device busy"));
  // Lifted again before the next part, which needs the printer to open and fail in the exchange
  // itself.
  printer.SetClaimRefused(false);

  printer.AddFault({FaultKind::WrongEcho, kKeySsid});
  const QJsonObject refused = Json(Run({"read", "--json"}).out).object();
  EXPECT_EQ(refused["exitCode"].toInt(), kExitProtocol);
  EXPECT_EQ(refused["error"].toString(),
            "usb:0483:5740@1-1: the printer refused WIFI_CONFIG_SSID (echo 30)");

  const CliRun invalid = Run({"write", "--json", "--ip", "hello"});
  EXPECT_EQ(invalid.code, kExitUsage);
  EXPECT_EQ(Json(invalid.out).object()["exitCode"].toInt(), kExitUsage);
  EXPECT_THAT(Json(invalid.out).object()["error"].toString().toStdString(),
              HasSubstr("ip \"hello\" is not an address"));

  // Also a command line refused as a whole, before its values are looked at.
  const struct {
    // These lines fail in the parser, so --json must be honoured even though the command line as a
    // whole was not accepted.
    QStringList arguments;
    const char* reason;
  } wholeLines[] = {
      {{"write", "--json", "--bogus"}, "unknown option --bogus"},
      {{"apply", "--json"}, "this command takes one FILE"},
      {{"read", "--json", "--device"}, "--device needs a value"},
      {{"write", "--json", "--password", "x"}, "the password is not taken on the command line"},
  };
  for (const auto& [arguments, reason] : wholeLines) {
    SCOPED_TRACE(arguments.join(' ').toStdString());
    const CliRun run = Run(arguments);
    EXPECT_EQ(run.code, kExitUsage);
    const QJsonObject object = Json(run.out).object();
    EXPECT_EQ(object["exitCode"].toInt(), kExitUsage);
    // The default of true makes a missing "ok" fail as well; with the usual default of false, an
    // output without that field would pass.
    EXPECT_FALSE(object["ok"].toBool(true));
    EXPECT_THAT(object["error"].toString().toStdString(), HasSubstr(reason));
  }
}

// Takes a profile from one printer to another, first from an export with the password, then from
// the output of read --json. The source differs from the defaults in mode, SSID, encryption and
// password, so each of these can be seen to arrive at the target.
TEST_F(CliTest, ExportAndApplyCarryAProfile) {
  PrinterSettings source;
  source.mode = 1;
  source.ssid = "Shop-7";
  source.encryption = 4;
  source.password = "pass phrase";
  Attach(0x5740, source);
  const QTemporaryDir dir;
  const QString withPassword = dir.filePath("full.json");
  const QString without = dir.filePath("plain.json");

  const CliRun full = Run({"export", withPassword, "--include-password"});
  ASSERT_EQ(full.code, kExitOk) << full.err;
  EXPECT_EQ(full.out, "usb:0483:5740@1-1: profile written to " + withPassword.toStdString() +
                          " (password included)\n");
  // The file holds the password in clear, so neither the group nor others may read it. The mask
  // keeps just those two bits, and the result must be empty.
  EXPECT_EQ(QFile(withPassword).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
            QFileDevice::Permissions{});
  ASSERT_EQ(Run({"export", without}).code, kExitOk);
  QFile plainFile(without);
  ASSERT_TRUE(plainFile.open(QIODevice::ReadOnly));
  const QByteArray plain = plainFile.readAll();
  EXPECT_FALSE(plain.contains("pass phrase"));
  // The complete object is compared, so a password field, even an empty one, would fail. A profile
  // without one leaves the password of the printer it is applied to unchanged.
  EXPECT_EQ(QJsonDocument::fromJson(plain).object(), (QJsonObject{{"mode", "AP"},
                                                                  {"ssid", "Shop-7"},
                                                                  {"encryption", "WPA_WPA2_PSK"},
                                                                  {"ip", "192.168.1.100"},
                                                                  {"netmask", "255.255.255.0"},
                                                                  {"gateway", "192.168.1.1"}}));
  EXPECT_THAT(Run({"export", "-", "--include-password"}).out, HasSubstr("\"pass phrase\""));

  // Attached only now, because the exports above name no device and would be refused with two
  // printers present. From here on every command has to choose one.
  auto& target = Attach(0x5741);
  const CliRun apply =
      Run({"apply", withPassword, "--device", QString::fromStdString(PathOf(target))});
  ASSERT_EQ(apply.code, kExitOk) << apply.err;
  EXPECT_EQ(target.stored().mode, 1);
  EXPECT_EQ(target.stored().ssid, "Shop-7");
  EXPECT_EQ(target.stored().password, "pass phrase");
  EXPECT_THAT(apply.out + apply.err, Not(HasSubstr("pass phrase")));
  // The apply ended with a restart it did not wait for, and the write further down needs the
  // printer attached again.
  ASSERT_TRUE(WaitUntilBack(target));

  // What read --json prints is a profile too; options given with it win over it.
  const QString readJson = dir.filePath("read.json");
  // The output of read also holds fields that are no settings, such as device and passwordSet.
  // They must not get in the way when it is used as a profile.
  QFile readFile(readJson);
  ASSERT_TRUE(readFile.open(QIODevice::WriteOnly));
  readFile.write(
      QByteArray::fromStdString(Run({"read", "--json", "--device", "usb:0483:5740@1-1"}).out));
  readFile.close();
  ASSERT_EQ(Run({"write", "--from", readJson, "--ssid", "Override", "--device",
                 QString::fromStdString(PathOf(target)), "--no-restart"})
                .code,
            kExitOk);
  // The profile says Shop-7, which the target already held, so this value can only come from the
  // option.
  EXPECT_EQ(target.current().ssid, "Override");
  EXPECT_EQ(target.current().encryption, 4);
}

// Each way a printer can fail, as the command reports it.
TEST_F(CliTest, EveryFailureHasItsReasonAndExitCode) {
  const CliRun nothing = Run({"read"});
  EXPECT_EQ(nothing.code, kExitNoPrinter);
  EXPECT_EQ(nothing.err, "printer-wifi: no printer attached\n");

  auto& printer = Attach(0x5740);
  const CliRun elsewhere = Run({"read", "--device", "usb:0483:5740@2-9"});
  EXPECT_EQ(elsewhere.code, kExitNoPrinter);
  EXPECT_THAT(elsewhere.err, HasSubstr("no printer at usb:0483:5740@2-9"));

  // The printer is attached and listed but cannot be claimed, which has an exit code of its own,
  // apart from "no printer", so a script can tell a device to be freed from one to be plugged in.
  printer.SetClaimRefused(true);
  const CliRun busy = Run({"write", "--ssid", "X"});
  EXPECT_EQ(busy.code, kExitBusy);
  EXPECT_EQ(busy.err,
            "printer-wifi: device busy (LIBUSB_ERROR_BUSY): usb:0483:5740@1-1 is held by another "
            "program or a kernel driver, usually CUPS' USB backend, ipp-usb or a serial terminal: "
            "stop it while you "
            "configure the printer (sudo systemctl stop cups ipp-usb)\n");
  printer.SetClaimRefused(false);

  // A raw answer is an echo byte, a length of two bytes with the low one first, then the data. 20
  // 04 00 announces 4 data bytes, 7 bytes in all, so the answer 20 04 00 01 00 is reported as 5 of
  // 7. 20 02 00 01 00 is complete, but its 2 data bytes are no mode value, so it is malformed
  // instead.
  const struct {
    Fault fault;
    int code;
    const char* message;
  } exchanges[] = {
      // Each with what the printer sent, as the window logs it.
      {{FaultKind::WrongEcho, kKeyPassword},
       kExitProtocol,
       "usb:0483:5740@1-1: the printer refused WIFI_CONFIG_PASSWORD (echo 30)"},
      {{FaultKind::RawAnswer, kKeyMode, {}, {0xEE, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00}},
       kExitProtocol,
       "usb:0483:5740@1-1: the printer refused WIFI_CONFIG_MODE (echo EE)"},
      {{FaultKind::RawAnswer, kKeyMode, {}, {0x20, 0x02, 0x00, 0x01, 0x00}},
       kExitProtocol,
       "usb:0483:5740@1-1: malformed answer at key WIFI_CONFIG_MODE (2 data bytes)"},
      {{FaultKind::RawAnswer, kKeyNetmask, {}, {0x20, 0x02, 0x00, 0x0A, 0x0B}},
       kExitProtocol,
       "usb:0483:5740@1-1: malformed answer at key WIFI_CONFIG_NETMASK (2 address bytes)"},
      {{FaultKind::RawAnswer, kKeyMode, {}, {0x20}},
       kExitProtocol,
       "usb:0483:5740@1-1: incomplete answer at key WIFI_CONFIG_MODE (1 of at least 3 bytes)"},
      {{FaultKind::RawAnswer, kKeyMode, {}, {0x20, 0x04, 0x00, 0x01, 0x00}},
       kExitProtocol,
       "usb:0483:5740@1-1: incomplete answer at key WIFI_CONFIG_MODE (5 of 7 bytes)"},
      {{FaultKind::NoAnswer, kKeySsid},
       kExitProtocol,
       "usb:0483:5740@1-1: no answer within 2000 ms at key WIFI_CONFIG_SSID"},
      // Last: the printer stays unplugged.
      {{FaultKind::UnplugMidExchange, kKeyGateway},
       kExitNoPrinter,
       "usb:0483:5740@1-1: the printer was unplugged at key WIFI_CONFIG_GATEWAY "
       "(LIBUSB_ERROR_NO_DEVICE)"},
  };
  for (const auto& [fault, code, message] : exchanges) {
    SCOPED_TRACE(message);
    // Each fault spoils one exchange and is then gone, so the next row starts with a printer that
    // answers normally. The read must stop at the spoiled key and print none of the values it
    // already had, as half a set of settings could be taken for all of them.
    printer.AddFault(fault);
    const CliRun run = Run({"read", "--device", "usb:0483:5740@1-1"});
    EXPECT_EQ(run.code, code);
    EXPECT_EQ(run.err, "printer-wifi: " + std::string(message) + "\n");
    EXPECT_THAT(run.out, IsEmpty());
  }
}

// As in the window: the values before the refused one are sent, nothing after it.
TEST_F(CliTest, WriteStopsAtTheFirstRefusal) {
  auto& printer = Attach(0x5740);
  // The read's get goes through; the set after it is refused.
  printer.AddFault({FaultKind::RawAnswer, kKeyPassword, {}, {0x20, 0x04, 0x00, 'a', 'b', 'c', 0}});
  // Faults for the same key are used in the order they were added: the get of the password takes
  // the raw answer, and the set takes this one. The raw answer announces 4 data bytes, abc and its
  // closing NUL, so the password read is "abc".
  printer.AddFault({FaultKind::WrongEcho, kKeyPassword});
  const CliRun run = Run({"write", "--ssid", "Y"});
  EXPECT_EQ(run.code, kExitProtocol);
  EXPECT_EQ(run.err,
            "printer-wifi: usb:0483:5740@1-1: the printer refused WIFI_CONFIG_PASSWORD (echo 20) "
            "(nothing was stored)\n");
  // After the seven gets come the sets for mode, SSID, encryption and password, and the log ends
  // there, without address, netmask, gateway, commit or restart. Sending back "abc" shows that a
  // kept password goes out as it was read, although WPA2_PSK asks for at least 8 characters of a
  // password given anew.
  std::vector<Frame> expected = ReadRequests();
  for (Frame frame : {SetInt(kKeyMode, 0), SetText(kKeySsid, "Y"), SetInt(kKeyEncrypt, 3),
                      SetText(kKeyPassword, "abc")}) {
    expected.push_back(frame);
  }
  EXPECT_EQ(printer.requests(), expected);
  // The set of the SSID was accepted, but only a commit makes values lasting, so the printer still
  // has its old SSID stored. This is what lets the message say that nothing was stored.
  EXPECT_EQ(printer.stored().ssid, "PrinterNet");
}

}  // namespace
}  // namespace pwc
