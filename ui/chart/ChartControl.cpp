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

#include "ui/chart/ChartColours.h"
#include "ui/shared/Fonts.h"
#include "ui/shared/Theme.h"

namespace ui {

using chart::kGridColor;
using chart::kLabelColor;
using chart::kLineColor;
namespace {

constexpr double kMarkerSize = 7.0;
constexpr double kMinMarkerSize = 4.0;
constexpr double kZoomPerWheelStep = 0.8;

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

}  // namespace ui
