#pragma once

#include <QChartView>
#include <QFont>
#include <QImage>
#include <QStaticText>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "ui/chart/ValueScale.h"

class QAction;
class QLineSeries;
class QValueAxis;

namespace ui {

// The chart of one parameter over the frames: one data column, one point
// per row, each row with a label. It is filled through the same few
// operations as the chart control it stands in for (row count, row and
// column selection, cell data from a number text, row label) and draws a
// line with a marker on every point, leaving a gap where a row has no value.
// Row labels go under the horizontal axis, thinned so they never overlap;
// hovering a point shows its label and value. The mouse wheel zooms the
// vertical axis around the pointer, a drag pans it, and a double-click
// returns to the range that fits the data. The context menu copies the chart
// or asks to save it (the owner handles saveChartAction).
class ChartControl : public QChartView {
  Q_OBJECT
 public:
  explicit ChartControl(QWidget* parent = nullptr);

  // Rows keep their data when the count changes; new rows have no value and
  // their number as label.
  void setRowCount(int count);
  int rowCount() const { return static_cast<int>(rows_.size()); }
  // Rows and columns count from 1; there is one column. Data and labels
  // written to a cell that does not exist are dropped.
  void setRow(int row) { row_ = row; }
  void setColumn(int column) { column_ = column; }
  // A decimal number with "." as the point; an empty or unreadable text
  // leaves the row without a value.
  void setData(const QString& numberText);
  void setRowLabel(const QString& label);

  // What the chart holds and draws, for tests and tools.
  std::optional<double> value(int row) const;
  QString rowLabel(int row) const;
  int segmentCount();                  // lines drawn, one per run of values
  QPair<double, double> valueRange();  // the vertical axis
  ValueScale valueScale();             // the same, with its tick interval
  int labelStep();                     // every how many rows a label is drawn

  // What the chart says while it has no rows: what the program waits for.
  // An empty text restores the default, which asks for a paste.
  void setEmptyText(const QString& text);
  QString emptyText() const;

  // Back to the vertical range that fits the data.
  void resetZoom();
  bool isZoomed() const { return zoom_.has_value(); }

  // The chart as drawn, row labels included.
  QImage image();
  QAction* copyChartAction() const { return copyChartAction_; }
  QAction* saveChartAction() const { return saveChartAction_; }

 protected:
  void drawBackground(QPainter* painter, const QRectF& rect) override;
  void drawForeground(QPainter* painter, const QRectF& rect) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  struct Row {
    std::optional<double> value;
    QString text;
    QString label;
    mutable int labelWidth = -1;  // pixels; -1 until measured
    QStaticText staticLabel;      // the label as last drawn
  };

  bool hasCell() const;
  void markDirty();
  void rebuild();
  void rebuildIfDirty();
  void updateLabelStep();
  int labelStepFor(double plotWidth) const;
  void showPointTip(const QPointF& point, bool entered);
  void fitValueAxis(double lo, double hi);
  ValueScale setValueRange(double lo, double hi, bool roundOutward);
  void setMarkerSize(double size);
  int labelWidth(std::size_t row) const;
  int widestLabel() const;
  void setZoom(double lo, double hi);
  double valueAt(const QPointF& viewportPos) const;

  struct Drag {
    double startY;  // viewport pixels
    double lo;
    double hi;
  };

  std::vector<Row> rows_;
  int row_ = 1;
  int column_ = 1;
  bool dirty_ = false;
  int labelStep_ = 1;
  QValueAxis* xAxis_;
  QValueAxis* yAxis_;
  std::vector<QLineSeries*> lines_;  // one per run of values; spare ones empty
  QImage marker_;                    // drawn on every point
  double markerSize_ = 0;
  mutable int widestLabel_ = -1;
  QFont labelFont_;
  std::optional<QPair<double, double>> zoom_;  // the user's vertical range
  QString emptyText_;
  std::optional<Drag> drag_;
  QAction* copyChartAction_;
  QAction* saveChartAction_;

  // The look under the widget's palette: the chart's own colours under a
  // light palette, colours from the palette under a dark one.
 protected:
  bool event(QEvent* event) override;

 private:
  void applyPalette();
  QColor lineColor() const;
  bool dark_ = false;
  std::optional<QBrush> lightBackground_;
  std::optional<std::pair<QPen, QPen>> lightAxisLines_;  // horizontal, vertical
};

}  // namespace ui
