// The chart's own drawing: the row labels under the axis, the grid, the
// markers, and its colours under the palette.
#include "ui/chart/ChartControl.h"

#include <QChart>
#include <QEvent>
#include <QLineSeries>
#include <QPainter>
#include <QStaticText>
#include <QToolTip>
#include <QValueAxis>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>

#include "ui/chart/ChartColours.h"
#include "ui/chart/ValueScale.h"
#include "ui/shared/Theme.h"

namespace ui {

using chart::kGridColor;
using chart::kLabelColor;
using chart::kLineColor;
namespace {

constexpr int kLabelGap = 12;  // pixels between neighbouring row labels

}  // namespace

int ChartControl::labelStepFor(double plotWidth) const {
  const int n = rowCount();
  if (n <= 1 || plotWidth <= 0) return 1;
  const int widest = widestLabel();
  const double spacing = plotWidth / n;
  // Steps of 1, 2, 5, 10, 20, 50... so labels fall on round frame numbers.
  for (int scale = 1;; scale *= 10)
    for (int m : {1, 2, 5}) {
      const int step = m * scale;
      if (step * spacing >= widest + kLabelGap || step >= n) return step;
    }
}

void ChartControl::updateLabelStep() {
  const int step = labelStepFor(chart()->plotArea().width());
  if (step == labelStep_) return;
  labelStep_ = step;
  SetScale(xAxis_, xAxis_->min(), xAxis_->max(), step);
}

void ChartControl::resizeEvent(QResizeEvent* event) {
  QChartView::resizeEvent(event);
  // The plot area follows the new size only once the chart has laid out.
  QMetaObject::invokeMethod(this, &ChartControl::updateLabelStep, Qt::QueuedConnection);
}

void ChartControl::drawBackground(QPainter* painter, const QRectF& rect) {
  QChartView::drawBackground(painter, rect);
  const QRectF plot = chart()->plotArea();
  const double ySpan = yAxis_->max() - yAxis_->min();
  const double xSpan = xAxis_->max() - xAxis_->min();
  if (plot.isEmpty() || !(ySpan > 0) || !(xSpan > 0)) return;
  constexpr double kTickLength = 5;
  QVarLengthArray<QLineF, 64> grid;
  QVarLengthArray<QLineF, 64> axis;
  // The ticks the axes place their labels at; both counts are bounded (a
  // dozen values, a label step that fits the width).
  const double interval = yAxis_->tickInterval();
  for (double v = std::ceil(yAxis_->min() / interval) * interval; v <= yAxis_->max() && grid.size() < 64;
       v += interval) {
    const double y = std::round(plot.bottom() - (v - yAxis_->min()) / ySpan * plot.height());
    grid.append(QLineF(plot.left(), y, plot.right(), y));
    axis.append(QLineF(plot.left() - kTickLength, y, plot.left(), y));
  }
  const int rows = rowCount();
  for (int r = 1; r <= rows && axis.size() < 128; r += labelStep_) {
    const double x = std::round(plot.left() + (r - xAxis_->min()) / xSpan * plot.width());
    grid.append(QLineF(x, plot.top(), x, plot.bottom()));
    axis.append(QLineF(x, plot.bottom(), x, plot.bottom() + kTickLength));
  }
  axis.append(QLineF(plot.bottomLeft(), plot.topLeft()));
  axis.append(QLineF(plot.bottomLeft(), plot.bottomRight()));
  // One pixel wide rectangles: filling them is the quickest way to draw
  // lines along the pixels, on whole pixels.
  const auto fill = [painter](const QVarLengthArray<QLineF, 64>& lines, const QColor& color) {
    for (const QLineF& l : lines) {
      const QRect r = QRectF(l.p1(), l.p2()).normalized().toRect();
      painter->fillRect(QRect(r.left(), r.top(), std::max(r.width(), 1), std::max(r.height(), 1)), color);
    }
  };
  fill(grid, yAxis_->gridLineColor());
  fill(axis, yAxis_->linePen().color());
}

void ChartControl::drawForeground(QPainter* painter, const QRectF& rect) {
  QChartView::drawForeground(painter, rect);
  const QRectF plot = chart()->plotArea();
  painter->save();
  painter->setFont(labelFont_);
  painter->setPen(yAxis_->labelsColor());
  if (rows_.empty()) {
    painter->setPen(QColor(150, 150, 150));
    painter->drawText(plot, Qt::AlignCenter, emptyText());
    painter->restore();
    return;
  }
  const double xMin = xAxis_->min();
  const double xSpan = xAxis_->max() - xMin;
  const double viewWidth = viewport()->width();
  for (int r = 1; r <= rowCount(); r += labelStep_) {
    const QString& label = rows_[static_cast<std::size_t>(r - 1)].label;
    const double width = labelWidth(static_cast<std::size_t>(r - 1));
    const double x = plot.left() + (r - xMin) / xSpan * plot.width();
    const double left = std::clamp(x - width / 2, 0.0, std::max(0.0, viewWidth - width));
    // A label keeps its laid-out text from paint to paint.
    QStaticText& text = rows_[static_cast<std::size_t>(r - 1)].staticLabel;
    if (text.text() != label) {
      text.setText(label);
      text.setTextFormat(Qt::PlainText);
      text.prepare(QTransform(), labelFont_);
    }
    painter->drawStaticText(QPointF(left, plot.bottom() + 4), text);
  }
  painter->restore();
}

void ChartControl::showPointTip(const QPointF& point, bool entered) {
  const int row = static_cast<int>(std::lround(point.x()));
  if (!entered || row < 1 || row > rowCount()) {
    QToolTip::hideText();
    return;
  }
  const Row& r = rows_[static_cast<std::size_t>(row - 1)];
  QToolTip::showText(QCursor::pos(), tr("%1: %2").arg(r.label, r.text), this);
}

bool ChartControl::event(QEvent* event) {
  if (event->type() == QEvent::Polish || event->type() == QEvent::PaletteChange) applyPalette();
  return QChartView::event(event);
}

void ChartControl::applyPalette() {
  QChart* c = chart();
  if (!lightBackground_) {
    lightBackground_ = c->backgroundBrush();
    lightAxisLines_ = {xAxis_->linePen(), yAxis_->linePen()};
  }
  const QPalette& p = palette();
  const bool dark = theme::IsDark(p);
  dark_ = dark;
  const QColor base = p.color(QPalette::Base);
  const QColor text = p.color(QPalette::Text);
  c->setBackgroundBrush(dark ? QBrush(base) : *lightBackground_);
  // The chart's own background is hidden under the hand-drawn grid; the
  // view paints it.
  setBackgroundBrush(c->backgroundBrush());
  const std::pair<QValueAxis*, QPen> axes[] = {{xAxis_, lightAxisLines_->first}, {yAxis_, lightAxisLines_->second}};
  for (auto [axis, line] : axes) {
    if (dark) line.setColor(theme::Mix(base, text, 0.45));
    axis->setLinePen(line);
    axis->setGridLineColor(dark ? theme::Mix(base, text, 0.18) : kGridColor);
  }
  yAxis_->setLabelsColor(dark ? theme::Mix(base, text, 0.8) : kLabelColor);
  // The kept series and their stamped markers take the new look's colour.
  for (QLineSeries* line : lines_) line->setPen(QPen(lineColor(), 1.6));
  if (!marker_.isNull()) {
    marker_ = QImage();
    setMarkerSize(markerSize_);
  }
  viewport()->update();
}

QColor ChartControl::lineColor() const { return dark_ ? theme::Mix(kLineColor, Qt::white, 0.45) : kLineColor; }

}  // namespace ui
