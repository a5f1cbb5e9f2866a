#pragma once

#include <QGroupBox>

#include "telemetry/Presentation.h"

namespace ui {

class ChartControl;

// The chart of one parameter over all frames, in a group box whose caption
// names the parameter and its unit. Its context menu can save the chart.
class ChartPanel : public QGroupBox {
  Q_OBJECT
 public:
  explicit ChartPanel(QWidget* parent = nullptr);

  // The caption and one row per frame (`rows` of them).
  void fill(const telemetry::ChartSeries& series, int rows);
  ChartControl* chart() const { return chart_; }

 signals:
  void saveChartRequested();

 private:
  ChartControl* chart_;
};

}  // namespace ui
