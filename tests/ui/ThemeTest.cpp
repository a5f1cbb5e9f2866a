// The window under a light and a dark desktop palette: its own colours
// under a light one, readable text everywhere under a dark one.

#include <gtest/gtest.h>

#include <QApplication>
#include <QChart>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QStyle>
#include <QTest>
#include <QValueAxis>

#include "RecordingDialogs.h"
#include "telemetry/BeaconParser.h"
#include "ui/chart/ChartControl.h"
#include "ui/shared/Controls.h"
#include "ui/main/MainWindow.h"
#include "ui/main/InfoWindow.h"
#include "ui/shared/ProgramState.h"
#include "ui/shared/Theme.h"

namespace {

using ui::theme::Contrast;

// Every colour group gets the same roles, so a widget drawn as inactive or disabled uses the same
// dark colours as an active one. The text colour (230) against the base (35) is well above the 7:1
// the dark-palette test asks for.
QPalette DarkPalette() {
  QPalette p;
  const QColor window(53, 53, 53), base(35, 35, 35), text(230, 230, 230);
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    p.setColor(group, QPalette::Window, window);
    p.setColor(group, QPalette::WindowText, text);
    p.setColor(group, QPalette::Base, base);
    p.setColor(group, QPalette::AlternateBase, window);
    p.setColor(group, QPalette::Text, text);
    p.setColor(group, QPalette::Button, window);
    p.setColor(group, QPalette::ButtonText, text);
    p.setColor(group, QPalette::Light, QColor(80, 80, 80));
    p.setColor(group, QPalette::Midlight, QColor(70, 70, 70));
    p.setColor(group, QPalette::Mid, QColor(45, 45, 45));
    p.setColor(group, QPalette::Dark, QColor(25, 25, 25));
    p.setColor(group, QPalette::Shadow, Qt::black);
    p.setColor(group, QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(group, QPalette::HighlightedText, Qt::white);
    p.setColor(group, QPalette::PlaceholderText, QColor(150, 150, 150));
  }
  return p;
}

TEST(Theme, TellsDarkPalettesAndMeasuresContrast) {
  EXPECT_TRUE(ui::theme::IsDark(DarkPalette()));
  QPalette light(Qt::lightGray);
  light.setColor(QPalette::WindowText, Qt::black);
  EXPECT_FALSE(ui::theme::IsDark(light));
  // Black on white gives 21, the largest ratio possible. A colour against itself gives 1. Grey 119
  // on white gives 4.48, just under the 4.5 that drawn text must reach below.
  EXPECT_NEAR(Contrast(Qt::black, Qt::white), 21.0, 1e-9);
  EXPECT_NEAR(Contrast(QColor(119, 119, 119), Qt::white), 4.48, 0.01);
  EXPECT_EQ(Contrast(Qt::red, Qt::red), 1.0);
  EXPECT_EQ(ui::theme::TextOn(QColor(255, 255, 192)), QColor(Qt::black));
  EXPECT_EQ(ui::theme::TextOn(QColor(35, 35, 35)), QColor(Qt::white));
  // A weight of 0.5 averages each channel: (0+100)/2=50, (100+200)/2=150, (200+0)/2=100.
  EXPECT_EQ(ui::theme::Mix(QColor(0, 100, 200), QColor(100, 200, 0), 0.5), QColor(50, 150, 100));
}

// The lightest or darkest pixel of `image`, whichever stands out more from
// `background`: the ink of the text drawn on it.
QColor Ink(const QImage& image, const QColor& background) {
  // Starting from the background means an image that is uniform or empty returns the background
  // itself, with contrast 1, so a box with no visible text fails the 4.5 check.
  QColor ink = background;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // The strict comparison keeps the first pixel found among those with equal contrast.
      if (Contrast(c, background) > Contrast(ink, background)) ink = c;
    }
  return ink;
}

class ThemeTest : public testing::Test {
 protected:
  // The palette is set before the window is built, so its widgets take their colours from it. The
  // text goes in after the window is shown, so the value boxes hold something before any colour is
  // read.
  void use(const QPalette& palette) {
    QApplication::setPalette(palette);
    form = std::make_unique<ui::MainWindow>(module, dialogs);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->findChild<ui::MultiLineTextBox*>("inputBox")->setText(QString::fromUtf8(telemetry::ReferenceLine.data()) + "\n" +
                                                             QString::fromUtf8(telemetry::ReferenceLine.data()));
  }
  // The window is destroyed before the saved palette comes back, so later tests in the process do
  // not inherit the dark palette.
  void TearDown() override {
    form.reset();
    QApplication::setPalette(saved);
  }
  QLineEdit* box(const QString& name) { return form->findChild<QLineEdit*>(name); }
  ui::ChartControl* chart() { return form->findChild<ui::ChartControl*>("chart"); }
  // This assumes the first vertical axis is a QValueAxis. qobject_cast yields null for any other
  // axis type.
  QValueAxis* valueAxis() { return qobject_cast<QValueAxis*>(chart()->chart()->axes(Qt::Vertical).first()); }
  QColor lineColor() {
    chart()->segmentCount();  // draws what is pending
    // The first line series' pen colour is returned. With no line series, an invalid QColor comes
    // back, and it matches none of the expected colours.
    for (QAbstractSeries* s : chart()->chart()->series())
      if (auto* line = qobject_cast<QLineSeries*>(s)) return line->pen().color();
    return {};
  }

  // This is captured when the fixture is built, before any use() changes the application palette.
  const QPalette saved = QApplication::palette();
  ui::ProgramState module;
  RecordingDialogs dialogs;
  std::unique_ptr<ui::MainWindow> form;
};

TEST_F(ThemeTest, UnderALightPaletteTheWindowKeepsItsOwnColours) {
  QPalette light = QApplication::style()->standardPalette();
  ASSERT_FALSE(ui::theme::IsDark(light));
  use(light);
  struct Expected {
    const char* name;
    QColor base;
    QColor text;
  };
  for (const Expected& e :
       {Expected{"valueBox(2)", QColor(255, 255, 192), Qt::black}, Expected{"valueBox(3)", Qt::white, Qt::black},
        Expected{"statusLine", light.color(QPalette::Button), QColor(128, 128, 128)},
        Expected{"frameCounter", light.color(QPalette::Button), light.color(QPalette::WindowText)}}) {
    EXPECT_EQ(box(e.name)->palette().color(QPalette::Base), e.base) << e.name;
    EXPECT_EQ(box(e.name)->palette().color(QPalette::Text), e.text) << e.name;
  }
  const QPalette input = form->findChild<QWidget*>("inputBox")->palette();
  EXPECT_EQ(input.color(QPalette::Base), QColor(240, 240, 240));
  EXPECT_EQ(input.color(QPalette::Text), QColor(Qt::black));
  // A freshly built ChartControl gives the default brush. Matching it shows the window leaves the
  // chart background alone under a light palette.
  const ui::ChartControl untouched;
  EXPECT_EQ(chart()->chart()->backgroundBrush(), untouched.chart()->backgroundBrush());
  EXPECT_EQ(valueAxis()->labelsColor(), QColor(70, 70, 70));
  EXPECT_EQ(valueAxis()->gridLineColor(), QColor(225, 225, 225));
  EXPECT_EQ(lineColor(), QColor(31, 90, 168));
}

TEST_F(ThemeTest, UnderADarkPaletteEveryTextReads) {
  use(DarkPalette());
  // One grab serves every box, which is why each box's rectangle is mapped into the window's
  // coordinates.
  const QImage shot = form->grab().toImage();
  for (int i = 0; i < telemetry::kParameterCount; ++i) {
    QLineEdit* value = box(QString("valueBox(%1)").arg(i));
    const QPalette p = value->palette();
    EXPECT_GE(Contrast(p.color(QPalette::Text), p.color(QPalette::Base)), 7.0) << i;
    // As drawn: the text's ink against the box.
    const QRect inside(value->mapTo(form.get(), QPoint(2, 2)), value->size() - QSize(4, 4));
    // The grab is in device pixels. At a ratio of 2, a 100×20 box maps to a 200×40 crop.
    const QImage drawn =
        shot.copy(QRect(inside.topLeft() * shot.devicePixelRatio(), inside.size() * shot.devicePixelRatio()));
    EXPECT_GE(Contrast(Ink(drawn, p.color(QPalette::Base)), p.color(QPalette::Base)), 4.5) << i;
  }
  // The charted value still stands out.
  EXPECT_NE(box("valueBox(2)")->palette().color(QPalette::Base), box("valueBox(3)")->palette().color(QPalette::Base));
  for (const char* name : {"inputBox", "frameCounter"}) {
    const QPalette p = form->findChild<QWidget*>(name)->palette();
    EXPECT_GE(Contrast(p.color(QPalette::Text), p.color(QPalette::Base)), 7.0) << name;
  }
  const QPalette status = box("statusLine")->palette();
  // The status line gets only the 4.5 bar; under the light palette its text is grey.
  EXPECT_GE(Contrast(status.color(QPalette::Text), status.color(QPalette::Base)), 4.5);

  const QColor chartBackground = chart()->chart()->backgroundBrush().color();
  EXPECT_LT(chartBackground.lightness(), 128);
  EXPECT_GE(Contrast(valueAxis()->labelsColor(), chartBackground), 7.0);
  EXPECT_GE(Contrast(lineColor(), chartBackground), 4.5);
  // The upper bound keeps grid lines close to the background, while the labels and line must stand
  // well apart from it.
  EXPECT_LT(Contrast(valueAxis()->gridLineColor(), chartBackground), 2.0);  // grid lines stay quiet
  const QImage chartShot = chart()->image();
  // The chart's own rendering must fill its corner with the same brush the palette check read.
  EXPECT_EQ(chartShot.pixelColor(2, 2), chartBackground);

  // Built after the dark palette is set, the info window takes it up as well.
  ui::InfoWindow info;
  info.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&info));
  const QColor window = info.palette().color(QPalette::Window);
  EXPECT_LT(window.lightness(), 128);
  for (QLabel* label : info.findChildren<QLabel*>()) {
    // Labels without text have nothing to read, so they are skipped.
    if (label->text().isEmpty()) continue;
    // The disclaimer is grey and the addresses blue, as under a light palette.
    const double needed = QStringList{"disclaimerLabel", "homepageLabel", "emailLabel"}.contains(label->objectName()) ? 4.5 : 7.0;
    EXPECT_GE(Contrast(label->palette().color(QPalette::WindowText), window), needed)
        << label->objectName().toStdString();
  }
}

}  // namespace
