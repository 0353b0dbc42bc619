/*
 * Builds the program's one window from the layout and caption tables and connects its widgets to
 * their handlers. Each control is created through Make, which also enters it in controls_; tab
 * order, label buddies and spoken names later find it there through Widget(), so the building
 * steps have to come first. The handlers hold no logic here: they pass events on to the field
 * rules, the workflows and the presence indicator, which share this window's form_. Widgets belong
 * to their Qt parents, and the pointers kept here only borrow them.
 */
#include "app/main_window.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <chrono>
#include <iterator>
#include <type_traits>
#include <utility>

#include "app/artwork.h"
#include "app/field_behaviour.h"
#include "app/fixed_frame.h"
#include "app/theme.h"
#include "app/workflow_gate.h"
#include "config/wifi_settings.h"
#include "ui/layout.h"
#include "ui/ui_text.h"

namespace pwc {
namespace {

// Screen readers see the window as a window, not as an anonymous pane.
QAccessibleInterface* WindowAccessible(const QString& className, QObject* object) {
  // Qt tries a factory with the object's class name and then with those of its base classes. A
  // null result lets it go on searching, so other widgets keep their usual interfaces.
  if (className != QLatin1String(MainWindow::staticMetaObject.className()) ||
      !object->isWidgetType()) {
    return nullptr;
  }
  return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
}

QRect Geometry(Control control, std::int32_t language) {
  const Place place = PlaceAtCreation(control, language);
  return {place.left, place.top, place.width, place.height};
}

}  // namespace

// Extra arguments follow the parent in Kind's constructor, as the row height does for
// FixedRowsComboBox. The parent owns the result. Until this has run for a control, Widget()
// returns null for it.
template <typename Kind, typename... Arguments>
Kind* MainWindow::Make(QWidget* parent, Control control, Arguments&&... arguments) {
  auto* widget = new Kind(parent, std::forward<Arguments>(arguments)...);
  widget->setObjectName(QString::fromLatin1(ControlName(control)));
  widget->setGeometry(Geometry(control, uiLanguage_));
  controls_.at(static_cast<std::size_t>(control)) = widget;
  return widget;
}

QLabel* MainWindow::MakeLabel(QWidget* parent, Control control, int fontPixelSize) {
  auto* label = Make<QLabel>(parent, control);
  // Alignment and font come before the caption, because SetCaption measures the text in the
  // current font and reads the alignment to choose the edge that stays. A right-aligned label at x
  // 10, 90 wide, whose text needs 60 keeps its right edge at 100 and moves to x 40.
  label->setAlignment((RightAligned(control) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
  if (fontPixelSize != 0) label->setFont(TahomaFont(fontPixelSize));
  SetCaption(label, QString::fromUtf8(CaptionAtCreation(control, uiLanguage_)));
  return label;
}

QLabel* MainWindow::MakePicture(QWidget* parent, Control control, bool attached) {
  const QPixmap picture = PrinterPicture(attached, parent->devicePixelRatioF());
  auto* image = Make<QLabel>(parent, control);
  // Replaces the designed size with the picture's logical one: at a device pixel ratio of 2 the
  // pixmap has 64 × 64 pixels, but the label stays 32 × 32.
  image->resize(picture.deviceIndependentSize().toSize());
  image->setPixmap(picture);
  return image;
}

template <typename Button>
Button* MainWindow::MakeButton(QWidget* parent, Control control) {
  auto* button = Make<Button>(parent, control);
  if constexpr (std::is_same_v<Button, QPushButton>) {
    KeepThemeFace(button);
  } else {
    DrawIndicatorForTheWhite(button);
  }
  // A push button keeps its designed width here; a radio button or check box widens if its text
  // needs more.
  SetCaption(button, QString::fromUtf8(CaptionAtCreation(control, uiLanguage_)));
  return button;
}

MainWindow::MainWindow(std::int32_t language, QWidget* owner)
    : QWidget(owner), uiLanguage_(language) {
  // The static local installs the factory once per process, however many windows are constructed;
  // the comma expression only gives it a value to hold.
  static const bool accessibleWindow = (QAccessible::installFactory(&WindowAccessible), true);
  Q_UNUSED(accessibleWindow)
  BuildWindow();
  BuildPresenceStrip();
  BuildSettingsPanel();
  SetTabOrder();
  // Connected only now, so that the initial setChecked calls in BuildSettingsPanel do not run the
  // field rules on a half-built panel.
  ConnectHandlers();
  TimerCheckPrinter->start();
  CentreOnScreen();
  FinishCreation(form_, fieldRules_, uiLanguage_);
  ApplySpokenTexts();
}

// The members go first; the child widgets, the timer and the gate are deleted afterwards by the
// QWidget destructor.
MainWindow::~MainWindow() = default;

void MainWindow::SetPanelEnabled(QWidget* container, bool enabled) {
  Q_ASSERT(container == PanelConfig);
  // Where assertions are compiled out, a call with another container is ignored.
  if (container == PanelConfig) fieldRules_.SetPanelEnabled(enabled);
}

void MainWindow::BuildWindow() {
  setObjectName(QString::fromLatin1(ControlName(Control::Window)));
  controls_.at(static_cast<std::size_t>(Control::Window)) = this;
  setWindowTitle(QString::fromUtf8(CaptionAtCreation(Control::Window, uiLanguage_)));
  // CustomizeWindowHint drops Qt's default title bar hints, so only those listed apply and no
  // minimise or maximise button is requested.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(kClientWidth, kClientHeight);
  setPalette(LightPalette(palette()));
  setAutoFillBackground(true);
  // Children inherit this font, so it must be set before captions are measured.
  setFont(TahomaFont(kFontHeight));

  workflowGate_ = new WorkflowGate(this);
  TimerCheckPrinter = new QTimer(this);
  TimerCheckPrinter->setObjectName(QStringLiteral("TimerCheckPrinter"));
  TimerCheckPrinter->setInterval(std::chrono::milliseconds(kPresenceIntervalMs));
}

void MainWindow::BuildPresenceStrip() {
  PanelPrinterInfo = Make<QWidget>(this, Control::PanelPrinterInfo);
  ImagePrinter = MakePicture(PanelPrinterInfo, Control::ImagePrinter, true);
  // A child of the window, not of the strip's panel, so its place is in window coordinates.
  SeparatorLine = Make<QFrame>(this, Control::SeparatorLine);
  SeparatorLine->setFrameStyle(QFrame::Box | QFrame::Plain);
  SeparatorLine->setLineWidth(1);
  SetForeground(SeparatorLine, kSilver);
  LabelPrinterInfo = MakeLabel(PanelPrinterInfo, Control::LabelPrinterInfo, kIndicatorFontHeight);
  SetForeground(LabelPrinterInfo, kBlackText);
  ImagePrinterDark = MakePicture(PanelPrinterInfo, Control::ImagePrinterDark, false);
  LabelPrinterInfoDark =
      MakeLabel(PanelPrinterInfo, Control::LabelPrinterInfoDark, kIndicatorFontHeight);
  SetForeground(LabelPrinterInfoDark, kGreyText);
}

void MainWindow::BuildSettingsPanel() {
  PanelConfig = Make<QWidget>(this, Control::PanelConfig);
  QWidget* panel = PanelConfig;
  LabelWifiMode = MakeLabel(panel, Control::LabelWifiMode);
  LabelSSID = MakeLabel(panel, Control::LabelSSID);
  LabelEncryption = MakeLabel(panel, Control::LabelEncryption);
  LabelPassword = MakeLabel(panel, Control::LabelPassword);
  LabelIPAddress = MakeLabel(panel, Control::LabelIPAddress);
  LabelNetmask = MakeLabel(panel, Control::LabelNetmask);
  RadioButtonSTA = MakeButton<QRadioButton>(panel, Control::RadioButtonSTA);
  RadioButtonSTA->setChecked(true);
  // Radio buttons exclude each other only among siblings, so both modes need the same parent.
  RadioButtonAP = MakeButton<QRadioButton>(panel, Control::RadioButtonAP);
  EditSSID = Make<QLineEdit>(panel, Control::EditSSID);
  LimitTyping(EditSSID, kTypedTextLimit);
  ComboBoxEncryption = Make<FixedRowsComboBox>(panel, Control::ComboBoxEncryption, kListItemHeight);
  for (const char* name : kEncryptionNames) ComboBoxEncryption->addItem(QString::fromLatin1(name));
  // Has to follow the items, since the list's size hint depends on their texts.
  GrowToFit(ComboBoxEncryption);
  KeepThemeFace(ComboBoxEncryption);
  EditPassword = Make<QLineEdit>(panel, Control::EditPassword);
  LimitTyping(EditPassword, kTypedTextLimit);
  // Changes only the mask character; it shows while the echo mode is Password, which is not set
  // here.
  MaskWithStars(EditPassword);
  EditIPAddress = Make<QLineEdit>(panel, Control::EditIPAddress);
  EditNetmask = Make<QLineEdit>(panel, Control::EditNetmask);
  LabelGateway = MakeLabel(panel, Control::LabelGateway);
  EditGateway = Make<QLineEdit>(panel, Control::EditGateway);
  ButtonReadConfig = MakeButton<QPushButton>(panel, Control::ButtonReadConfig);
  ButtonSaveConfig = MakeButton<QPushButton>(panel, Control::ButtonSaveConfig);
  CheckBoxPasswordVisible = MakeButton<QCheckBox>(panel, Control::CheckBoxPasswordVisible);
  CheckBoxDynamic = MakeButton<QCheckBox>(panel, Control::CheckBoxDynamic);
  CheckBoxAPVisible = MakeButton<QCheckBox>(panel, Control::CheckBoxAPVisible);
  CheckBoxAPVisible->setChecked(true);
  LabelPasswordConvert = MakeLabel(panel, Control::LabelPasswordConvert);
  EditHexPassword = Make<QLineEdit>(panel, Control::EditHexPassword);
  ButtonConvert = MakeButton<QPushButton>(panel, Control::ButtonConvert);

  for (const LabelledField& labelled : kLabelledFields) {
    // The cast is unchecked: each label entry in the table must name a control made as a QLabel.
    static_cast<QLabel*>(Widget(labelled.label))->setBuddy(Widget(labelled.field));
  }
  for (QPushButton* button : {ButtonReadConfig, ButtonSaveConfig, ButtonConvert}) {
    ClickOnEnter(button);
  }
}

void MainWindow::SetTabOrder() {
  for (std::size_t i = 1; i < kTabOrder.size(); ++i) {
    // Each call puts the second widget right after the first, so the chain is built front to back:
    // A, B, C gives (A, B), then (B, C).
    setTabOrder(Widget(kTabOrder[i - 1]), Widget(kTabOrder[i]));
  }
}

void MainWindow::ConnectHandlers() {
  // A radio button acts when it becomes checked, a check box on every change, the list only
  // when the user picks an item.
  const auto whenChecked = [this](bool checked) {
    // Switching modes toggles both buttons, one off and one on; this test makes that a single
    // call.
    if (checked) ModeButtonClick();
  };
  connect(RadioButtonSTA, &QRadioButton::toggled, this, whenChecked);
  connect(RadioButtonAP, &QRadioButton::toggled, this, whenChecked);
  connect(CheckBoxPasswordVisible, &QCheckBox::toggled, this, &MainWindow::VisibleBoxClick);
  connect(CheckBoxAPVisible, &QCheckBox::toggled, this, &MainWindow::VisibleBoxClick);
  connect(CheckBoxDynamic, &QCheckBox::toggled, this, &MainWindow::CheckBoxDynamicClick);
  // Unlike toggled, activated is not emitted when code changes the selection, so setting the index
  // from the program does not run this handler.
  connect(ComboBoxEncryption, &QComboBox::activated, this, &MainWindow::ComboBoxEncryptionChange);
  using SecondClick = WorkflowGate::SecondClick;
  // The three buttons' handlers are attached through the gate alone; a direct connection to
  // clicked would run them whatever the gate decides.
  workflowGate_->Guard(
      ButtonReadConfig, [this] { ButtonReadConfigClick(); }, SecondClick::Dropped);
  workflowGate_->Guard(
      ButtonSaveConfig, [this] { ButtonSaveConfigClick(); }, SecondClick::Dropped);
  workflowGate_->Guard(
      ButtonConvert, [this] { ButtonConvertClick(); }, SecondClick::Taken);
  // Enter in the hex field converts; click() does nothing while the button is disabled.
  connect(EditHexPassword, &QLineEdit::returnPressed, ButtonConvert, &QPushButton::click);
  connect(TimerCheckPrinter, &QTimer::timeout, this, &MainWindow::TimerCheckPrinterTimer);
}

// Centred on the screen, frame included; the designed position is not used.
void MainWindow::CentreOnScreen() {
  if (const QScreen* screen = this->screen()) {
    QRect frame = frameGeometry();
    // For a 400 × 300 frame on an available area of 1920 × 1040 at the origin, the centre is (959,
    // 519) and the frame's corner lands on (760, 370).
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

// The frame is known only once the window exists: centred once more as it first shows.
void MainWindow::showEvent(QShowEvent* event) {
  // Later shows leave the window where the user has moved it.
  if (!shownBefore_) CentreOnScreen();
  shownBefore_ = true;
  OfferNoResizing(this);
  QWidget::showEvent(event);
}

void MainWindow::ApplySpokenTexts() {
  const auto spoken = [this](Control control) {
    return QString::fromStdString(SpokenName(control, uiLanguage_));
  };
  for (Control control : {Control::ImagePrinter, Control::ImagePrinterDark,
                          Control::CheckBoxPasswordVisible, Control::CheckBoxAPVisible,
                          Control::EditSSID, Control::EditPassword, Control::EditIPAddress,
                          Control::EditNetmask, Control::EditGateway, Control::EditHexPassword}) {
    // An accessible name takes precedence over the text of a buddy label.
    Widget(control)->setAccessibleName(spoken(control));
  }
  EditHexPassword->setAccessibleDescription(QString::fromStdString(HexPasswordHelp(uiLanguage_)));
  for (QRadioButton* mode : {RadioButtonSTA, RadioButtonAP}) {
    mode->setAccessibleDescription(QString::fromStdString(UiText(txWifiMode, uiLanguage_)));
  }
}

}  // namespace pwc
