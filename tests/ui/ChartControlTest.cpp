#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QTest>

#include "ui/ChartControl.h"
#include "ui/Fonts.h"

using ui::ChartControl;

namespace {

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
  EXPECT_EQ(chart.segmentCount(), 1);

  // Cells that do not exist take nothing.
  chart.setRow(4);
  chart.setData("9");
  chart.setRow(1);
  chart.setColumn(2);
  chart.setData("9");
  EXPECT_EQ(chart.rowCount(), 3);
  EXPECT_EQ(chart.value(1), 4.19);

  chart.setRowCount(0);
  EXPECT_EQ(chart.rowCount(), 0);
  EXPECT_EQ(chart.segmentCount(), 0);
}

TEST(ChartControl, LeavesAGapWhereARowHasNoValue) {
  ChartControl chart;
  Fill(chart, {"1", "2", "", "4", "x", "6"});
  EXPECT_EQ(chart.value(3), std::nullopt);
  EXPECT_EQ(chart.value(5), std::nullopt);
  EXPECT_EQ(chart.segmentCount(), 3);
}

TEST(ChartControl, VerticalAxisFitsTheValuesWithRoom) {
  ChartControl chart;
  Fill(chart, {"4.06", "4.19", "4.12"});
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
    const double spacing = chart.chart()->plotArea().width() / rows;
    const int widest = QFontMetrics(ui::fonts::sansSerif(8.25)).horizontalAdvance("12:00");
    EXPECT_GE(step, 1) << rows;
    if (rows > 1) {
      EXPECT_GT(step * spacing, widest) << rows << " rows, step " << step;
    }
    if (rows <= 10) {
      EXPECT_EQ(step, 1) << rows;
    }
  }
}
