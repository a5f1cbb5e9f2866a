/*
 * Exercises the chart widget: rows filled through a row/column cursor, gaps where a cell holds no
 * number, reuse of line series across refills, the vertical fit, row-label thinning, wheel zoom
 * and drag pan of the value axis, and copying the chart as an image. ValueScale::fit is also
 * driven through extreme double ranges, checking that every result stays drawable with a few
 * distinct ticks. Fill loads data into a chart, and the ChartAtWork fixture shows a four-row chart
 * and records its fitted range before each test.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QTest>
#include <QXYSeries>
#include <cmath>
#include <limits>
#include <string>

#include "ui/chart/ChartControl.h"
#include "ui/shared/Fonts.h"

using ui::ChartControl;

namespace {

// Rows are 1-based. The row count is set first so that each setRow(k) names an existing row. When
// labels are given, they need at least as many entries as data, since labels[k-1] is indexed
// unchecked.
void Fill(ChartControl& chart, const QStringList& data, const QStringList& labels = {}) {
  chart.setRowCount(static_cast<int>(data.size()));
  for (int k = 1; k <= chart.rowCount(); ++k) {
    chart.setRow(k);
    chart.setColumn(1);
    chart.setData(data[k - 1]);
    if (!labels.isEmpty()) chart.setRowLabel(labels[k - 1]);
  }
}

}  // namespace

TEST(ChartControl, HoldsOneValueAndLabelPerRow) {
  ChartControl chart;
  Fill(chart, {"4.19", "4.05", "-0.5"}, {"12:34", "2", "12:36"});
  EXPECT_EQ(chart.rowCount(), 3);
  EXPECT_EQ(chart.value(1), 4.19);
  EXPECT_EQ(chart.value(3), -0.5);
  EXPECT_EQ(chart.rowLabel(1), "12:34");
  EXPECT_EQ(chart.rowLabel(2), "2");
  // All three values are numbers, so they form one unbroken run.
  EXPECT_EQ(chart.segmentCount(), 1);

  // Cells that do not exist take nothing.
  chart.setRow(4);
  // Row 4 does not exist in a three-row chart, so this write is ignored.
  chart.setData("9");
  chart.setRow(1);
  chart.setColumn(2);
  chart.setData("9");
  EXPECT_EQ(chart.rowCount(), 3);
  EXPECT_EQ(chart.value(1), 4.19);

  chart.setRowCount(0);
  EXPECT_EQ(chart.rowCount(), 0);
  // With no rows there are no runs.
  EXPECT_EQ(chart.segmentCount(), 0);
}

TEST(ChartControl, LeavesAGapWhereARowHasNoValue) {
  ChartControl chart;
  // "" and "x" hold no value, which leaves the runs {1,2}, {4} and {6}: three segments.
  Fill(chart, {"1", "2", "", "4", "x", "6"});
  EXPECT_EQ(chart.value(3), std::nullopt);
  EXPECT_EQ(chart.value(5), std::nullopt);
  EXPECT_EQ(chart.segmentCount(), 3);
}

// A refill replaces the points of the series it has; it makes no new ones
// unless there are more runs than ever before.
TEST(ChartControl, KeepsItsSeriesAcrossRefills) {
  ChartControl chart;
  Fill(chart, {"1", "2", "", "4"});
  ASSERT_EQ(chart.segmentCount(), 2);
  const QList<QAbstractSeries*> series = chart.chart()->series();
  // One run now. The second series from the previous fill is kept, not removed.
  Fill(chart, {"5", "6", "7"});
  EXPECT_EQ(chart.segmentCount(), 1);
  EXPECT_EQ(chart.chart()->series(), series);
  Fill(chart, {"5", "", "7"});
  EXPECT_EQ(chart.segmentCount(), 2);
  EXPECT_EQ(chart.chart()->series(), series);
  // The point's x is the 1-based row number: row 3 holding 7.
  EXPECT_EQ(static_cast<QXYSeries*>(series[1])->at(0), QPointF(3, 7));
}

TEST(ChartControl, VerticalAxisFitsTheValuesWithRoom) {
  ChartControl chart;
  Fill(chart, {"4.06", "4.19", "4.12"});
  // The fitted range adds some room but less than 0.56 on either side of 4.06–4.19.
  auto [lo, hi] = chart.valueRange();
  EXPECT_LT(lo, 4.06);
  EXPECT_GT(hi, 4.19);
  EXPECT_GT(lo, 3.5);
  EXPECT_LT(hi, 4.7);

  Fill(chart, {"130"});  // one value: still a range around it
  std::tie(lo, hi) = chart.valueRange();
  EXPECT_LT(lo, 130);
  EXPECT_GT(hi, 130);
}

TEST(ChartControl, ThinsRowLabelsSoTheyNeverOverlap) {
  ChartControl chart;
  // A fixed size keeps the plot width, and so the label spacing, the same from run to run.
  chart.resize(633, 265);
  chart.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));

  for (int rows : {1, 10, 100}) {
    QStringList data, labels;
    for (int k = 1; k <= rows; ++k) {
      data << QString::number(4 + k / 100.0);
      labels << QString("12:%1").arg(k % 60, 2, 10, QChar('0'));
    }
    Fill(chart, data, labels);
    QCoreApplication::processEvents();
    const int step = chart.labelStep();
    // Pixels per row. For example, a 500-px plot with 100 rows gives 5 px, so a label about 30 px
    // wide needs a step of at least 7.
    const double spacing = chart.chart()->plotArea().width() / rows;
    const int widest = QFontMetrics(ui::fonts::sansSerif(8.25)).horizontalAdvance("12:00");
    EXPECT_GE(step, 1) << rows;
    if (rows > 1) {
      // A single row has no neighbour label to overlap.
      EXPECT_GT(step * spacing, widest) << rows << " rows, step " << step;
    }
    if (rows <= 10) {
      EXPECT_EQ(step, 1) << rows;
    }
  }
}

class ChartAtWork : public testing::Test {
 protected:
  void SetUp() override {
    chart.resize(633, 265);
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    Fill(chart, {"4.0", "4.1", "4.2", "4.3"});
    // Layout is processed before the fitted range is read.
    QCoreApplication::processEvents();
    fitted = chart.valueRange();
  }

  // plotArea is in scene coordinates; mapFromScene turns it into viewport coordinates for the
  // mouse events.
  QPoint plotCentre() { return chart.mapFromScene(chart.chart()->plotArea().center()); }

  void wheel(int steps) {
    const QPointF at = plotCentre();
    // 120 angle-delta units make one wheel notch, so `steps` counts notches and a positive value
    // scrolls up.
    QWheelEvent event(at, chart.mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(chart.viewport(), &event);
  }

  ChartControl chart;
  QPair<double, double> fitted;
};

TEST_F(ChartAtWork, WheelZoomsTheValueAxisAroundThePointer) {
  const double centre = (fitted.first + fitted.second) / 2;
  wheel(2);
  auto [lo, hi] = chart.valueRange();
  EXPECT_TRUE(chart.isZoomed());
  // 0.64 = 0.8², so each notch scales the span by 0.8.
  EXPECT_NEAR(hi - lo, (fitted.second - fitted.first) * 0.64, 1e-9);
  // With the pointer at the plot centre, the range's centre may move by no more than 2% of the
  // span.
  EXPECT_NEAR((lo + hi) / 2, centre, (fitted.second - fitted.first) * 0.02);

  // New data keeps the user's range; a double-click gives back the fit.
  Fill(chart, {"4.0", "4.1", "4.2", "4.3", "4.4"});
  // While zoomed, new data leaves the range exactly as the user set it.
  EXPECT_EQ(chart.valueRange(), qMakePair(lo, hi));
  QTest::mouseDClick(chart.viewport(), Qt::LeftButton, {}, plotCentre());
  EXPECT_FALSE(chart.isZoomed());
  EXPECT_GT(chart.valueRange().second, 4.4);
}

TEST_F(ChartAtWork, DragPansTheValueAxis) {
  const QPoint from = plotCentre();
  const double height = chart.chart()->plotArea().height();
  QTest::mousePress(chart.viewport(), Qt::LeftButton, {}, from);
  // For a move the event's button is NoButton, and the held left button goes in the buttons
  // argument.
  QMouseEvent move(QEvent::MouseMove, from + QPoint(0, static_cast<int>(height / 4)),
                   chart.viewport()->mapToGlobal(from + QPoint(0, static_cast<int>(height / 4))), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(chart.viewport(), &move);
  QTest::mouseRelease(chart.viewport(), Qt::LeftButton, {}, from + QPoint(0, static_cast<int>(height / 4)));
  const auto [lo, hi] = chart.valueRange();
  const double span = fitted.second - fitted.first;
  // Panning keeps the span and shifts it by a quarter of it, matching a quarter-height drag.
  EXPECT_NEAR(hi - lo, span, 1e-9);
  EXPECT_NEAR(lo - fitted.first, span / 4, span * 0.02);  // dragging down shows higher values
}

TEST_F(ChartAtWork, ContextMenuCopiesTheChartAsAnImage) {
  // Cleared first, so the image read back can only come from the action.
  QApplication::clipboard()->clear();
  chart.copyChartAction()->trigger();
  const QImage copied = QApplication::clipboard()->image();
  EXPECT_EQ(copied.size(), chart.image().size());
  EXPECT_FALSE(copied.isNull());
  EXPECT_EQ(chart.copyChartAction()->text(), "Copy Chart");
  EXPECT_EQ(chart.saveChartAction()->text(), "Save Chart as PNG...");
}

namespace {

constexpr double kLargest = std::numeric_limits<double>::max();
constexpr double kSmallest = std::numeric_limits<double>::denorm_min();

// What any range the chart shows must be: finite, not empty, a handful of
// ticks, and each tick a double of its own (or the axis never reaches its end).
void ExpectDrawable(const ui::ValueScale& s, const std::string& what) {
  ASSERT_TRUE(std::isfinite(s.lo) && std::isfinite(s.hi) && std::isfinite(s.hi - s.lo)) << what;
  EXPECT_LT(s.lo, s.hi) << what;
  EXPECT_GT(s.interval, 0) << what;
  EXPECT_GE(s.tickCount(), 2) << what;
  EXPECT_LE(s.tickCount(), 12) << what;
  // First tick = the smallest multiple of the interval at or above lo. For example, near 1e17
  // doubles are 16 apart, so an interval of 1 would give first + 1 == first and fail here.
  const double first = std::ceil(s.lo / s.interval) * s.interval;
  EXPECT_GT(first + s.interval, first) << what;
  EXPECT_GT(s.hi + s.interval, s.hi) << what;
}

}  // namespace

TEST(ValueScale, EveryRangeHasAFewDistinctTicks) {
  struct Case {
    double lo;
    double hi;
    const char* what;
  };
  const Case cases[] = {
      {4.06, 4.19, "volts"},
      {50, 1500, "milliamperes"},
      {123456789012345678.0, 123456789012345678.0, "equal huge values"},
      {1e17, 1e17 + 16, "huge values a few units apart"},
      {kLargest, kLargest, "the largest double"},
      {kLargest / 3, kLargest, "near the largest double"},
      {-kLargest, kLargest, "largest of both signs"},
      {-1e308, 1e300, "huge of both signs"},
      {-kLargest, -kLargest, "the most negative double"},
      {kSmallest, kSmallest, "the smallest double"},
      {-1e-320, 1e-320, "too small to tell from zero"},
      {0, 0, "zero"},
      {-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), "infinities"},
      {std::nan(""), 1, "not a number"},
  };
  for (const Case& c : cases) {
    for (bool round : {false, true}) {
      // Each case is fitted both as given and rounded outward.
      const ui::ValueScale s = ui::ValueScale::fit(c.lo, c.hi, round);
      ExpectDrawable(s, std::string(c.what) + (round ? ", rounded" : ""));
      // A range the axis can hold is shown whole.
      if (std::isfinite(c.hi - c.lo)) {
        EXPECT_LE(s.lo, c.lo) << c.what;
        EXPECT_GE(s.hi, c.hi) << c.what;
      }
    }
  }
  // Rounded outward, the range ends on ticks.
  const ui::ValueScale volts = ui::ValueScale::fit(4.06, 4.19, true);
  // Here 0.02 steps on 4.06 to 4.20 make eight ticks, within the nine allowed.
  EXPECT_DOUBLE_EQ(volts.interval, 0.02);
  EXPECT_NEAR(std::remainder(volts.lo, volts.interval), 0, 1e-9);
  EXPECT_NEAR(std::remainder(volts.hi, volts.interval), 0, 1e-9);
  EXPECT_LE(volts.lo, 4.06);
  EXPECT_GE(volts.hi, 4.19);
  EXPECT_LE(volts.tickCount(), 9);
}

// Switching between parameters of very different ranges, drawn each time:
// with a tick interval left from the previous chart, the axis would lay out
// millions of ticks, or never end.
TEST(ChartControl, SwitchesBetweenRangesOfAnySizeAndKeepsItsTicksFew) {
  ChartControl chart;
  chart.resize(633, 265);
  chart.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
  const QList<QStringList> charts = {
      {"4.2", "4.19", "4.18"},
      {"50", "700", "1500"},
      {"30000"},
      {"123456789012345678", "123456789012345678"},
      {"0.001", "0.002"},
      {"1.7976931348623157e308", "1.7e308"},
      {"-1.7976931348623157e308", "1.7976931348623157e308"},
      {"4.9e-324", "0"},
      {"-1e17", "1e17"},
      {"4.2", "4.19"},
  };
  for (const QStringList& data : charts) {
    Fill(chart, data);
    // Drawing each chart in turn is what exposes a tick interval left over from the previous one.
    const QImage drawn = chart.image();
    EXPECT_FALSE(drawn.isNull());
    ExpectDrawable(chart.valueScale(), data.join(' ').toStdString());
  }
}

TEST_F(ChartAtWork, ZoomStopsAtTheNarrowestAndWidestRange) {
  // The two values are one apart, but doubles between 2^56 and 2^57 are 16 apart, so they may
  // parse to the same or adjacent doubles.
  Fill(chart, {"123456789012345678", "123456789012345679"});
  // 300 notches in. At 0.8 per notch the span would fall far below 1e7, so the narrowest range has
  // to stop it.
  for (int k = 0; k < 30; ++k) wheel(10);
  ExpectDrawable(chart.valueScale(), "zoomed in");
  EXPECT_FALSE(chart.image().isNull());
  const auto [lo, hi] = chart.valueRange();
  EXPECT_GT(hi - lo, 1e17 * 1e-10);
  // 4000 notches out, to reach the widest limit.
  for (int k = 0; k < 400; ++k) wheel(-10);
  ExpectDrawable(chart.valueScale(), "zoomed out");
  EXPECT_FALSE(chart.image().isNull());
}
