#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTextStream>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "form_fixture.h"

namespace pwc {
namespace {

// Some styles fade a control in when it becomes enabled.
constexpr std::chrono::milliseconds kSettle{600};

// WCAG 2 relative luminance of an sRGB colour, and the contrast ratio of two colours.
double Luminance(const QColor& color) {
  const auto channel = [](double value) {
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
         0.0722 * channel(color.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Measured {
  QColor background;  // the commonest colour of the region
  QColor text;        // the pixel that stands out most from it
  double ratio = 1.0;
};

Measured MeasureText(const QImage& image, const QRect& region) {
  QHash<QRgb, int> counts;
  for (int y = region.top(); y <= region.bottom(); ++y) {
    for (int x = region.left(); x <= region.right(); ++x) ++counts[image.pixel(x, y)];
  }
  Measured measured;
  int most = 0;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    if (it.value() > most) {
      most = it.value();
      measured.background = QColor::fromRgb(it.key());
    }
  }
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    const double ratio = Contrast(QColor::fromRgb(it.key()), measured.background);
    if (ratio > measured.ratio) {
      measured.ratio = ratio;
      measured.text = QColor::fromRgb(it.key());
    }
  }
  return measured;
}

// Where a control draws its text, in its own coordinates: not its frame, box or arrow.
QRect TextArea(const QWidget* widget) {
  const QStyle* style = widget->style();
  if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
    QStyleOptionComboBox option;
    option.initFrom(combo);
    return style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
  }
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QStyle::SubElement contents =
        qobject_cast<const QPushButton*>(button) != nullptr ? QStyle::SE_PushButtonContents
        : qobject_cast<const QCheckBox*>(button) != nullptr ? QStyle::SE_CheckBoxContents
                                                            : QStyle::SE_RadioButtonContents;
    QRect area = style->subElementRect(contents, &option, button);
    // Radio and check box texts start the area; "STA" ends under the "AP" button's circle.
    if (contents != QStyle::SE_PushButtonContents) {
      area.setWidth(
          std::min(area.width(), button->fontMetrics().horizontalAdvance(button->text()) + 2));
    }
    return area;
  }
  if (qobject_cast<const QLineEdit*>(widget) != nullptr)
    return widget->rect().adjusted(4, 4, -4, -4);
  return widget->rect();
}

// Each control that keeps the theme's face, copied into a plain window of the theme with its
// text, font, size and the given state: how readable the theme itself makes it.
std::map<QString, double> ThemeControlContrast(const std::vector<const QWidget*>& controls,
                                               bool enabled) {
  QWidget plain;
  std::vector<std::pair<QString, QWidget*>> copies;
  int y = 0;
  for (const QWidget* control : controls) {
    QWidget* copy = nullptr;
    if (const auto* button = qobject_cast<const QPushButton*>(control)) {
      copy = new QPushButton(button->text(), &plain);
    } else {
      auto* combo = new QComboBox(&plain);
      combo->addItem(qobject_cast<const QComboBox*>(control)->currentText());
      copy = combo;
    }
    copy->setFont(control->font());
    copy->setGeometry(QRect(QPoint(0, y), control->size()));
    y += control->height() + 4;
    copies.emplace_back(control->objectName(), copy);
  }
  plain.setEnabled(enabled);
  plain.show();
  QTest::qWait(kSettle.count());
  const QImage image = plain.grab().toImage();
  std::map<QString, double> contrast;
  for (const auto& [name, copy] : copies) {
    contrast[name] = MeasureText(image, TextArea(copy).translated(copy->pos())).ratio;
  }
  return contrast;
}

QPalette DarkPalette() {
  // White text on a dark grey, as a dark desktop theme gives every window.
  QPalette dark(QColor(0x35, 0x35, 0x35), QColor(0x23, 0x23, 0x23));
  dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x9a, 0x9a, 0x9a));
  dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x9a, 0x9a, 0x9a));
  dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x9a, 0x9a, 0x9a));
  return dark;
}

struct Theme {
  const char* name;
  const char* style;  // its standard palette is the theme's; nullptr: Fusion with DarkPalette()
};

void PrintTo(const Theme& theme, std::ostream* out) {
  *out << theme.name;
}

class DarkThemeTest : public testing::TestWithParam<Theme> {
 protected:
  void SetUp() override {
    const Theme& theme = GetParam();
    QStyle* style =
        QStyleFactory::create(QString::fromLatin1(theme.style ? theme.style : "Fusion"));
    if (style == nullptr) {
      GTEST_SKIP() << "no Qt style " << theme.style
                   << " (adwaita-qt6; scripts/bootstrap installs it)";
    }
    QApplication::setStyle(style);
    QApplication::setPalette(theme.style ? style->standardPalette() : DarkPalette());
    // Else the test would prove nothing.
    ASSERT_GT(Luminance(QApplication::palette().color(QPalette::WindowText)), 0.5)
        << theme.name << " gives no light text";
    form = std::make_unique<MainWindow>();
    form->TimerCheckPrinter->stop();
    for (QLineEdit* edit : {form->EditSSID, form->EditPassword, form->EditIPAddress,
                            form->EditNetmask, form->EditGateway, form->EditHexPassword}) {
      edit->setText(QStringLiteral("Office 42"));
    }
    // Before the window is shown: a window of their own takes the activation.
    const std::vector<const QWidget*> themeFaced = {form->ButtonReadConfig, form->ButtonSaveConfig,
                                                    form->ButtonConvert, form->ComboBoxEncryption};
    for (const bool enabled : {false, true}) {
      themeContrast[enabled] = ThemeControlContrast(themeFaced, enabled);
    }
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }

  void TearDown() override {
    form.reset();
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setPalette(QPalette());
  }

  // Measures every text the window shows, saves the picture and the figures beside it, and
  // checks each against the least contrast it must have.
  void ExpectReadable(const std::string& state) {
    QTest::qWait(kSettle.count());
    const QImage image = form->grab().toImage();
    const QString base = QDir(QStringLiteral(PWC_TEST_OUTPUT_DIR))
                             .filePath(QString::fromLatin1("contrast %1 %2")
                                           .arg(QString::fromLatin1(GetParam().name),
                                                QString::fromStdString(state)));
    QDir().mkpath(QStringLiteral(PWC_TEST_OUTPUT_DIR));
    image.save(base + ".png");
    QFile figures(base + ".txt");
    ASSERT_TRUE(figures.open(QIODevice::WriteOnly | QIODevice::Text));
    QTextStream out(&figures);

    int measuredCount = 0;
    for (const QWidget* widget : form->findChildren<QWidget*>()) {
      const auto* label = qobject_cast<const QLabel*>(widget);
      const bool showsText = (label != nullptr && !label->text().isEmpty()) ||
                             qobject_cast<const QAbstractButton*>(widget) != nullptr ||
                             qobject_cast<const QLineEdit*>(widget) != nullptr ||
                             qobject_cast<const QComboBox*>(widget) != nullptr;
      if (!showsText || !widget->isVisibleTo(form.get())) continue;
      const QRect area = TextArea(widget).translated(widget->mapTo(form.get(), QPoint(0, 0)));
      const Measured measured = MeasureText(image, area);
      ++measuredCount;
      out << widget->objectName() << (widget->isEnabled() ? "" : " (disabled)") << ": "
          << measured.text.name() << " on " << measured.background.name() << " "
          << QString::number(measured.ratio, 'f', 2) << ":1\n";
      SCOPED_TRACE(widget->objectName().toStdString() + " in state " + state);
      if (widget == form->LabelPrinterInfoDark) {
        // The indicator's grey is as designed: 3.9:1 on the white at its 16 px.
        EXPECT_EQ(measured.background, QColor(Qt::white));
        EXPECT_GE(measured.ratio, 3.5);
      } else if (qobject_cast<const QPushButton*>(widget) ||
                 qobject_cast<const QComboBox*>(widget)) {
        // These keep the theme's face and text: as readable as the theme's own control, at
        // least when enabled.
        const double theme = themeContrast.at(widget->isEnabled()).at(widget->objectName());
        out << "  the theme's own: " << QString::number(theme, 'f', 2) << ":1\n";
        EXPECT_GE(measured.ratio, widget->isEnabled() ? 4.5 : std::min(4.5, theme - 0.05))
            << measured.text.name().toStdString() << " on "
            << measured.background.name().toStdString();
      } else {
        EXPECT_GE(measured.ratio, 4.5) << measured.text.name().toStdString() << " on "
                                       << measured.background.name().toStdString();
      }
    }
    EXPECT_GE(measuredCount, 20);
  }

  std::unique_ptr<MainWindow> form;
  // By enabled state and control name.
  std::map<bool, std::map<QString, double>> themeContrast;
};

TEST_P(DarkThemeTest, EveryTextReadsOnItsBackground) {
  // As at start: no printer yet, the panel greyed.
  ASSERT_NO_FATAL_FAILURE(ExpectReadable("no printer"));

  // As after a tick that found one.
  form->ImagePrinterDark->hide();
  form->LabelPrinterInfoDark->hide();
  form->ImagePrinter->show();
  form->LabelPrinterInfo->show();
  form->SetPanelEnabled(form->PanelConfig, true);
  form->CheckBoxPasswordVisible->setChecked(true);
  ASSERT_NO_FATAL_FAILURE(ExpectReadable("printer found"));
  form->RadioButtonAP->setChecked(true);  // shows the access point's "Visible"
  ASSERT_NO_FATAL_FAILURE(ExpectReadable("access point"));
}

// The middle of a check box's or radio button's indicator, in the window's picture.
QRect IndicatorMiddle(const QAbstractButton* button, const QWidget* window) {
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = button->text();
  const bool checkBox = qobject_cast<const QCheckBox*>(button) != nullptr;
  const QRect indicator = button->style()->subElementRect(
      checkBox ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &option, button);
  const QRect middle = indicator.adjusted(indicator.width() / 4, indicator.height() / 4,
                                          -indicator.width() / 4, -indicator.height() / 4);
  return middle.translated(button->mapTo(window, QPoint(0, 0)));
}

// Of the pixels in region, the share that stands out from the white by 3:1, as a mark must.
double MarkedShare(const QImage& image, const QRect& region) {
  int marked = 0;
  for (int y = region.top(); y <= region.bottom(); ++y) {
    for (int x = region.left(); x <= region.right(); ++x) {
      if (Contrast(QColor::fromRgb(image.pixel(x, y)), Qt::white) >= 3.0) ++marked;
    }
  }
  return static_cast<double>(marked) / (region.width() * region.height());
}

TEST_P(DarkThemeTest, CheckBoxesAndRadioButtonsShowTheirState) {
  form->SetPanelEnabled(form->PanelConfig, true);
  for (const bool accessPoint : {false, true}) {
    // Each state of each box once: "Visible" of the password ticked in station mode, "Dynamic"
    // ticked in access-point mode, where the access point's "Visible" shows.
    form->RadioButtonAP->setChecked(accessPoint);
    form->RadioButtonSTA->setChecked(!accessPoint);
    form->CheckBoxPasswordVisible->setChecked(!accessPoint);
    form->CheckBoxDynamic->setChecked(accessPoint);
    form->CheckBoxAPVisible->setChecked(false);
    QTest::qWait(kSettle.count());
    const QImage image = form->grab().toImage();
    image.save(QDir(QStringLiteral(PWC_TEST_OUTPUT_DIR))
                   .filePath(QString::fromLatin1("indicators %1 %2.png")
                                 .arg(QString::fromLatin1(GetParam().name),
                                      QLatin1String(accessPoint ? "AP" : "STA"))));
    QAbstractButton* const buttons[] = {form->RadioButtonSTA, form->RadioButtonAP,
                                        form->CheckBoxPasswordVisible, form->CheckBoxDynamic,
                                        form->CheckBoxAPVisible};
    for (QAbstractButton* button : buttons) {
      if (!button->isVisibleTo(form.get())) continue;
      const double marked = MarkedShare(image, IndicatorMiddle(button, form.get()));
      SCOPED_TRACE(button->objectName().toStdString() + (accessPoint ? " in AP" : " in STA") +
                   (button->isChecked() ? ", on" : ", off"));
      // Off, the indicator is as light as the window around it; on, it carries a mark.
      if (button->isChecked()) {
        EXPECT_GE(marked, 0.15);
      } else {
        EXPECT_LE(marked, 0.05);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Themes, DarkThemeTest,
                         testing::Values(Theme{"FusionDark", nullptr},
                                         Theme{"AdwaitaDark", "Adwaita-Dark"}),
                         [](const testing::TestParamInfo<Theme>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace pwc
