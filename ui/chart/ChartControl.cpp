#include "ui/chart/ChartControl.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QLineSeries>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStaticText>
#include <QToolTip>
#include <QValueAxis>
#include <QVarLengthArray>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/shared/Fonts.h"
#include "ui/shared/Theme.h"

namespace ui {
namespace {

const QColor kLineColor(31, 90, 168);
const QColor kGridColor(225, 225, 225);
const QColor kLabelColor(70, 70, 70);
constexpr double kMarkerSize = 7.0;
constexpr double kMinMarkerSize = 4.0;
constexpr int kLabelGap = 12;  // pixels between neighbouring row labels
constexpr double kZoomPerWheelStep = 0.8;

// A tick interval of 1, 2 or 5 times a power of ten, giving about five
// ticks: never more than nine intervals in `span`.
double RoundTickInterval(double span) {
  const double raw = span / 5;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double f = raw / magnitude;
  return (f < 1.5 ? 1 : f < 3.5 ? 2 : f < 7.5 ? 5 : 10) * magnitude;
}

constexpr double kLargest = std::numeric_limits<double>::max();
// The narrowest range, relative to the size of its values, and near zero:
// its ticks stay distinct doubles, so the axis always reaches its end.
constexpr double kMinRelativeSpan = 1e-9;
constexpr double kMinSpan = 1e-300;

}  // namespace

ValueScale ValueScale::fit(double lo, double hi, bool roundOutward) {
  if (std::isnan(lo) || std::isnan(hi)) lo = 0, hi = 1;
  if (lo > hi) std::swap(lo, hi);
  lo = std::clamp(lo, -kLargest, kLargest);
  hi = std::clamp(hi, -kLargest, kLargest);
  // Huge values of both signs: the span must stay a finite double, so the
  // range keeps its middle part and the extremes lie beyond the plot.
  if (!std::isfinite(hi - lo)) {
    lo = std::max(lo, -kLargest / 2);
    hi = std::min(hi, kLargest / 2);
  }
  const double magnitude = std::max(std::abs(lo), std::abs(hi));
  const double minSpan = std::max(magnitude * kMinRelativeSpan, kMinSpan);
  if (hi - lo < minSpan) {
    const double middle = lo / 2 + hi / 2;
    lo = std::max(middle - minSpan / 2, -kLargest);
    hi = std::min(middle + minSpan / 2, kLargest);
  }
  const double interval = RoundTickInterval(hi - lo);
  if (roundOutward) {
    const double roundLo = std::floor(lo / interval) * interval;
    const double roundHi = std::ceil(hi / interval) * interval;
    if (std::isfinite(roundLo) && std::isfinite(roundHi) && std::isfinite(roundHi - roundLo)) {
      lo = roundLo;
      hi = roundHi;
    }
  }
  return {lo, hi, interval};
}

int ValueScale::tickCount() const {
  // As the axis counts them: from the first multiple of the interval on.
  const double first = std::ceil(lo / interval) * interval;
  return first > hi ? 0 : static_cast<int>(std::floor((hi - first) / interval)) + 1;
}

namespace {

// An axis lays its ticks out at each change of its range or its interval.
// Set the two in the order that never shows it a range with an interval
// smaller than the range was made for: the new range with the old, larger
// interval, or the old range with the new, larger one.
void SetScale(QValueAxis* axis, double lo, double hi, double interval) {
  if (interval >= axis->tickInterval()) {
    axis->setTickInterval(interval);
    axis->setRange(lo, hi);
  } else {
    axis->setRange(lo, hi);
    axis->setTickInterval(interval);
  }
}

}  // namespace

ChartControl::ChartControl(QWidget* parent)
    : QChartView(parent),
      xAxis_(new QValueAxis),
      yAxis_(new QValueAxis),
      labelFont_(fonts::sansSerif(8.25)),
      copyChartAction_(new QAction(tr("Copy Chart"), this)),
      saveChartAction_(new QAction(tr("Save Chart as PNG..."), this)) {
  copyChartAction_->setObjectName("copyChartAction");
  saveChartAction_->setObjectName("saveChartAction");
  connect(copyChartAction_, &QAction::triggered, this, [this] { QApplication::clipboard()->setImage(image()); });
  setRenderHint(QPainter::Antialiasing);
  // Row labels are painted over the whole view: redraw all of it, or labels
  // of an earlier layout linger where the chart did not change.
  setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
  auto* chart = new QChart;
  chart->legend()->hide();
  chart->setBackgroundRoundness(0);
  chart->layout()->setContentsMargins(0, 0, 0, 0);
  // Row labels are painted by hand under the plot: keep room for one line.
  const int labelHeight = QFontMetrics(labelFont_).height();
  chart->setMargins(QMargins(4, 8, 14, labelHeight + 6));

  xAxis_->setLabelsVisible(false);
  xAxis_->setTickInterval(1);
  xAxis_->setTickType(QValueAxis::TicksDynamic);
  xAxis_->setTickAnchor(1);
  // Grid and axis lines are painted by hand, without antialiasing: they
  // run along the pixels, and antialiased lines cost most of a redraw.
  yAxis_->setGridLineColor(kGridColor);
  xAxis_->setGridLineVisible(false);
  xAxis_->setLineVisible(false);
  xAxis_->setMinorGridLineVisible(false);
  yAxis_->setLabelsFont(labelFont_);
  yAxis_->setLabelsColor(kLabelColor);
  yAxis_->setLabelFormat("%g");
  yAxis_->setRange(0, 1);
  yAxis_->setTickInterval(0.2);
  yAxis_->setTickType(QValueAxis::TicksDynamic);
  yAxis_->setTickAnchor(0);
  yAxis_->setGridLineVisible(false);
  yAxis_->setLineVisible(false);
  // The chart's own background would cover the grid.
  chart->setBackgroundVisible(false);
  setBackgroundBrush(chart->backgroundBrush());
  chart->addAxis(xAxis_, Qt::AlignBottom);
  chart->addAxis(yAxis_, Qt::AlignLeft);
  setChart(chart);
  rebuild();
}

void ChartControl::setRowCount(int count) {
  const std::size_t before = rows_.size();
  rows_.resize(static_cast<std::size_t>(std::max(count, 0)));
  for (std::size_t i = before; i < rows_.size(); ++i) rows_[i].label = QString::number(i + 1);
  widestLabel_ = -1;
  markDirty();
}

bool ChartControl::hasCell() const { return column_ == 1 && row_ >= 1 && row_ <= rowCount(); }

void ChartControl::setData(const QString& numberText) {
  if (!hasCell()) return;
  Row& row = rows_[static_cast<std::size_t>(row_ - 1)];
  bool ok = false;
  const double v = QLocale::c().toDouble(numberText.trimmed(), &ok);
  row.value = ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
  row.text = row.value ? numberText.trimmed() : QString();
  markDirty();
}

void ChartControl::setRowLabel(const QString& label) {
  if (!hasCell()) return;
  Row& row = rows_[static_cast<std::size_t>(row_ - 1)];
  if (row.label == label) return;
  row.label = label;
  row.labelWidth = -1;
  widestLabel_ = -1;
  markDirty();
}

// Each label is measured once, when it is new.
int ChartControl::labelWidth(std::size_t row) const {
  const Row& r = rows_[row];
  if (r.labelWidth < 0) r.labelWidth = QFontMetrics(labelFont_).horizontalAdvance(r.label);
  return r.labelWidth;
}

int ChartControl::widestLabel() const {
  if (widestLabel_ < 0) {
    widestLabel_ = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) widestLabel_ = std::max(widestLabel_, labelWidth(i));
  }
  return widestLabel_;
}

std::optional<double> ChartControl::value(int row) const {
  if (row < 1 || row > rowCount()) return std::nullopt;
  return rows_[static_cast<std::size_t>(row - 1)].value;
}

QString ChartControl::rowLabel(int row) const {
  if (row < 1 || row > rowCount()) return {};
  return rows_[static_cast<std::size_t>(row - 1)].label;
}

int ChartControl::segmentCount() {
  rebuildIfDirty();
  return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [](QLineSeries* l) { return l->count() > 0; }));
}

QPair<double, double> ChartControl::valueRange() {
  rebuildIfDirty();
  return {yAxis_->min(), yAxis_->max()};
}

ValueScale ChartControl::valueScale() {
  rebuildIfDirty();
  return {yAxis_->min(), yAxis_->max(), yAxis_->tickInterval()};
}

int ChartControl::labelStep() {
  rebuildIfDirty();
  updateLabelStep();
  return labelStep_;
}

// Filling the chart is a burst of small writes; draw once after the burst.
void ChartControl::markDirty() {
  if (dirty_) return;
  dirty_ = true;
  QMetaObject::invokeMethod(this, &ChartControl::rebuildIfDirty, Qt::QueuedConnection);
}

void ChartControl::rebuildIfDirty() {
  if (dirty_) rebuild();
}

void ChartControl::rebuild() {
  dirty_ = false;
  bool hasPoints = false;
  QList<QList<QPointF>> runs;
  double lo = std::numeric_limits<double>::infinity();
  double hi = -lo;
  bool inRun = false;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const auto& v = rows_[i].value;
    if (!v) {
      inRun = false;
      continue;
    }
    const QPointF p(static_cast<double>(i + 1), *v);
    if (!inRun) runs.append(QList<QPointF>());
    runs.last().append(p);
    inRun = true;
    hasPoints = true;
    lo = std::min(lo, *v);
    hi = std::max(hi, *v);
  }

  // Dense series get smaller markers so the line between them stays visible.
  const double spacing = std::max(width() - 60, 1) / std::max(1.0, static_cast<double>(rows_.size()));
  setMarkerSize(std::clamp(spacing * 0.6, kMinMarkerSize, kMarkerSize));

  // The series stay; only their points change. A run fewer than before
  // leaves a series empty for the next refill. A series costs time to set
  // up; an empty chart (as at start) has none.
  QChart* c = chart();
  while (lines_.size() < static_cast<std::size_t>(runs.size())) {
    auto* line = new QLineSeries;
    line->setPen(QPen(lineColor(), 1.6));
    // Markers as a picture stamped on each point: far cheaper to draw
    // than a shape per point.
    line->setLightMarker(marker_);
    line->setMarkerSize(markerSize_);
    c->addSeries(line);
    line->attachAxis(xAxis_);
    line->attachAxis(yAxis_);
    connect(line, &QLineSeries::hovered, this, &ChartControl::showPointTip);
    lines_.push_back(line);
  }
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (i < static_cast<std::size_t>(runs.size()))
      lines_[i]->replace(runs[static_cast<qsizetype>(i)]);
    else if (lines_[i]->count() > 0)
      lines_[i]->clear();
  }

  const int n = rowCount();
  xAxis_->setRange(0.5, std::max(n, 1) + 0.5);

  if (zoom_)
    setValueRange(zoom_->first, zoom_->second, false);
  else if (!hasPoints)
    setValueRange(0, 1, false);
  else
    fitValueAxis(lo, hi);
  updateLabelStep();
  viewport()->update();
}

void ChartControl::setMarkerSize(double size) {
  if (size == markerSize_ && !marker_.isNull()) return;
  markerSize_ = size;
  const qreal ratio = devicePixelRatioF();
  const int pixels = static_cast<int>(std::ceil(size * ratio));
  QImage dot(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  dot.fill(Qt::transparent);
  QPainter painter(&dot);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(lineColor());
  painter.drawEllipse(QRectF(0, 0, pixels, pixels));
  painter.end();
  marker_ = dot;
  for (QLineSeries* line : lines_) {
    line->setLightMarker(marker_);
    line->setMarkerSize(markerSize_);
  }
}

// The vertical axis fits the values with a little room above and below,
// and begins and ends on a tick.
void ChartControl::fitValueAxis(double lo, double hi) {
  if (lo == hi) {
    const double pad = lo == 0 ? 1.0 : std::abs(lo) * 0.1;
    lo -= pad;
    hi += pad;
  } else {
    const double pad = (hi / 2 - lo / 2) * 0.16;
    lo -= pad;
    hi += pad;
  }
  setValueRange(lo, hi, true);
}

ValueScale ChartControl::setValueRange(double lo, double hi, bool roundOutward) {
  const ValueScale scale = ValueScale::fit(lo, hi, roundOutward);
  SetScale(yAxis_, scale.lo, scale.hi, scale.interval);
  return scale;
}

void ChartControl::setEmptyText(const QString& text) {
  if (text == emptyText_) return;
  emptyText_ = text;
  if (rows_.empty()) viewport()->update();
}

QString ChartControl::emptyText() const {
  return emptyText_.isEmpty() ? tr("No frames yet: paste beacon lines into the box above") : emptyText_;
}

void ChartControl::resetZoom() {
  if (!zoom_) return;
  zoom_.reset();
  markDirty();
}

void ChartControl::setZoom(double lo, double hi) {
  if (!(hi > lo)) return;
  // Zooming stops at the narrowest and widest range an axis can show.
  const ValueScale scale = setValueRange(lo, hi, false);
  zoom_ = qMakePair(scale.lo, scale.hi);
}

double ChartControl::valueAt(const QPointF& viewportPos) const {
  const QRectF plot = chart()->plotArea();
  const QPointF scenePos = mapToScene(viewportPos.toPoint());
  const double fraction = plot.height() > 0 ? (plot.bottom() - scenePos.y()) / plot.height() : 0.5;
  return yAxis_->min() + fraction * (yAxis_->max() - yAxis_->min());
}

QImage ChartControl::image() {
  rebuildIfDirty();
  return grab().toImage();
}

void ChartControl::wheelEvent(QWheelEvent* event) {
  rebuildIfDirty();  // zoom from the range drawn for the newest data
  const double steps = event->angleDelta().y() / 120.0;
  if (steps == 0) return QChartView::wheelEvent(event);
  // The value under the pointer stays where it is.
  const double at = valueAt(event->position());
  const double factor = std::pow(kZoomPerWheelStep, steps);
  setZoom(at - (at - yAxis_->min()) * factor, at + (yAxis_->max() - at) * factor);
  event->accept();
}

void ChartControl::mousePressEvent(QMouseEvent* event) {
  rebuildIfDirty();
  if (event->button() == Qt::LeftButton && chart()->plotArea().contains(mapToScene(event->position().toPoint()))) {
    drag_ = Drag{event->position().y(), yAxis_->min(), yAxis_->max()};
    viewport()->setCursor(Qt::ClosedHandCursor);
  }
  QChartView::mousePressEvent(event);
}

void ChartControl::mouseMoveEvent(QMouseEvent* event) {
  if (drag_) {
    const double height = chart()->plotArea().height();
    const double shift = height > 0 ? (event->position().y() - drag_->startY) / height * (drag_->hi - drag_->lo) : 0;
    if (shift != 0) setZoom(drag_->lo + shift, drag_->hi + shift);
  }
  QChartView::mouseMoveEvent(event);
}

void ChartControl::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && drag_) {
    drag_.reset();
    viewport()->unsetCursor();
  }
  QChartView::mouseReleaseEvent(event);
}

void ChartControl::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) resetZoom();
  QChartView::mouseDoubleClickEvent(event);
}

void ChartControl::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.addAction(copyChartAction_);
  menu.addAction(saveChartAction_);
  menu.exec(event->globalPos());
}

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
