/*
 * Drives the main window of the printer tool through simulated keys, clicks and direct calls, and
 * compares widget state, layout, texts and drawn pixels with fixed values. The tests work on the
 * form that the fixture holds; those that click or type call ShowUsable first, while those about
 * the starting state or the layout do not. Tables of cases feed the parameterised suites for
 * languages, field rules, pastes and thrown values. Tests that call show() themselves stop the 500
 * ms timer beforehand, because waiting for exposure runs the event loop and a tick could come in
 * between.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QClipboard>
#include <QDir>
#include <QFrame>
#include <QHash>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <stdexcept>
#include <string>
#include <vector>

#include "form_fixture.h"
#include "ui/ui_text.h"

namespace pwc {
namespace {

using testing::ElementsAre;

// One expected position, looked up by object name. The rectangle is relative to the widget's
// parent: LabelSSID at y 48 in PanelConfig, which starts at y 73, stands at y 121 of the window.
// Some tables below use parts of the rectangle in their own way.
struct Placed {
  const char* name;
  QRect geometry;
};

TEST_F(FormTest, ComponentsStandWhereTheLayoutPutsThem) {
  EXPECT_EQ(form->objectName(), "MainWindow");
  // findChildren goes through all depths. The 31 are the 23 direct children of PanelConfig, the 7
  // widgets of the two panels' outer level and header (both panels, the separator, two pictures,
  // two texts) and the timer. Adding a control means raising this number, and the 23 in the next
  // test if it goes into PanelConfig.
  EXPECT_EQ(form->findChildren<QWidget*>().size() + form->findChildren<QTimer*>().size(), 31);

  EXPECT_EQ(form->size(), QSize(398, 426));
  // Equal limits are what keep the user from resizing the window; the tests rely on its fixed 398
  // by 426 size.
  EXPECT_EQ(form->minimumSize(), form->maximumSize());
  const Qt::WindowFlags flags = form->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  // The two bits are tested together, so either button alone makes this fail.
  EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(form->palette().color(QPalette::Window), QColor(Qt::white));
  EXPECT_EQ(form->font().family(), "Tahoma");
  EXPECT_EQ(form->font().pixelSize(), 15);
  EXPECT_EQ(form->LabelPrinterInfo->font().pixelSize(), 16);
  EXPECT_EQ(form->LabelPrinterInfoDark->font().pixelSize(), 16);
  EXPECT_EQ(form->LabelPrinterInfoDark->palette().color(QPalette::WindowText),
            QColor(128, 128, 128));

  const std::vector<Placed> placed = {
      {"PanelPrinterInfo", {0, 0, 398, 61}},    {"ImagePrinter", {16, 16, 32, 32}},
      {"ImagePrinterDark", {16, 16, 32, 32}},   {"SeparatorLine", {0, 61, 398, 12}},
      {"PanelConfig", {0, 73, 398, 353}},       {"RadioButtonSTA", {112, 19, 64, 17}},
      {"RadioButtonAP", {171, 19, 64, 17}},     {"EditSSID", {112, 47, 161, 26}},
      {"EditPassword", {112, 117, 161, 26}},    {"EditIPAddress", {112, 152, 161, 26}},
      {"EditNetmask", {112, 187, 161, 26}},     {"EditGateway", {112, 222, 161, 26}},
      {"ButtonReadConfig", {25, 309, 110, 33}}, {"ButtonSaveConfig", {264, 309, 110, 33}},
      {"EditHexPassword", {112, 261, 169, 26}}, {"ButtonConvert", {296, 264, 75, 25}},
  };
  for (const Placed& item : placed) {
    const auto* widget = form->findChild<QWidget*>(item.name);
    // A renamed or missing control ends the test here, before the pointer is used, and the message
    // tells which one it was.
    ASSERT_NE(widget, nullptr) << item.name;
    EXPECT_EQ(widget->geometry(), item.geometry) << item.name;
  }
  // Check boxes and the list keep their place and grow to the right only to show their text in
  // a font wider than Tahoma.
  const std::vector<Placed> fitted = {
      {"ComboBoxEncryption", {112, 82, 145, 26}},
      {"CheckBoxPasswordVisible", {284, 121, 65, 17}},
      {"CheckBoxDynamic", {284, 156, 97, 17}},
      {"CheckBoxAPVisible", {284, 51, 65, 17}},
  };
  for (const Placed& item : fitted) {
    const auto* widget = form->findChild<QWidget*>(item.name);
    ASSERT_NE(widget, nullptr) << item.name;
    EXPECT_EQ(widget->pos(), item.geometry.topLeft()) << item.name;
    EXPECT_EQ(widget->height(), item.geometry.height()) << item.name;
    // The table width is a lower bound. A 65 px check box whose text needs 70 must be 70 wide, and
    // one that needs 60 stays at 65.
    EXPECT_EQ(widget->width(), std::max(item.geometry.width(), widget->sizeHint().width()))
        << item.name;
  }

  // Labels fit their text: the right-aligned ones end at the designed right edge.
  const std::vector<Placed> rightAligned = {
      {"LabelWifiMode", {0, 18, 96, 18}},   {"LabelSSID", {0, 48, 96, 18}},
      {"LabelEncryption", {0, 85, 97, 18}}, {"LabelPassword", {0, 120, 96, 18}},
      {"LabelIPAddress", {0, 155, 96, 18}}, {"LabelNetmask", {0, 190, 96, 18}},
      {"LabelGateway", {0, 225, 96, 18}},
  };
  for (const Placed& item : rightAligned) {
    const auto* label = form->findChild<QLabel*>(item.name);
    ASSERT_NE(label, nullptr) << item.name;
    EXPECT_EQ(label->parentWidget(), form->PanelConfig) << item.name;
    EXPECT_EQ(label->y(), item.geometry.y()) << item.name;
    // These rectangles start at x 0, so their width is also the right edge. A label 60 px wide
    // with edge 96 must stand at x 36; its left edge moves with the text and is not compared with
    // the table.
    EXPECT_EQ(label->x() + label->width(), item.geometry.width()) << item.name;
    EXPECT_EQ(label->width(), label->sizeHint().width()) << item.name;
  }
  EXPECT_EQ(form->LabelPrinterInfoDark->pos(), QPoint(68, 24));
  EXPECT_EQ(form->LabelPrinterInfo->pos(), QPoint(68, 24));
  EXPECT_EQ(form->LabelPasswordConvert->pos(), QPoint(6, 264));

  EXPECT_EQ(form->TimerCheckPrinter->interval(), 500);
  EXPECT_TRUE(form->TimerCheckPrinter->isActive());
  EXPECT_FALSE(form->TimerCheckPrinter->isSingleShot());
}

TEST_F(FormTest, StartsWithThePlugInPairAndADisabledPanel) {
  EXPECT_TRUE(form->isHidden());  // shown by the message loop, not by the constructor
  // isHidden tells whether the widget itself was hidden. isVisible would be false for every child
  // here, since the window is not shown yet.
  EXPECT_TRUE(form->ImagePrinter->isHidden());
  EXPECT_TRUE(form->LabelPrinterInfo->isHidden());
  EXPECT_FALSE(form->ImagePrinterDark->isHidden());
  EXPECT_FALSE(form->LabelPrinterInfoDark->isHidden());
  EXPECT_EQ(form->IndicatorBlink(), 0);

  // Looks at the panel and its parents below the form, so the state of the form itself has no part
  // in the result.
  EXPECT_FALSE(form->PanelConfig->isEnabledTo(form.get()));
  const QList<QWidget*> children =
      form->PanelConfig->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  EXPECT_EQ(children.size(), 23);
  for (const QWidget* child : children) {
    EXPECT_FALSE(Enabled(child)) << child->objectName().toStdString();
  }

  EXPECT_TRUE(form->RadioButtonSTA->isChecked());
  EXPECT_FALSE(form->RadioButtonAP->isChecked());
  EXPECT_EQ(form->ComboBoxEncryption->currentText(), "WPA2_ENTERPRISE");
  QStringList items;
  for (int i = 0; i < form->ComboBoxEncryption->count(); ++i) {
    items << form->ComboBoxEncryption->itemText(i);
  }
  // The order is part of the contract: other tests pick entries by index, with AUTO at 0 and
  // WPA_WPA2_PSK at 4.
  EXPECT_EQ(items,
            QStringList({"AUTO", "WEP", "WPA_PSK", "WPA2_PSK", "WPA_WPA2_PSK", "WPA2_ENTERPRISE"}));
  EXPECT_FALSE(form->ComboBoxEncryption->isEditable());

  // One pass of the rules for station mode.
  EXPECT_TRUE(form->CheckBoxAPVisible->isHidden());
  // The box is checked although station mode hides it, so hiding must not reset its value.
  EXPECT_TRUE(form->CheckBoxAPVisible->isChecked());
  EXPECT_FALSE(form->CheckBoxDynamic->isHidden());
  EXPECT_FALSE(form->EditGateway->isHidden());
  EXPECT_FALSE(form->EditNetmask->isHidden());
  EXPECT_EQ(form->EditPassword->echoMode(), QLineEdit::Password);
  for (const QLineEdit* edit : {form->EditSSID, form->EditPassword, form->EditIPAddress,
                                form->EditNetmask, form->EditGateway, form->EditHexPassword}) {
    EXPECT_TRUE(edit->text().isEmpty()) << edit->objectName().toStdString();
  }
}

TEST_F(FormTest, TabMovesThroughThePanelInItsOrder) {
  // The focus chain is a ring, so the walk ends when it comes back to its start. The condition has
  // to stand at the end, since it would be false before the first step. Hidden and disabled
  // widgets are in the ring as well, which is why CheckBoxAPVisible is in the expected list.
  std::vector<std::string> order;
  QWidget* widget = form->RadioButtonSTA;
  do {
    // Labels and other widgets without tab focus are links of the ring too and are passed over.
    // Strong and wheel focus contain the tab bit, so controls with those policies are kept.
    if (widget->focusPolicy() & Qt::TabFocus) order.push_back(widget->objectName().toStdString());
    widget = widget->nextInFocusChain();
  } while (widget != form->RadioButtonSTA);
  EXPECT_THAT(order, ElementsAre("RadioButtonSTA", "RadioButtonAP", "EditSSID",
                                 "ComboBoxEncryption", "EditPassword", "EditIPAddress",
                                 "EditNetmask", "EditGateway", "ButtonReadConfig",
                                 "ButtonSaveConfig", "CheckBoxPasswordVisible", "CheckBoxDynamic",
                                 "CheckBoxAPVisible", "EditHexPassword", "ButtonConvert"));
}

TEST_F(FormTest, ShowsCentredOnTheScreensAvailableArea) {
  form->TimerCheckPrinter->stop();
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  const QRect available = form->screen()->availableGeometry();
  ASSERT_GT(available.width(), form->width());
  // frameGeometry includes the title bar and borders added by the window system, so the outer
  // window is what must be centred, not its client area.
  EXPECT_EQ(form->frameGeometry().center(), available.center());
}

// The open encryption list: rows 18 px high, each still showing its name.
TEST_F(FormTest, OpenListHasRowsEighteenPixelsHigh) {
  ShowUsable();
  // visualRect counts in logical pixels and the grabbed image in device pixels. The scan below
  // uses one as an index into the other, which holds at ratio 1.
  ASSERT_EQ(form->devicePixelRatio(), 1);
  QComboBox* list = form->ComboBoxEncryption;
  list->showPopup();
  QAbstractItemView* view = list->view();
  // The open list is a window of its own, so it is waited for separately from the form.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
  const QImage shown = view->viewport()->grab().toImage();
  const QRect first = view->visualRect(view->model()->index(0, 0));
  for (int row = 0; row < list->count(); ++row) {
    SCOPED_TRACE(list->itemText(row).toStdString());
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    EXPECT_EQ(rect.height(), 18);
    // Rows follow without gaps: the sixth, row 5, starts 90 px below the first.
    EXPECT_EQ(rect.top(), first.top() + 18 * row);
    // Wholly inside the list, which has room for all six.
    EXPECT_LE(rect.bottom(), view->viewport()->rect().bottom());
    // Cutting the row to the image keeps the coordinates given to pixel() within its bounds even
    // if a row were to reach beyond the viewport.
    const QRect drawn = rect & shown.rect();
    bool inked = false;
    for (int y = drawn.top(); y <= drawn.bottom() && !inked; ++y) {
      for (int x = drawn.left(); x <= drawn.right() && !inked; ++x) {
        // One dark pixel is proof enough of text; both loop conditions test inked, so the scan
        // stops there.
        inked = qGray(shown.pixel(x, y)) < 128;
      }
    }
    EXPECT_TRUE(inked);
  }
  list->hidePopup();
}

// ---- Texts in each language

struct Caption {
  // Object name of the widget. MainWindow stands for the form itself, which the test has to treat
  // apart because findChild searches below an object and does not return the object.
  const char* control;
  const char* english;
  const char* chinese;
};

const std::vector<Caption> kCaptions = {
    {"MainWindow", "Printer Wifi Config Tool QTX-1.0", "打印机Wifi设置工具 QTX-1.0"},
    {"LabelPrinterInfo", "Printer Found", "打印机已连接"},
    {"LabelPrinterInfoDark", "Please Plug In Printer's USB Cable", "请连接打印机USB数据线"},
    {"CheckBoxAPVisible", "Visible", "可见"},
    {"LabelWifiMode", "WIFI Mode:", "WIFI模式:"},
    {"LabelEncryption", "Encryption:", "加密模式:"},
    {"LabelPassword", "Password:", "密码:"},
    {"CheckBoxPasswordVisible", "Visible", "可见"},
    {"LabelIPAddress", "IPAddress:", "IP地址:"},
    {"CheckBoxDynamic", "Dynamic", "动态分配"},
    {"LabelNetmask", "Netmask:", "网络掩码:"},
    {"LabelGateway", "Gateway:", "网关地址:"},
    {"LabelPasswordConvert", "Password For:", "密码转换:"},
    {"ButtonConvert", "Convert", "转换"},
    {"ButtonReadConfig", "Read Config", "读取设置"},
    {"ButtonSaveConfig", "Save Config", "保存设置"},
    // Not in the table: the same in both languages.
    {"LabelSSID", "SSID:", "SSID:"},
    {"RadioButtonSTA", "STA", "STA"},
    {"RadioButtonAP", "AP", "AP"},
};

// Labels and buttons give their text; whatever is neither gives its window title, which for this
// table is the form alone. A row for an edit field or the combo box would therefore compare the
// wrong property.
QString CaptionOf(const QWidget* widget) {
  if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  return widget->windowTitle();
}

class LanguageTest : public FormTest, public testing::WithParamInterface<int> {
 protected:
  // Replaces the fixture's own SetUp without calling it: the window is built with the language
  // value of the case. Work added to the base version does not reach these tests unless it is
  // repeated here.
  void SetUp() override { form = std::make_unique<MainWindow>(GetParam()); }
};

TEST_P(LanguageTest, ValueOneSelectsChineseAnyOtherEnglish) {
  const bool chinese = GetParam() == 1;
  for (const Caption& caption : kCaptions) {
    const QWidget* widget = caption.control == std::string("MainWindow")
                                ? form.get()
                                : form->findChild<QWidget*>(caption.control);
    ASSERT_NE(widget, nullptr) << caption.control;
    EXPECT_EQ(CaptionOf(widget), QString::fromUtf8(chinese ? caption.chinese : caption.english))
        << caption.control;
  }
  // The two texts are joined with nothing between them, so in English SSID and Value Error give
  // SSIDValue Error. A space put into either text would change the message.
  EXPECT_EQ(UiText(txSsid, GetParam()) + UiText(txValueError, GetParam()),
            chinese ? "SSID设置错误" : "SSIDValue Error");
  EXPECT_EQ(UiText(txError, GetParam()), chinese ? "错误" : "Error");

  // New texts keep the right edge of right-aligned labels, the left edge of left-aligned ones.
  for (const QLabel* label : {form->LabelWifiMode, form->LabelPassword, form->LabelIPAddress,
                              form->LabelNetmask, form->LabelGateway}) {
    // A label whose new text is 50 px wide must move to x 46. Changing the text without moving the
    // label would leave its old left edge and shift the right one.
    EXPECT_EQ(label->x() + label->width(), 96) << label->objectName().toStdString();
    EXPECT_EQ(label->width(), label->sizeHint().width()) << label->objectName().toStdString();
  }
  EXPECT_EQ(form->LabelEncryption->x() + form->LabelEncryption->width(), 97);
  // In Chinese the gateway label's designed left edge, whatever width its text gives it.
  EXPECT_EQ(form->LabelPasswordConvert->x(), chinese ? 34 : 6);
  EXPECT_EQ(form->LabelPasswordConvert->width(), form->LabelPasswordConvert->sizeHint().width());
  EXPECT_EQ(form->LabelPrinterInfoDark->pos(), QPoint(68, 24));
}

INSTANTIATE_TEST_SUITE_P(Language, LanguageTest, testing::Values(1, 0, 2, -1),
                         [](const testing::TestParamInfo<int>& info) {
                           // Test names may hold letters, digits and underscores but no minus
                           // sign, so -1 becomes Minus1.
                           return info.param < 0 ? "Minus" + std::to_string(-info.param)
                                                 : std::to_string(info.param);
                         });

// ---- Field rules

enum Step { kDynamic, kAccessPoint, kStation };

// The clicks run in order from station mode with Dynamic off. The members after them are the state
// expected at the end, and a row means its label together with its edit field.
struct RuleCase {
  const char* name;
  std::vector<Step> clicks;  // after typing 192.168.1.20 into the address field
  bool apVisibleShown;
  bool dynamicShown;
  bool dynamicChecked;
  bool addressEnabled;
  const char* address;
  bool netmaskRowShown;
  bool gatewayRowShown;
};

const std::vector<RuleCase> kRuleCases = {
    {"Station", {}, false, true, false, true, "192.168.1.20", true, true},
    {"StationDynamic", {kDynamic}, false, true, true, false, "0.0.0.0", false, false},
    {"AccessPoint", {kAccessPoint}, true, false, false, true, "192.168.1.20", true, false},
    {"AccessPointAfterDynamic",
     {kDynamic, kAccessPoint},
     true,
     false,
     false,
     true,
     "0.0.0.0",
     true,
     false},
    {"BackToStation",
     {kDynamic, kAccessPoint, kStation},
     false,
     true,
     false,
     true,
     "192.168.1.20",
     true,
     true},
};

// Lets failure messages show the case name in place of the raw bytes of the struct. GoogleTest
// finds it by argument lookup, so it must stay in the namespace of the type.
void PrintTo(const RuleCase& rule, std::ostream* out) {
  *out << rule.name;
}

class RulesTest : public FormTest, public testing::WithParamInterface<RuleCase> {};

TEST_P(RulesTest, OnePassGivesTheStateOfTheMode) {
  ShowUsable();
  const RuleCase& rule = GetParam();
  Type(form->EditIPAddress, "192.168.1.20");
  for (Step step : rule.clicks) {
    // A check box and a radio button pointer have no common type for the conditional operator. The
    // cast of the first one gives the others a base class to convert to.
    Click(step == kDynamic       ? static_cast<QAbstractButton*>(form->CheckBoxDynamic)
          : step == kAccessPoint ? form->RadioButtonAP
                                 : form->RadioButtonSTA);
  }
  // A pass that changes nothing of the mode must keep the state.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "after the clicks" : "after a further pass");
    EXPECT_EQ(Shown(form->CheckBoxAPVisible), rule.apVisibleShown);
    EXPECT_EQ(Shown(form->CheckBoxDynamic), rule.dynamicShown);
    EXPECT_EQ(form->CheckBoxDynamic->isChecked(), rule.dynamicChecked);
    EXPECT_EQ(Enabled(form->EditIPAddress), rule.addressEnabled);
    EXPECT_EQ(form->EditIPAddress->text(), rule.address);
    EXPECT_EQ(Shown(form->LabelNetmask), rule.netmaskRowShown);
    EXPECT_EQ(Shown(form->EditNetmask), rule.netmaskRowShown);
    EXPECT_EQ(Shown(form->LabelGateway), rule.gatewayRowShown);
    EXPECT_EQ(Shown(form->EditGateway), rule.gatewayRowShown);
    EXPECT_EQ(form->EditPassword->echoMode(), QLineEdit::Password);
    // The first click unmasks the password and the second masks it again. Both run the field
    // rules, yet the mode and the echo mode end as they began, so the next round can expect the
    // same state.
    Click(form->CheckBoxPasswordVisible);
    Click(form->CheckBoxPasswordVisible);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, RulesTest, testing::ValuesIn(kRuleCases),
                         [](const testing::TestParamInfo<RuleCase>& info) {
                           return std::string(info.param.name);
                         });

// The user types at most 30 characters of SSID and password; the address fields take any
// number. A longer text put there by the program stays whole and can still be shortened.
TEST_F(FormTest, TypingStopsAtThirtyCharactersButLongerTextsFromTheProgramStay) {
  ShowUsable();
  const QString typed(35, 'a');
  for (QLineEdit* edit : {form->EditSSID, form->EditPassword}) {
    SCOPED_TRACE(edit->objectName().toStdString());
    Type(edit, typed);
    EXPECT_EQ(edit->text(), typed.left(30));

    const QString read(40, 'b');
    // A text set by the program is not cut. QLineEdit's own maximum length would shorten it to 30
    // here, so the limit has to act on the user's input alone.
    edit->setText(read);
    EXPECT_EQ(edit->text(), read);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_End);
    // At 40 characters there is no room, so the typed letter is refused without the rest being
    // trimmed to 30.
    QTest::keyClicks(edit, QStringLiteral("c"));
    EXPECT_EQ(edit->text(), read);
    // Deleting must work although the result, 39 characters, is still above the limit.
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), read.left(39));
  }
  Type(form->EditIPAddress, typed);
  EXPECT_EQ(form->EditIPAddress->text(), typed);
}

// A paste at the limit puts in the first characters that fit, where the cursor or selection is.
struct PasteCase {
  const char* name;
  int held;  // the first characters of kHeld in the field
  int selectFrom;
  int selectLength;  // 0: the cursor stands at selectFrom
  const char* expected;
  // The cursor ends behind the inserted part: selectFrom plus the number of characters that went
  // in.
  int cursorAfter;
};

// No character occurs twice, so text that is lost or put in the wrong place shows up in the
// comparison.
const QString kHeld = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN");  // 40
// Longer than 30, so even an empty field has to cut it.
const QString kPasted = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");    // 36

// Room is 30 less what stays in the field. In OverASelection 25 characters less 10 selected leave
// 15, so 15 go in between the 5 before and the 10 after, and the cursor stops at 20. With 30 or 40
// held there is no room: nothing goes in and nothing is removed.
const std::vector<PasteCase> kPasteCases = {
    {"IntoEmpty", 0, 0, 0, "0123456789ABCDEFGHIJKLMNOPQRST", 30},
    {"AtTheEndOf25", 25, 25, 0, "abcdefghijklmnopqrstuvwxy01234", 30},
    {"InTheMiddleOf25", 25, 10, 0, "abcdefghij01234klmnopqrstuvwxy", 15},
    {"OverASelection", 25, 5, 10, "abcde0123456789ABCDEpqrstuvwxy", 20},
    {"AtTheLimit", 30, 30, 0, "abcdefghijklmnopqrstuvwxyzABCD", 30},
    {"IntoALongerTextFromThePrinter", 40, 40, 0, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN", 40},
};

void PrintTo(const PasteCase& paste, std::ostream* out) {
  *out << paste.name;
}

class PasteTest : public FormTest, public testing::WithParamInterface<PasteCase> {};

TEST_P(PasteTest, PutsInTheFirstCharactersThatFit) {
  ShowUsable();
  const PasteCase& paste = GetParam();
  QGuiApplication::clipboard()->setText(kPasted);
  for (QLineEdit* edit : {form->EditSSID, form->EditPassword}) {
    SCOPED_TRACE(edit->objectName().toStdString());
    edit->setText(kHeld.left(paste.held));
    edit->setFocus();
    edit->setSelection(paste.selectFrom, paste.selectLength);
    // Setting the cursor drops a selection, so it is done just for the cases that have none.
    if (paste.selectLength == 0) edit->setCursorPosition(paste.selectFrom);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), paste.expected);
    EXPECT_EQ(edit->cursorPosition(), paste.cursorAfter);
  }
  // Fields without the limit take the whole paste.
  form->EditIPAddress->clear();
  form->EditIPAddress->setFocus();
  QTest::keyClick(form->EditIPAddress, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(form->EditIPAddress->text(), kPasted);
}

INSTANTIATE_TEST_SUITE_P(Cases, PasteTest, testing::ValuesIn(kPasteCases),
                         [](const testing::TestParamInfo<PasteCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(FormTest, PasswordVisibleBoxSwitchesTheMask) {
  ShowUsable();
  Type(form->EditPassword, "secret");
  // displayText is what the field paints. The mask character comes from the style unless it is set
  // otherwise, so the asterisks are checked here as well as the masking.
  EXPECT_EQ(form->EditPassword->displayText(), "******");
  Click(form->CheckBoxPasswordVisible);
  EXPECT_EQ(form->EditPassword->displayText(), "secret");
  Click(form->CheckBoxPasswordVisible);
  EXPECT_EQ(form->EditPassword->displayText(), "******");
  EXPECT_EQ(form->EditPassword->text(), "secret");
}

TEST_F(FormTest, DynamicHandsTheAddressOverOnceAndBack) {
  ShowUsable();
  Type(form->EditIPAddress, "192.168.1.20");
  Click(form->CheckBoxDynamic);
  EXPECT_EQ(form->RememberedIpText(), "192.168.1.20");

  // Passes that have nothing to do with the address, and an unplug and plug again.
  Click(form->CheckBoxPasswordVisible);
  form->SetPanelEnabled(form->PanelConfig, false);
  form->SetPanelEnabled(form->PanelConfig, true);
  EXPECT_EQ(form->EditIPAddress->text(), "0.0.0.0");
  EXPECT_FALSE(Enabled(form->EditIPAddress));
  EXPECT_EQ(form->RememberedIpText(), "192.168.1.20");

  Click(form->CheckBoxDynamic);
  EXPECT_EQ(form->EditIPAddress->text(), "192.168.1.20");
  EXPECT_TRUE(Enabled(form->EditIPAddress));
  // An empty memory is what tells later passes that nothing is left to write back; otherwise they
  // would overwrite what is typed next.
  EXPECT_TRUE(form->RememberedIpText().isEmpty());

  // The hand-over is spent: what the user types now stays through further passes.
  Type(form->EditIPAddress, "192.168.1.30");
  Click(form->CheckBoxPasswordVisible);
  EXPECT_EQ(form->EditIPAddress->text(), "192.168.1.30");
}

TEST_F(FormTest, RememberedAddressOfFewerThanTwoCharactersIsNotWrittenBack) {
  ShowUsable();
  for (const char* typed : {"", "1", "12"}) {
    SCOPED_TRACE(typed);
    Type(form->EditIPAddress, typed);
    Click(form->CheckBoxDynamic);
    EXPECT_EQ(form->RememberedIpText(), typed);
    Click(form->CheckBoxDynamic);
    EXPECT_EQ(form->EditIPAddress->text(), std::string(typed).size() > 1 ? typed : "0.0.0.0");
    // The memory is emptied even when its text was too short to be written back, so nothing is
    // carried into the next round.
    EXPECT_TRUE(form->RememberedIpText().isEmpty());
  }
}

TEST_F(FormTest, AccessPointKeepsTheRememberedAddressForTheWayBack) {
  ShowUsable();
  Type(form->EditIPAddress, "192.168.1.20");
  Click(form->CheckBoxDynamic);
  Click(form->RadioButtonAP);
  // Leaving station mode clears Dynamic, but unlike a click on the box it neither restores nor
  // forgets the address.
  EXPECT_EQ(form->RememberedIpText(), "192.168.1.20");
  // The address field of an access point is the user's to fill.
  Type(form->EditIPAddress, "10.0.0.1");
  Click(form->CheckBoxPasswordVisible);
  EXPECT_EQ(form->EditIPAddress->text(), "10.0.0.1");

  Click(form->RadioButtonSTA);
  EXPECT_EQ(form->EditIPAddress->text(), "192.168.1.20");
  EXPECT_TRUE(form->RememberedIpText().isEmpty());
}

TEST_F(FormTest, AddressPutInByTheProgramSurvivesTheClosingPasses) {
  ShowUsable();
  Type(form->EditIPAddress, "192.168.1.20");
  Click(form->CheckBoxDynamic);
  // The second click takes the address back and empties the memory. With something still
  // remembered, the passes below would put it over 10.1.2.3.
  Click(form->CheckBoxDynamic);
  // What a read does: panel off, the values in, panel on again, one more pass.
  form->SetPanelEnabled(form->PanelConfig, false);
  // This button and the box below already have these values, so no toggled signal is sent. The
  // passes under test are those of SetPanelEnabled and of UpdateFieldStates.
  form->RadioButtonSTA->setChecked(true);
  form->CheckBoxDynamic->setChecked(false);
  form->EditIPAddress->setText("10.1.2.3");
  form->SetPanelEnabled(form->PanelConfig, true);
  form->UpdateFieldStates();
  EXPECT_EQ(form->EditIPAddress->text(), "10.1.2.3");
  EXPECT_TRUE(Enabled(form->EditIPAddress));
}

TEST_F(FormTest, EnablingThePanelEnablesEveryChildThenAppliesTheRules) {
  form->TimerCheckPrinter->stop();
  form->CheckBoxDynamic->setChecked(true);  // runs a pass: the address field is disabled
  {
    // Behind the rules' back: a pass would switch the mask off.
    QSignalBlocker quiet(form->CheckBoxPasswordVisible);
    // With its signals blocked the box is checked while the field is still masked. If the echo
    // mode is Normal afterwards, SetPanelEnabled must have run the rules.
    form->CheckBoxPasswordVisible->setChecked(true);
  }
  form->SetPanelEnabled(form->PanelConfig, true);
  for (const QWidget* child :
       form->PanelConfig->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // Dynamic keeps the address field disabled. It must still be so at the end, which needs the
    // rules to run after the children are enabled and not before.
    if (child != form->EditIPAddress) {
      EXPECT_TRUE(Enabled(child)) << child->objectName().toStdString();
    }
  }
  EXPECT_FALSE(Enabled(form->EditIPAddress));
  EXPECT_EQ(form->EditPassword->echoMode(), QLineEdit::Normal);

  // Same flag again: no child touched, no pass.
  form->ButtonConvert->setEnabled(false);
  {
    QSignalBlocker quiet(form->CheckBoxPasswordVisible);
    // Box and echo mode disagree again, this time the other way round. The echo mode staying
    // Normal, like the button staying disabled, shows that the repeated call did nothing.
    form->CheckBoxPasswordVisible->setChecked(false);
  }
  form->SetPanelEnabled(form->PanelConfig, true);
  EXPECT_FALSE(Enabled(form->ButtonConvert));
  EXPECT_EQ(form->EditPassword->echoMode(), QLineEdit::Normal);
}

// Counts the paint events each watched widget receives.
class PaintCounter : public QObject {
 public:
  // A widget that has received no paint event has no entry, and value() then gives 0.
  int Of(const QObject* widget) const { return counts_.value(widget); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++counts_[watched];
    // False passes the event on, so the widgets still paint themselves while they are counted.
    return false;
  }

 private:
  QHash<const QObject*, int> counts_;
};

TEST_F(FormTest, APanelStateChangeIsPaintedOnceAndAtOnce) {
  ShowUsable();
  QTest::qWait(50);  // the first frame is painted and nothing is left to paint
  const QList<QWidget*> children =
      form->PanelConfig->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  // Disabling comes first because the panel is enabled at this point, and a call that repeats the
  // current flag would paint nothing.
  for (const bool enabled : {false, true}) {
    SCOPED_TRACE(enabled ? "enabling" : "disabling");
    // A new counter for each round starts from zero. Qt takes a destroyed filter off the objects
    // it watched, so the old one needs no removal.
    PaintCounter counter;
    form->PanelConfig->installEventFilter(&counter);
    for (QWidget* child : children) child->installEventFilter(&counter);
    form->SetPanelEnabled(form->PanelConfig, enabled);
    // Counted before the event loop runs again: what the call itself painted.
    EXPECT_EQ(counter.Of(form->PanelConfig), 1);
    for (const QWidget* child : children) {
      // Hidden children, such as CheckBoxAPVisible in station mode, receive no paint events.
      if (!child->isVisible()) continue;
      EXPECT_EQ(counter.Of(child), 1) << child->objectName().toStdString();
    }
  }
}

TEST_F(FormTest, PickingAutoEmptiesThePassword) {
  ShowUsable();
  Type(form->EditPassword, "secret");
  form->ComboBoxEncryption->setFocus();

  // The list starts at its last entry, index 5, so one step up gives index 4. Any choice other
  // than AUTO leaves the password alone.
  QTest::keyClick(form->ComboBoxEncryption, Qt::Key_Up);  // the user picks WPA_WPA2_PSK
  EXPECT_EQ(form->ComboBoxEncryption->currentIndex(), 4);
  EXPECT_EQ(form->EditPassword->text(), "secret");

  // QComboBox sends activated for a choice of the user and currentIndexChanged for a change by the
  // program too. The password must survive the second kind.
  form->ComboBoxEncryption->setCurrentIndex(0);  // the program sets AUTO
  EXPECT_EQ(form->EditPassword->text(), "secret");

  // Moves away from AUTO first; with index 0 already current, the Home key would change nothing
  // and count as no choice.
  form->ComboBoxEncryption->setCurrentIndex(3);
  QTest::keyClick(form->ComboBoxEncryption, Qt::Key_Home);  // the user picks AUTO
  EXPECT_EQ(form->ComboBoxEncryption->currentIndex(), 0);
  EXPECT_EQ(form->EditPassword->text(), "");
}

// ---- Rendering

// True when every pixel of area on image is grey (equal channels, allowing for rounding) and
// at least one is darker than limit.
bool GreyAndInked(const QImage& image, QRect area, int limit) {
  bool inked = false;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // Largest less smallest channel, up to 3, passes as grey: 128, 130, 131 does, 128, 128, 132
      // does not. One coloured pixel settles the result for the whole area.
      if (std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 3) {
        return false;
      }
      // Red can stand for the brightness, since the channels have just been found nearly equal.
      inked = inked || c.red() < limit;
    }
  }
  return inked;
}

TEST_F(FormTest, RenderingShowsTheGreyPictureAndThePlugInText) {
  form->TimerCheckPrinter->stop();
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  QImage image = form->grab().toImage();
  // Changes how the image is labelled, not its pixels. The size check that follows then makes sure
  // that window coordinates can be used directly as pixel coordinates.
  image.setDevicePixelRatio(1);
  ASSERT_EQ(image.size(), QSize(398, 426));
  const QString folder = QStringLiteral(PWC_TEST_OUTPUT_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  // Saved ahead of the pixel checks, so the picture is there to look at when one of them fails.
  EXPECT_TRUE(image.save(folder + "/window.png"));

  // The strip holds only grey: the picture at 16, 16 and the text from 68, 24.
  EXPECT_TRUE(GreyAndInked(image, {0, 0, 398, 61}, 200));
  EXPECT_TRUE(GreyAndInked(image, {16, 16, 32, 32}, 200));
  const QRect text = form->LabelPrinterInfoDark->geometry();
  EXPECT_TRUE(GreyAndInked(image, text, 200));
  EXPECT_EQ(text.topLeft(), QPoint(68, 24));
  // Nothing drawn left of the picture or right of the text.
  EXPECT_FALSE(GreyAndInked(image, {0, 0, 16, 61}, 250));
  // right() is the last column inside the text, so the area starts one column beyond the edge. For
  // a text 250 px wide, right() is 317 and the area runs from 319 to 397. The whole strip was
  // found grey above, so false here means that no pixel is darker than 250.
  EXPECT_FALSE(GreyAndInked(image, {text.right() + 2, 0, 398 - text.right() - 2, 61}, 250));
  // The separator band: white inside a silver outline.
  EXPECT_EQ(image.pixelColor(200, 61), QColor(192, 192, 192));
  // The band covers y 61 to 72, so row 66 lies inside it, clear of the outline.
  EXPECT_EQ(image.pixelColor(200, 66), QColor(Qt::white));
}

// ---- Exceptions in handlers

struct ThrownCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table may not capture anything.
  void (*thrower)();
  const char* message;
};

// An int covers the path for exceptions not derived from std::exception, which have no what() to
// show.
const std::vector<ThrownCase> kThrown = {
    {"StdException", [] { throw std::runtime_error("printer on fire"); }, "printer on fire"},
    {"Other", [] { throw 42; }, ""},
};

void PrintTo(const ThrownCase& thrown, std::ostream* out) {
  *out << thrown.name;
}

class HandlerExceptionTest : public FormTest, public testing::WithParamInterface<ThrownCase> {};

TEST_P(HandlerExceptionTest, IsShownAndTheLoopGoesOn) {
  ShowUsable();
  // A handler of its own, run after the window's, that fails.
  QObject::connect(form->CheckBoxPasswordVisible, &QCheckBox::toggled, GetParam().thrower);
  // Must be set up before the click, because the box opens while the click is still being handled.
  const auto box = CloseNextMessageBox();
  Click(form->CheckBoxPasswordVisible);
  // The other members describe a box that was seen, so the test stops here if none came.
  ASSERT_TRUE(box->seen);
  EXPECT_EQ(box->text, GetParam().message);
  EXPECT_EQ(box->caption, QGuiApplication::applicationDisplayName());
  EXPECT_EQ(box->icon, QMessageBox::Critical);
  EXPECT_EQ(box->buttons, QMessageBox::Ok);

  // The window stays and events keep coming.
  bool delivered = false;
  // The lambda runs when the event loop next gets its turn, so its flag shows that the loop
  // outlived the exception.
  QTimer::singleShot(0, form.get(), [&delivered] { delivered = true; });
  EXPECT_TRUE(QTest::qWaitFor([&delivered] { return delivered; }));
  EXPECT_TRUE(form->isVisible());
  // The window's own handlers must still work too: Dynamic has to disable the address field as
  // usual.
  Click(form->CheckBoxDynamic);
  EXPECT_FALSE(Enabled(form->EditIPAddress));
}

INSTANTIATE_TEST_SUITE_P(Kinds, HandlerExceptionTest, testing::ValuesIn(kThrown),
                         [](const testing::TestParamInfo<ThrownCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace pwc
