/*
 * Fills in the window, clicks save and compares the frames sent with those expected for a
 * PrinterSettings value. A save sends seven values, then the commit and the restart, and the
 * indices in the fault cases count along these nine requests. The tests vary what comes before the
 * click: the mode, odd addresses, texts that are refused, an earlier read, or a printer that
 * answers wrongly. StationSetup() and TypeStationSetup() hold the same values as data and as
 * typing, so they have to change together. After an earlier read the wire log is cleared, so that
 * the save's frames stand alone.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <string>
#include <string_view>
#include <vector>

#include "workflow_fixture.h"

namespace pwc {
namespace {

// A station setup as a user types it, and the values a save of it sends.
PrinterSettings StationSetup() {
  PrinterSettings values;
  values.mode = 0;
  values.ssid = "Home-Net_2.4";
  values.encryption = 4;
  values.password = "pass word!";
  values.ipAddress = {192, 168, 1, 50};
  values.netmask = {255, 255, 0, 0};
  values.gateway = {192, 168, 1, 254};
  return values;
}

class SaveConfigTest : public WorkflowTest {
 protected:
  void TypeStationSetup(const QString& ipAddress = QStringLiteral("192.168.1.50")) {
    Type(form->EditSSID, "Home-Net_2.4");
    form->ComboBoxEncryption->setCurrentIndex(4);
    Type(form->EditPassword, "pass word!");
    Type(form->EditIPAddress, ipAddress);
    Type(form->EditNetmask, "255.255.0.0");
    Type(form->EditGateway, "192.168.1.254");
  }

  // Key clicks with the character as their text, beyond ASCII too.
  static void TypeAnyText(QLineEdit* edit, const QString& text) {
    // Empties the field, as the loop only adds to it. The loop sends one UTF-16 unit at a time,
    // which is enough for the texts used here: none needs a surrogate pair.
    Type(edit, QString());
    for (const QChar character : text) {
      // A line edit inserts the event's text, not its key code, so Key_unknown serves for
      // characters that have no key constant.
      QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(character), Qt::NoModifier);
    }
  }

  // A state that only a pass of the field rules puts right: the SSID "Visible" box shown in
  // station mode.
  void UnsettleRules() { form->CheckBoxAPVisible->setVisible(true); }
  // Tells something only in station mode and after UnsettleRules(), when a pass hides the box
  // again. In access-point mode the box is rightly shown, and this returns false even after a
  // pass.
  bool RulesRan() const { return !Shown(form->CheckBoxAPVisible); }
};

enum class Setup { Station, StationDynamic, AccessPoint };

struct SaveCase {
  const char* name;
  Setup setup;
  // Compared twice: as frames on the wire and as what the printer has stored in the end.
  PrinterSettings sent;
};

void PrintTo(const SaveCase& c, std::ostream* out) {
  *out << c.name;
}

class SaveSends : public SaveConfigTest, public testing::WithParamInterface<SaveCase> {};

TEST_P(SaveSends, AllSevenValuesTheCommitAndTheRestart) {
  const SaveCase& c = GetParam();
  // Comes before the clicks on "Dynamic" and "AP", which disable or hide some of these fields.
  TypeStationSetup();
  if (c.setup == Setup::StationDynamic) Click(form->CheckBoxDynamic);
  if (c.setup == Setup::AccessPoint) Click(form->RadioButtonAP);
  // Left out for the access point, where a visible box is the normal state and would prove
  // nothing.
  if (c.setup != Setup::AccessPoint) UnsettleRules();
  BoxWatch box;

  Click(form->ButtonSaveConfig);

  EXPECT_EQ(Sent(), SaveFrames(c.sent));
  EXPECT_EQ(printer.stored(), c.sent);
  EXPECT_EQ(box.count, 0);
  EXPECT_EQ(form->PrinterConnection().IsOpen(), false);
  EXPECT_EQ(form->EditIPAddress->text(), AddressText(c.sent.ipAddress));
  EXPECT_TRUE(c.setup == Setup::AccessPoint || RulesRan());
  EXPECT_TRUE(PanelUsable());
}

// Changes only the two values that differ between the cases; netmask and gateway stay as typed,
// even where their fields are hidden.
PrinterSettings With(PrinterSettings values, std::int32_t mode, Bytes ipAddress) {
  values.mode = mode;
  values.ipAddress = std::move(ipAddress);
  return values;
}

// Fields the rules hide (netmask and gateway with "Dynamic", the gateway in access-point mode)
// are sent all the same.
INSTANTIATE_TEST_SUITE_P(Cases, SaveSends,
                         testing::Values(SaveCase{"Station", Setup::Station, StationSetup()},
                                         SaveCase{"StationDynamic", Setup::StationDynamic,
                                                  With(StationSetup(), 0, {0, 0, 0, 0})},
                                         SaveCase{"AccessPoint", Setup::AccessPoint,
                                                  With(StationSetup(), 1, {192, 168, 1, 50})}),
                         [](const testing::TestParamInfo<SaveCase>& info) {
                           // Becomes part of the test's name, so the names in a suite must differ
                           // and hold no spaces or punctuation.
                           return info.param.name;
                         });

struct AddressCase {
  const char* name;
  const char* typed;
  // The dotted text of the bytes in sent, so the two have to agree in each case.
  const char* shown;
  Bytes sent;
};

void PrintTo(const AddressCase& c, std::ostream* out) {
  *out << c.name;
}

class AddressNormalisation : public SaveConfigTest,
                             public testing::WithParamInterface<AddressCase> {};

// The same text in all three fields: each is rewritten to the text of the bytes it sends.
TEST_P(AddressNormalisation, FieldsShowWhatIsSent) {
  const AddressCase& c = GetParam();
  TypeStationSetup();
  for (QLineEdit* field : {form->EditIPAddress, form->EditNetmask, form->EditGateway}) {
    field->setText(QString::fromLatin1(c.typed));  // a leading space cannot be typed as is
  }

  Click(form->ButtonSaveConfig);

  for (QLineEdit* field : {form->EditIPAddress, form->EditNetmask, form->EditGateway}) {
    EXPECT_EQ(field->text(), c.shown) << field->objectName().toStdString();
  }
  PrinterSettings sent = StationSetup();
  sent.ipAddress = sent.netmask = sent.gateway = c.sent;
  EXPECT_EQ(Sent(), SaveFrames(sent));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddressNormalisation,
    testing::Values(
        AddressCase{"LeadingZeros", "192.168.001.010", "192.168.1.10", {192, 168, 1, 10}},
        AddressCase{"Over255", "256.1.2.3", "0.1.2.3", {0, 1, 2, 3}},
        AddressCase{"Negative", "-1.0.0.0", "255.0.0.0", {255, 0, 0, 0}},
        AddressCase{"SpaceBeforeLettersAfter", " 10.0.0.1xyz", "10.0.0.1", {10, 0, 0, 1}},
        AddressCase{"Empty", "", "0.0.0.0", {0, 0, 0, 0}},
        AddressCase{"ThreeNumbers", "10.1.2", "10.1.2.0", {10, 1, 2, 0}},
        AddressCase{"HugeNumber", "4294967553.2.3.4", "1.2.3.4", {1, 2, 3, 4}}),
    [](const testing::TestParamInfo<AddressCase>& info) { return info.param.name; });

// Nothing reaches the printer, and the address fields are left alone.
TEST_F(SaveConfigTest, RefusedSsidShowsItsMessageAndSendsNothing) {
  for (const char* ssid : {"", " ", "Home Net", "Caf\u00e9", "\u7f51\u7edc"}) {
    SCOPED_TRACE(ssid);
    TypeStationSetup(QStringLiteral("192.168.001.010"));
    TypeAnyText(form->EditSSID, QString::fromUtf8(ssid));
    // Makes sure the field took the characters; otherwise the save would be judging some other
    // text.
    ASSERT_EQ(form->EditSSID->text(), QString::fromUtf8(ssid));
    // Moves the focus elsewhere, so that finding it on the SSID afterwards is the work of the
    // refusal.
    form->EditIPAddress->setFocus();
    BoxWatch box;

    Click(form->ButtonSaveConfig);

    ExpectErrorBox(box, "SSIDValue Error");
    EXPECT_EQ(form->focusWidget(), form->EditSSID);
    EXPECT_EQ(form->EditSSID->selectedText(), form->EditSSID->text());
    EXPECT_EQ(form->EditSSID->text(), QString::fromUtf8(ssid));
    EXPECT_EQ(form->EditIPAddress->text(), "192.168.001.010");
    // The log is not cleared between the rounds, so this also covers the ones before.
    EXPECT_TRUE(Sent().empty());
  }
}

struct RoundTrip {
  const char* name;
  PrinterSettings read;
  const char* converterInput;  // typed into EditHexPassword and converted after the read, or null
  // Raw bytes, one for each Latin-1 character of the field. Without a converter input it is the
  // password that was read.
  std::string password;        // what the save sends as the password
};

void PrintTo(const RoundTrip& c, std::ostream* out) {
  *out << c.name;
}

class ReadThenSave : public SaveConfigTest, public testing::WithParamInterface<RoundTrip> {};

TEST_P(ReadThenSave, SendsBackWhatWasRead) {
  const RoundTrip& c = GetParam();
  printer.SetSettings(c.read);
  {
    // Scoped, so that the read's boxes are not counted with those of the converter or the save.
    BoxWatch box;
    Click(form->ButtonReadConfig);
    ASSERT_EQ(box.count, 0);
  }
  if (c.converterInput != nullptr) {
    BoxWatch box;
    form->EditHexPassword->setText(QString::fromLatin1(c.converterInput));
    Click(form->ButtonConvert);
    // A conversion that works shows a box as well, hence 1 and not 0. The text check below then
    // tells that it did work: "80 A5 FF" gives the three characters 0x80, 0xA5 and 0xFF.
    ASSERT_EQ(box.count, 1);
    ASSERT_EQ(form->EditPassword->text(), Latin1(c.password));
  }
  printer.ClearWireLog();
  BoxWatch box;

  Click(form->ButtonSaveConfig);

  // The expected frames start from what was read; only the password can differ, if the converter
  // replaced it.
  PrinterSettings sent = c.read;
  sent.password = c.password;
  EXPECT_EQ(Sent(), SaveFrames(sent));
  EXPECT_EQ(box.count, 0);
}

// SSID and netmask keep the defaults of PrinterSettings and make the round trip too.
PrinterSettings Read(std::int32_t mode, std::int32_t encryption, std::string password,
                     Bytes ipAddress, Bytes gateway = {192, 168, 1, 1}) {
  PrinterSettings values;
  values.mode = mode;
  values.encryption = encryption;
  values.password = std::move(password);
  values.ipAddress = std::move(ipAddress);
  values.gateway = std::move(gateway);
  return values;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadThenSave,
    testing::Values(
        RoundTrip{"Station", Read(0, 3, "secret123", {192, 168, 1, 100}), nullptr, "secret123"},
        RoundTrip{"StationDynamic", Read(0, 2, "secret123", {0, 0, 0, 0}, {10, 0, 0, 1}), nullptr,
                  "secret123"},
        RoundTrip{"AccessPoint", Read(1, 5, "secret123", {10, 0, 0, 7}, {10, 0, 0, 254}), nullptr,
                  "secret123"},
        // "AUTO" set by the read leaves the password alone.
        RoundTrip{"PasswordBytesAbove7F", Read(0, 0, "\x80\xA5\xFF\xE9x", {192, 168, 1, 100}),
                  nullptr, "\x80\xA5\xFF\xE9x"},
        RoundTrip{"PasswordFromTheConverter", Read(0, 3, "secret123", {192, 168, 1, 100}),
                  "80 A5 FF", "\x80\xA5\xFF"}),
    [](const testing::TestParamInfo<RoundTrip>& info) { return info.param.name; });

struct LongText {
  const char* name;
  std::size_t ssidLength;
  std::size_t passwordLength;
  int refusedRequest;  // index among the save's requests of the one refused unsent; -1: none
};

void PrintTo(const LongText& c, std::ostream* out) {
  *out << c.name;
}

// Digits that show where a text was cut.
std::string Counting(std::size_t length) {
  std::string text;
  // Counting(12) gives "012345678901", so the last digit seen tells the length modulo ten.
  for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('0' + i % 10);
  return text;
}

class LongTexts : public SaveConfigTest, public testing::WithParamInterface<LongText> {};

// The window limits only what is typed: texts from the printer are shown and saved whole, up to
// what a request frame holds.
TEST_P(LongTexts, ReadWholeAndSentOrRefusedBeforeSending) {
  const LongText& c = GetParam();
  PrinterSettings read;
  // The "S" counts towards the length: 100 gives "S" and 99 digits. ssidLength must be at least 1,
  // or the subtraction wraps round.
  read.ssid = "S" + Counting(c.ssidLength - 1);
  read.password = Counting(c.passwordLength);
  printer.SetSettings(read);
  Click(form->ButtonReadConfig);
  EXPECT_EQ(form->EditSSID->text(), Latin1(read.ssid));
  EXPECT_EQ(form->EditPassword->text(), Latin1(read.password));
  printer.ClearWireLog();
  BoxWatch box;

  Click(form->ButtonSaveConfig);

  if (c.refusedRequest < 0) {
    EXPECT_EQ(box.count, 0);
    EXPECT_EQ(Sent(), SaveFrames(read));
  } else {
    ExpectErrorBox(box, "Error Save Config");
    // No + 1 here, unlike for a wrong echo: the refused request never goes out. With a password of
    // 97 characters, index 3, the mode, SSID and encryption are sent and nothing else.
    EXPECT_EQ(Sent(), FirstFrames(SaveFrames(read), static_cast<std::size_t>(c.refusedRequest)));
  }
}

// Each limit is tested on both sides: 96 and 97 for the password, 100 and 101 for the SSID. They
// differ by four, as do the lengths of WIFI_CONFIG_PASSWORD (20) and WIFI_CONFIG_SSID (16): name
// and text come to 116 characters in both.
INSTANTIATE_TEST_SUITE_P(
    Cases, LongTexts,
    testing::Values(LongText{"Password40", 10, 40, -1}, LongText{"Password96", 10, 96, -1},
                    LongText{"Password97", 10, 97, 3}, LongText{"Ssid100", 100, 9, -1},
                    LongText{"Ssid101", 101, 9, 1}),
    [](const testing::TestParamInfo<LongText>& info) { return info.param.name; });

// As in the read faults, the index must be the position of the key among the requests, since the
// number of frames expected is derived from it.
struct SaveFault {
  const char* name;
  int failingRequest;  // index among the nine requests; -1: the printer cannot be opened
  const char* key;     // answered with a wrong echo
};

void PrintTo(const SaveFault& c, std::ostream* out) {
  *out << c.name;
}

class SaveFaults : public SaveConfigTest, public testing::WithParamInterface<SaveFault> {};

TEST_P(SaveFaults, EndWithTheMessageAndNothingSentAfter) {
  const SaveFault& c = GetParam();
  TypeStationSetup(QStringLiteral("192.168.001.010"));
  UnsettleRules();
  if (c.failingRequest < 0) {
    printer.SetClaimRefused(true);
  } else {
    // Reached only with a key: the case with -1 has a null one.
    printer.AddFault(MakeFault(FaultKind::WrongEcho, c.key));
  }
  BoxWatch box;

  Click(form->ButtonSaveConfig);

  ExpectErrorBox(box, "Error Save Config");
  PrinterSettings sent = StationSetup();
  // The address goes out in its validated form. The field shows that form even when the open is
  // refused, so the validation comes before the connection.
  sent.ipAddress = {192, 168, 1, 10};
  // Includes the request that got the wrong echo. For -1 the sum wraps to 0, and nothing may have
  // been sent.
  EXPECT_EQ(Sent(), FirstFrames(SaveFrames(sent), static_cast<std::size_t>(c.failingRequest) + 1));
  EXPECT_EQ(form->PrinterConnection().IsOpen(), false);
  EXPECT_TRUE(PanelUsable());
  // The controls keep what the validation left; the rules do not run after a failure.
  const PanelValues shown{false,          true,          "Home-Net_2.4", 4, "pass word!", false,
                          "192.168.1.10", "255.255.0.0", "192.168.1.254"};
  EXPECT_EQ(ValuesOf(*form), shown);
  // The box that UnsettleRules() showed is still there, so no pass of the rules has hidden it.
  EXPECT_FALSE(RulesRan());
}

// Indices 0 to 6 are the values, 7 the commit and 8 the restart. A wrong echo to the restart is
// still reported as a failed save, although all nine requests went out.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveFaults,
    testing::Values(SaveFault{"OpenRefused", -1, nullptr}, SaveFault{"Mode", 0, kKeyMode},
                    SaveFault{"Ssid", 1, kKeySsid}, SaveFault{"Encryption", 2, kKeyEncrypt},
                    SaveFault{"Password", 3, kKeyPassword},
                    SaveFault{"IpAddress", 4, kKeyIpAddress}, SaveFault{"Netmask", 5, kKeyNetmask},
                    SaveFault{"Gateway", 6, kKeyGateway}, SaveFault{"Commit", 7, kCommandCommit},
                    SaveFault{"Reset", 8, kCommandReset}),
    [](const testing::TestParamInfo<SaveFault>& info) { return info.param.name; });

// What the window logs while it lives: its category's messages.
class LogCapture {
 public:
  // Qt takes a plain function pointer as its handler, which is why Keep() and the list it fills
  // are static. The list is therefore shared, and only one capture may live at a time.
  LogCapture() { previous_ = qInstallMessageHandler(&Keep); }
  ~LogCapture() {
    // The old handler goes back first, then the list is emptied, so the next capture starts with
    // no lines from this one.
    qInstallMessageHandler(previous_);
    lines_().clear();
  }
  // A copy would put the old handler back a second time and empty the shared list while the other
  // object still lives.
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  const std::vector<std::string>& lines() const { return lines_(); }

 private:
  static std::vector<std::string>& lines_() {
    static std::vector<std::string> kept;
    return kept;
  }
  static void Keep(QtMsgType, const QMessageLogContext& context, const QString& message) {
    // Messages of other categories are dropped, not handed on to the previous handler.
    if (context.category != nullptr && std::string_view(context.category) == "printer-wifi-config")
      lines_().push_back(message.toStdString());
  }
  QtMessageHandler previous_;
};

// Pasted text that the printer would not store as the field shows it is refused before
// anything is sent: no '?' for a character beyond Latin-1, no text cut at a NUL.
TEST_F(SaveConfigTest, TextThePrinterCannotStoreAsShownIsRefusedBeforeSending) {
  // Joined in as a QString of one character, because a plain C string with a NUL inside would end
  // there.
  const QString nul(QChar(u'\0'));
  const struct {
    const char* name;
    // A pointer to member, so that a case can name its field before it is applied to the window;
    // the window itself is the same for all the cases.
    QLineEdit* MainWindow::*field;
    QString text;
    const char* logged;
  } cases[] = {
      {"Chinese password", &MainWindow::EditPassword, QStringLiteral("\u5bc6\u7801pw"),
       "save failed at WIFI_CONFIG_PASSWORD: the text cannot be sent as it is (a character "
       "beyond Latin-1)"},
      {"emoji in the password", &MainWindow::EditPassword, QStringLiteral("pw\U0001F600"),
       "save failed at WIFI_CONFIG_PASSWORD: the text cannot be sent as it is (a character "
       "beyond Latin-1)"},
      {"NUL in the password", &MainWindow::EditPassword, "abc" + nul + "def",
       "save failed at WIFI_CONFIG_PASSWORD: the text cannot be sent as it is (a NUL)"},
      {"NUL in the SSID", &MainWindow::EditSSID, "Home" + nul + "Net",
       "save failed at WIFI_CONFIG_SSID: the text cannot be sent as it is (a NUL)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TypeStationSetup();
    // unique_ptr has no ->* operator, so the raw pointer is needed here.
    QLineEdit* field = form.get()->*c.field;
    QApplication::clipboard()->setText(c.text);
    // Selected first, so that the paste replaces the typed text instead of adding to it.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    // Confirms that the paste arrived whole, NUL included; a field that had cut it would leave
    // nothing to refuse.
    ASSERT_EQ(field->text(), c.text);
    BoxWatch box;
    LogCapture log;

    Click(form->ButtonSaveConfig);

    ExpectErrorBox(box, "Error Save Config");
    // The mode comes before both texts in a save, so an empty log shows that the texts are checked
    // before the first request. A text that is too long is found later, after the earlier values
    // have gone out.
    EXPECT_TRUE(Sent().empty());
    // Contains() lets the window log other lines too; the text has to match a whole line,
    // including the key and the reason.
    EXPECT_THAT(log.lines(), testing::Contains(c.logged));
  }
}

}  // namespace
}  // namespace pwc
