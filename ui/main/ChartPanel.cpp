/*
 * Holds the chart control in a group box at fixed twip positions, passes the chart's save action
 * on as saveChartRequested, and fills the chart from a telemetry series. fill sets the row count
 * before it writes row by row. The points written are therefore capped both by the rows the chart
 * accepted and by the points the series holds.
 */
#include "ui/main/ChartPanel.h"

#include <QAction>
#include <algorithm>

#include "ui/chart/ChartControl.h"
#include "ui/shared/Twips.h"

namespace ui {

ChartPanel::ChartPanel(QWidget* parent) : QGroupBox(parent), chart_(new ChartControl(this)) {
  setObjectName("chartFrame");
  setGeometry(twips::rect(120, 3240, 9735, 4335));
  setAccessibleName(tr("Chart"));

  chart_->setObjectName("chart");
  chart_->setGeometry(twips::rect(120, 240, 9495, 3975));
  chart_->setToolTip("graphical value");
  chart_->setAccessibleName(tr("Chart"));
  connect(chart_->saveChartAction(), &QAction::triggered, this, &ChartPanel::saveChartRequested);
}

void ChartPanel::fill(const telemetry::ChartSeries& series, int rows) {
  const QString caption = QString::fromStdString(series.caption);
  // A zoom belongs to the parameter it was made on.
  if (caption != title()) chart_->resetZoom();
  setTitle(caption);
  const QString name = caption.isEmpty() ? tr("Chart") : caption;
  setAccessibleName(name);
  chart_->setAccessibleName(name);
  chart_->setRowCount(rows);
  // Chart rows count from 1 and points from 0. For example, 10 rows and 7 points fill rows 1 to 7,
  // and rows 8 to 10 are not written here.
  const int filled = std::min(chart_->rowCount(), static_cast<int>(series.points.size()));
  for (int k = 1; k <= filled; ++k) {
    const telemetry::ChartPoint& point = series.points[static_cast<std::size_t>(k - 1)];
    chart_->setRow(k);
    chart_->setColumn(1);
    chart_->setData(QString::fromStdString(point.numberText));
    chart_->setRowLabel(QString::fromStdString(point.label));
  }
}

}  // namespace ui
