#include "app/main_window.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <iterator>
#include <string>
#include <type_traits>
#include <utility>

#include "app/artwork.h"
#include "config/wifi_settings.h"

namespace pwc {
namespace {

constexpr QSize kClientSize{398, 426};
constexpr std::chrono::milliseconds kPresenceInterval{500};
constexpr int kTextLimit = 30;  // SSID and password, as the printer keeps them
constexpr int kListItemHeight = 18;
constexpr int kConverterLabelLeft = 6;
// Where the gateway label stands as designed; its text then moves its left edge.
constexpr QRect kGatewayLabelGeometry{34, 225, 62, 18};
constexpr QRgb kBlackText = 0xFF000000;
constexpr QRgb kGreyText = 0xFF808080;
constexpr QRgb kSilver = 0xFFC0C0C0;
constexpr QRgb kButtonFace = 0xFFF0F0F0;
// 5.7:1 on the white: greyed, yet readable while no printer is attached.
constexpr QRgb kDisabledText = 0xFF666666;

// Limits what the user types or pastes to a number of characters, like a native edit's text
// limit: of a paste only the first characters that fit go in. A longer text put there by the
// program stays whole and may still be shortened. (QLineEdit's maxLength would cut such a text as
// it is set.)
class TypingLimit : public QObject {
 public:
  TypingLimit(QLineEdit* edit, qsizetype limit)
      : QObject(edit), edit_(edit), limit_(limit), before_(edit->text()) {
    connect(edit, &QLineEdit::textChanged, this, [this] { before_ = edit_->text(); });
    connect(edit, &QLineEdit::textEdited, this, [this] { CutGrowthPastLimit(); });
  }

 private:
  void CutGrowthPastLimit() {
    const QString after = edit_->text();
    const qsizetype grown = after.size() - before_.size();
    if (grown <= 0 || after.size() <= limit_) return;
    // An insertion ends at the cursor; what follows it is the old text's end.
    const qsizetype end = edit_->cursorPosition();
    const qsizetype kept = after.size() - end;
    qsizetype start = 0;
    const qsizetype prefixLimit = std::min(end, before_.size() - kept);
    while (start < prefixLimit && after[start] == before_[start]) ++start;
    const bool insertion = kept <= before_.size() &&
                           QStringView(after).right(kept) == QStringView(before_).right(kept);
    qsizetype fits = limit_ - (start + kept);  // fewer than were inserted
    if (insertion && fits > 0 && after[start + fits - 1].isHighSurrogate()) --fits;  // no halves
    if (!insertion || fits <= 0) {
      // Nothing of it fits: the edit does not happen.
      const int cursor = edit_->cursorPosition() - static_cast<int>(grown);
      edit_->setText(before_);
      edit_->setCursorPosition(cursor);
      return;
    }
    edit_->setText(after.left(start + fits) + after.right(kept));
    edit_->setCursorPosition(static_cast<int>(start + fits));
  }

  QLineEdit* edit_;
  qsizetype limit_;
  QString before_;  // the text before the edit under way
};

// Rows of a fixed height in the open list; the style's own delegate still draws them. Heights are
// in device-independent pixels, so they grow with the screen's scale.
class FixedHeightRows : public QAbstractItemDelegate {
 public:
  FixedHeightRows(QAbstractItemDelegate* drawer, int height, QObject* owner)
      : QAbstractItemDelegate(owner), drawer_(drawer), height_(height) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    drawer_->paint(painter, option, index);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {drawer_->sizeHint(option, index).width(), height_};
  }
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
    return drawer_->editorEvent(event, model, option, index);
  }

 private:
  QAbstractItemDelegate* drawer_;  // kept alive by the list's view
  int height_;
};

// A list whose open rows are kListItemHeight high. The rows are set when the list first opens:
// asking for the delegate earlier would build the popup with the window.
class FixedRowsComboBox : public QComboBox {
 public:
  using QComboBox::QComboBox;

  void showPopup() override {
    if (!rowsFixed_) {
      setItemDelegate(new FixedHeightRows(itemDelegate(), kListItemHeight, this));
      rowsFixed_ = true;
    }
    QComboBox::showPopup();
  }

 private:
  bool rowsFixed_ = false;
};

void LimitTyping(QLineEdit* edit, qsizetype limit) {
  new TypingLimit(edit, limit);
}

// Enter or Return on a focused push button clicks it, as Space does; Qt does so by itself only
// inside dialogs.
class EnterClicks : public QObject {
 public:
  explicit EnterClicks(QAbstractButton* button) : QObject(button), button_(button) {
    button->installEventFilter(this);
  }

 private:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != button_ || event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
      return false;
    }
    if (!key->isAutoRepeat()) button_->click();  // held down, it clicks once
    return true;
  }

  QAbstractButton* button_;
};

// Screen readers see the window as a window, not as an anonymous pane.
QAccessibleInterface* WindowAccessible(const QString& className, QObject* object) {
  if (className != QLatin1String(MainWindow::staticMetaObject.className()) ||
      !object->isWidgetType()) {
    return nullptr;
  }
  return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
}

// Names and descriptions for screen readers where a caption alone does not say enough. Each
// name holds the caption it stands for, so that the control can be called by what it shows.
constexpr TextPair kPrinterFoundPicture{"Printer found", "已找到打印机"};
constexpr TextPair kNoPrinterPicture{"No printer found", "未找到打印机"};
constexpr TextPair kPasswordVisibleBox{"Password Visible", "密码可见"};
constexpr TextPair kAccessPointVisibleBox{"Access Point Visible", "接入点可见"};
constexpr TextPair kHexPasswordHelp{
    "Hexadecimal bytes; Convert puts their text into the password field",
    "十六进制字节；转换后填入密码"};

QFont TahomaFont(int pixelSize) {
  QFont font(QStringLiteral("Tahoma"));
  font.setStyleHint(QFont::SansSerif);  // the fallback where Tahoma is missing
  font.setPixelSize(pixelSize);
  return font;
}

// Masks each character of a password with "*" instead of the style's bullet.
class StarPasswordStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return '*';
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

template <typename Widget>
Widget* Make(QWidget* parent, const char* name, QRect geometry) {
  auto* widget = new Widget(parent);
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(geometry);
  return widget;
}

// The window's white with the dark text that goes with it, whatever the desktop theme: a theme's
// text colours are made for its own background (near-white ones for a dark theme). Only the
// theme's selection colours stay, a pair that reads on any background.
QPalette LightPalette(const QPalette& theme) {
  const QPalette light(QColor::fromRgb(kButtonFace), QColor(Qt::white));
  QPalette palette = theme;
  for (const QPalette::ColorGroup group :
       {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    for (const QPalette::ColorRole role :
         {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::AlternateBase,
          QPalette::Text, QPalette::PlaceholderText, QPalette::Button, QPalette::ButtonText,
          QPalette::BrightText, QPalette::Light, QPalette::Midlight, QPalette::Mid, QPalette::Dark,
          QPalette::Shadow, QPalette::Link, QPalette::LinkVisited}) {
      palette.setColor(group, role, light.color(group, role));
    }
  }
  for (const QPalette::ColorRole role :
       {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    palette.setColor(QPalette::Disabled, role, QColor::fromRgb(kDisabledText));
  }
  return palette;
}

// Push buttons and the list draw their own face, which some styles (Adwaita-Dark) paint in the
// theme's colours whatever the palette says: their text then takes the theme's colour too.
void KeepThemeFace(QWidget* widget) {
  const QPalette theme = QApplication::palette(widget);
  QPalette palette = widget->palette();
  for (const QPalette::ColorGroup group :
       {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    for (const QPalette::ColorRole role :
         {QPalette::Button, QPalette::ButtonText, QPalette::Light, QPalette::Midlight,
          QPalette::Mid, QPalette::Dark, QPalette::Shadow}) {
      palette.setColor(group, role, theme.color(group, role));
    }
  }
  widget->setPalette(palette);
}

void SetForeground(QWidget* widget, QRgb color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, QColor::fromRgb(color));
  widget->setPalette(palette);
}

// Labels size themselves to their text; a right-aligned one keeps its right edge.
void SetCaption(QLabel* label, const QString& text) {
  const int right = label->x() + label->width();
  label->setText(text);
  const int width = label->sizeHint().width();
  const int left = (label->alignment() & Qt::AlignRight) ? right - width : label->x();
  label->setGeometry(left, label->y(), width, label->height());
}

QLabel* MakeLabel(QWidget* parent, const char* name, QRect geometry, const char* text,
                  Qt::Alignment alignment = Qt::AlignLeft, int fontPixelSize = 0) {
  auto* label = Make<QLabel>(parent, name, geometry);
  label->setAlignment(alignment | Qt::AlignTop);
  if (fontPixelSize != 0) label->setFont(TahomaFont(fontPixelSize));
  SetCaption(label, QString::fromUtf8(text));
  return label;
}

QLabel* MakePicture(QWidget* parent, const char* name, QPoint position, bool attached) {
  const QPixmap picture = PrinterPicture(attached, parent->devicePixelRatioF());
  auto* image =
      Make<QLabel>(parent, name, QRect(position, picture.deviceIndependentSize().toSize()));
  image->setPixmap(picture);
  return image;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, QRect geometry) {
  return Make<QLineEdit>(parent, name, geometry);
}

// Controls that do not size themselves still show their whole text where the fallback font is
// wider than Tahoma: they grow to the right.
void GrowToFit(QWidget* widget) {
  const int needed = widget->sizeHint().width();
  if (needed > widget->width()) widget->resize(needed, widget->height());
}

void SetCaption(QAbstractButton* button, const QString& text) {
  button->setText(text);
  // A push button centres its text, and the style asks at least 80 px for any.
  if (qobject_cast<QPushButton*>(button) == nullptr) GrowToFit(button);
}

template <typename Button>
Button* MakeButton(QWidget* parent, const char* name, QRect geometry, const char* text) {
  auto* button = Make<Button>(parent, name, geometry);
  if constexpr (std::is_same_v<Button, QPushButton>) KeepThemeFace(button);
  SetCaption(button, QString::fromUtf8(text));
  return button;
}

}  // namespace

MainWindow::MainWindow(std::int32_t language, QWidget* owner)
    : QWidget(owner), uiLanguage_(language) {
  static const bool accessibleWindow = (QAccessible::installFactory(&WindowAccessible), true);
  Q_UNUSED(accessibleWindow)
  BuildWindow();
  BuildPresenceStrip();
  BuildSettingsPanel();
  SetTabOrder();
  ConnectHandlers();
  TimerCheckPrinter->start();
  CentreOnScreen();
  PlaceIndicatorsAndConverterLabel();
  // The bright pair stays hidden until a printer is found.
  ImagePrinter->hide();
  LabelPrinterInfo->hide();
  ApplyTexts();
  ComboBoxEncryption->setCurrentIndex(ComboBoxEncryption->count() - 1);
  // Fields in line with the mode; the panel waits for a printer.
  UpdateFieldStates();
  SetPanelEnabled(PanelConfig, false);
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildWindow() {
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(QStringLiteral("Printer Wifi Config Tool-QTX"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(kClientSize);
  setPalette(LightPalette(palette()));
  setAutoFillBackground(true);
  setFont(TahomaFont(15));

  TimerCheckPrinter = new QTimer(this);
  TimerCheckPrinter->setObjectName(QStringLiteral("TimerCheckPrinter"));
  TimerCheckPrinter->setInterval(kPresenceInterval);
}

void MainWindow::BuildPresenceStrip() {
  PanelPrinterInfo = Make<QWidget>(this, "PanelPrinterInfo", {0, 0, 398, 61});
  ImagePrinter = MakePicture(PanelPrinterInfo, "ImagePrinter", {16, 16}, true);
  SeparatorLine = Make<QFrame>(this, "SeparatorLine", {0, 61, 398, 12});
  SeparatorLine->setFrameStyle(QFrame::Box | QFrame::Plain);
  SeparatorLine->setLineWidth(1);
  SetForeground(SeparatorLine, kSilver);
  LabelPrinterInfo = MakeLabel(PanelPrinterInfo, "LabelPrinterInfo", {68, 24, 96, 19},
                               "Printer Found", Qt::AlignLeft, 16);
  SetForeground(LabelPrinterInfo, kBlackText);
  ImagePrinterDark = MakePicture(PanelPrinterInfo, "ImagePrinterDark", {16, 42}, false);
  LabelPrinterInfoDark = MakeLabel(PanelPrinterInfo, "LabelPrinterInfoDark", {68, 49, 240, 19},
                                   "Please Plug In Printer's USB Cable", Qt::AlignLeft, 16);
  SetForeground(LabelPrinterInfoDark, kGreyText);
}

void MainWindow::BuildSettingsPanel() {
  PanelConfig = Make<QWidget>(this, "PanelConfig", {0, 73, 398, 353});
  QWidget* panel = PanelConfig;
  LabelWifiMode = MakeLabel(panel, "LabelWifiMode", {27, 18, 69, 18}, "Wifi Mode:", Qt::AlignRight);
  LabelSSID = MakeLabel(panel, "LabelSSID", {59, 48, 37, 18}, "SSID:", Qt::AlignRight);
  LabelEncryption =
      MakeLabel(panel, "LabelEncryption", {25, 85, 72, 18}, "Encryption:", Qt::AlignRight);
  LabelPassword = MakeLabel(panel, "LabelPassword", {30, 120, 66, 18}, "Password:", Qt::AlignRight);
  LabelIPAddress =
      MakeLabel(panel, "LabelIPAddress", {25, 155, 71, 18}, "IPAddress:", Qt::AlignRight);
  LabelNetmask = MakeLabel(panel, "LabelNetmask", {33, 190, 63, 18}, "Netmask:", Qt::AlignRight);
  RadioButtonSTA = MakeButton<QRadioButton>(panel, "RadioButtonSTA", {112, 19, 64, 17}, "STA");
  RadioButtonSTA->setChecked(true);
  RadioButtonAP = MakeButton<QRadioButton>(panel, "RadioButtonAP", {171, 19, 64, 17}, "AP");
  EditSSID = MakeEdit(panel, "EditSSID", {112, 47, 161, 26});
  LimitTyping(EditSSID, kTextLimit);
  ComboBoxEncryption = Make<FixedRowsComboBox>(panel, "ComboBoxEncryption", {112, 82, 145, 26});
  for (const char* name : kEncryptionNames) ComboBoxEncryption->addItem(QString::fromLatin1(name));
  GrowToFit(ComboBoxEncryption);
  KeepThemeFace(ComboBoxEncryption);
  EditPassword = MakeEdit(panel, "EditPassword", {112, 117, 161, 26});
  LimitTyping(EditPassword, kTextLimit);
  auto* passwordStyle = new StarPasswordStyle(style()->name());
  passwordStyle->setParent(EditPassword);
  EditPassword->setStyle(passwordStyle);
  EditIPAddress = MakeEdit(panel, "EditIPAddress", {112, 152, 161, 26});
  EditNetmask = MakeEdit(panel, "EditNetmask", {112, 187, 161, 26});
  LabelGateway =
      MakeLabel(panel, "LabelGateway", kGatewayLabelGeometry, "Gateway:", Qt::AlignRight);
  EditGateway = MakeEdit(panel, "EditGateway", {112, 222, 161, 26});
  ButtonReadConfig =
      MakeButton<QPushButton>(panel, "ButtonReadConfig", {25, 309, 110, 33}, "Read Config");
  ButtonSaveConfig =
      MakeButton<QPushButton>(panel, "ButtonSaveConfig", {264, 309, 110, 33}, "Save Config");
  CheckBoxPasswordVisible =
      MakeButton<QCheckBox>(panel, "CheckBoxPasswordVisible", {284, 121, 65, 17}, "Visible");
  CheckBoxDynamic = MakeButton<QCheckBox>(panel, "CheckBoxDynamic", {284, 156, 97, 17}, "Dynamic");
  CheckBoxAPVisible =
      MakeButton<QCheckBox>(panel, "CheckBoxAPVisible", {284, 51, 65, 17}, "Visible");
  CheckBoxAPVisible->setChecked(true);
  LabelPasswordConvert =
      MakeLabel(panel, "LabelPasswordConvert", {7, 264, 97, 18}, "Password For: ");
  EditHexPassword = MakeEdit(panel, "EditHexPassword", {112, 261, 169, 26});
  ButtonConvert = MakeButton<QPushButton>(panel, "ButtonConvert", {296, 264, 75, 25}, "转换");

  // Each field is named by the label before it, for screen readers.
  const std::pair<QLabel*, QWidget*> labelled[] = {{LabelSSID, EditSSID},
                                                   {LabelEncryption, ComboBoxEncryption},
                                                   {LabelPassword, EditPassword},
                                                   {LabelIPAddress, EditIPAddress},
                                                   {LabelNetmask, EditNetmask},
                                                   {LabelGateway, EditGateway},
                                                   {LabelPasswordConvert, EditHexPassword}};
  for (const auto& [label, field] : labelled) label->setBuddy(field);
  for (QPushButton* button : {ButtonReadConfig, ButtonSaveConfig, ButtonConvert}) {
    new EnterClicks(button);
  }
}

void MainWindow::SetTabOrder() {
  QWidget* const tabOrder[] = {RadioButtonSTA,
                               RadioButtonAP,
                               EditSSID,
                               ComboBoxEncryption,
                               EditPassword,
                               EditIPAddress,
                               EditNetmask,
                               EditGateway,
                               ButtonReadConfig,
                               ButtonSaveConfig,
                               CheckBoxPasswordVisible,
                               CheckBoxDynamic,
                               CheckBoxAPVisible,
                               EditHexPassword,
                               ButtonConvert};
  for (std::size_t i = 1; i < std::size(tabOrder); ++i) {
    setTabOrder(tabOrder[i - 1], tabOrder[i]);
  }
}

void MainWindow::ConnectHandlers() {
  // A radio button acts when it becomes checked, a check box on every change, the list only
  // when the user picks an item.
  const auto whenChecked = [this](bool checked) {
    if (checked) ModeButtonClick();
  };
  connect(RadioButtonSTA, &QRadioButton::toggled, this, whenChecked);
  connect(RadioButtonAP, &QRadioButton::toggled, this, whenChecked);
  connect(CheckBoxPasswordVisible, &QCheckBox::toggled, this, &MainWindow::VisibleBoxClick);
  connect(CheckBoxAPVisible, &QCheckBox::toggled, this, &MainWindow::VisibleBoxClick);
  connect(CheckBoxDynamic, &QCheckBox::toggled, this, &MainWindow::CheckBoxDynamicClick);
  connect(ComboBoxEncryption, &QComboBox::activated, this, &MainWindow::ComboBoxEncryptionChange);
  connect(ButtonReadConfig, &QPushButton::clicked, this, &MainWindow::ButtonReadConfigClick);
  connect(ButtonSaveConfig, &QPushButton::clicked, this, &MainWindow::ButtonSaveConfigClick);
  connect(ButtonConvert, &QPushButton::clicked, this, &MainWindow::ButtonConvertClick);
  // Enter in the hex field converts; click() does nothing while the button is disabled.
  connect(EditHexPassword, &QLineEdit::returnPressed, ButtonConvert, &QPushButton::click);
  connect(TimerCheckPrinter, &QTimer::timeout, this, &MainWindow::TimerCheckPrinterTimer);
}

// Centred on the screen, frame included; the designed position is not used.
void MainWindow::CentreOnScreen() {
  if (const QScreen* screen = this->screen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

// The frame is known only once the window exists: centred once more as it first shows.
void MainWindow::showEvent(QShowEvent* event) {
  if (!shownBefore_) CentreOnScreen();
  shownBefore_ = true;
  QWidget::showEvent(event);
}

void MainWindow::PlaceIndicatorsAndConverterLabel() {
  // The grey pair takes the place of the bright pair.
  ImagePrinterDark->move(ImagePrinter->pos());
  LabelPrinterInfoDark->move(LabelPrinterInfo->pos());
  // In Chinese the converter label starts where the gateway label was designed to start.
  LabelPasswordConvert->move(uiLanguage_ == 1 ? kGatewayLabelGeometry.x() : kConverterLabelLeft,
                             LabelPasswordConvert->y());
}

void MainWindow::ApplyTexts() {
  const QString colon = QStringLiteral(":");
  SetCaption(LabelPrinterInfo, Text(txPrinterFound));
  SetCaption(LabelPrinterInfoDark, Text(txPlugIn));
  setWindowTitle(Text(txTitle) + QStringLiteral(" QTX-1.0"));
  SetCaption(CheckBoxAPVisible, Text(txVisible));
  SetCaption(LabelWifiMode, Text(txWifiMode) + colon);
  SetCaption(LabelEncryption, Text(txEncryption) + colon);
  SetCaption(LabelPassword, Text(txPassword) + colon);
  SetCaption(CheckBoxPasswordVisible, Text(txVisible));
  SetCaption(LabelIPAddress, Text(txIpAddress) + colon);
  SetCaption(CheckBoxDynamic, Text(txDynamic));
  SetCaption(LabelNetmask, Text(txNetmask) + colon);
  SetCaption(LabelGateway, Text(txGateway) + colon);
  SetCaption(LabelPasswordConvert, Text(txPasswordFor) + colon);
  SetCaption(ButtonConvert, Text(txConvert));
  SetCaption(ButtonReadConfig, Text(txReadConfig));
  SetCaption(ButtonSaveConfig, Text(txSaveConfig));
  ApplySpokenTexts();
}

void MainWindow::ApplySpokenTexts() {
  const auto spoken = [this](const TextPair& text) { return InLanguage(text, uiLanguage_); };
  ImagePrinter->setAccessibleName(spoken(kPrinterFoundPicture));
  ImagePrinterDark->setAccessibleName(spoken(kNoPrinterPicture));
  CheckBoxPasswordVisible->setAccessibleName(spoken(kPasswordVisibleBox));
  CheckBoxAPVisible->setAccessibleName(spoken(kAccessPointVisibleBox));
  // The labels' captions without their colon.
  const std::pair<QLineEdit*, TextId> named[] = {
      {EditSSID, txSsid},       {EditPassword, txPassword}, {EditIPAddress, txIpAddress},
      {EditNetmask, txNetmask}, {EditGateway, txGateway},   {EditHexPassword, txPasswordFor}};
  for (const auto& [edit, id] : named) edit->setAccessibleName(Text(id));
  EditHexPassword->setAccessibleDescription(spoken(kHexPasswordHelp));
  for (QRadioButton* mode : {RadioButtonSTA, RadioButtonAP}) {
    mode->setAccessibleDescription(Text(txWifiMode));
  }
}

void MainWindow::LogFailure(const char* workflow, const Result& result) const {
  const std::string where = result.step.empty() ? std::string() : " at " + result.step;
  QMessageLogger(__FILE__, __LINE__, Q_FUNC_INFO)
      .warning(printerLog_, "%s failed%s: %s", workflow, where.c_str(), Reason(result).c_str());
}

}  // namespace pwc
