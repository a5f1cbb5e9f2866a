#pragma once

#include <QChartView>
#include <QString>
#include <optional>
#include <vector>

#include "history/Reduce.h"

class QCategoryAxis;

namespace ui {

// The history's chart: up to four parameters over UTC time, each with its
// own value axis, colour and legend entry; flags and modes drawn as steps.
// Every drawing reduces each parameter to the lowest and highest value per
// pixel column of the time span in view, so any number of frames draws fast
// and keeps its extremes; lines break between passes. The wheel zooms the
// time axis around the pointer, a drag pans it, a double-click fits the
// whole range again; hovering shows the nearest frame's time and values.
class HistoryChart : public QChartView {
  Q_OBJECT
 public:
  struct Parameter {
    int index;  // in the catalogue
    std::vector<history::Sample> samples;
  };

  explicit HistoryChart(QWidget* parent = nullptr);

  // New data over `range`, shown whole.
  void setData(std::vector<Parameter> parameters, history::TimeRange range);
  // The time span in view: always within the data's range.
  history::TimeRange view() const { return view_; }
  void setView(history::TimeRange view);
  void fit() { setView(range_); }

  // What is drawn, for tests and tools.
  int runCount(int parameterIndex) const;  // lines drawn for one parameter
  int pointCount() const;                  // points of every line
  QString tipAt(const QPointF& viewportPos) const;

 signals:
  // The span in view changed: a zoom, a drag, a fit.
  void viewChanged(history::TimeRange view);

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void redraw();
  // The chart's own colours under a light palette, the palette's under a
  // dark one.
  void applyPalette();
  QColor seriesColor(std::size_t k) const;
  void updateTimeAxis(int plotWidth);
  history::Millis timeAt(double viewportX) const;

  std::vector<Parameter> parameters_;
  history::TimeRange range_;
  history::TimeRange view_;
  std::vector<int> runs_;  // by position in parameters_
  int points_ = 0;
  QCategoryAxis* timeAxis_;
  struct Drag {
    double startX;
    history::TimeRange view;
  };
  std::optional<Drag> drag_;
};

}  // namespace ui
