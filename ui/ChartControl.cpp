/*
 * Plots one optional number per row as a line with round markers, with rows that have no value
 * splitting the line into separate segments, and paints the row labels by hand under the plot.
 * Writes to the rows (setRowCount, setData, setRowLabel, a palette change) only mark the chart
 * dirty and queue a single rebuild, so a burst of writes costs one rebuild. Getters that report on
 * the series or axes rebuild first. The vertical axis fits the values unless the user has zoomed
 * with the wheel or panned by dragging. A double click returns to the fitted range.
 */
#include "ui/ChartControl.h"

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
#include <QScatterSeries>
#include <QToolTip>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/Fonts.h"
#include "ui/Theme.h"

namespace ui {
namespace {

const QColor kLineColor(31, 90, 168);
const QColor kGridColor(225, 225, 225);
const QColor kLabelColor(70, 70, 70);
constexpr double kMarkerSize = 7.0;
constexpr double kMinMarkerSize = 4.0;
constexpr int kLabelGap = 12;  // pixels between neighbouring row labels
constexpr double kZoomPerWheelStep = 0.8;

// A tick interval of 1, 2 or 5 times a power of ten, giving about five ticks.
double RoundTickInterval(double span) {
  const double raw = span / 5;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double f = raw / magnitude;
  return (f < 1.5 ? 1 : f < 3.5 ? 2 : f < 7.5 ? 5 : 10) * magnitude;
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
  // The image is grabbed after any pending rebuild, so the copy shows the latest rows.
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
  xAxis_->setTickType(QValueAxis::TicksDynamic);
  // Row r sits at x = r, so anchoring ticks at 1 puts grid lines on row numbers; updateLabelStep
  // later widens the interval to match the label step.
  xAxis_->setTickAnchor(1);
  xAxis_->setTickInterval(1);
  xAxis_->setGridLineColor(kGridColor);
  xAxis_->setMinorGridLineVisible(false);
  yAxis_->setLabelsFont(labelFont_);
  yAxis_->setLabelsColor(kLabelColor);
  yAxis_->setLabelFormat("%g");
  yAxis_->setTickType(QValueAxis::TicksDynamic);
  yAxis_->setTickAnchor(0);
  yAxis_->setGridLineColor(kGridColor);
  chart->addAxis(xAxis_, Qt::AlignBottom);
  chart->addAxis(yAxis_, Qt::AlignLeft);
  setChart(chart);
  // The first rebuild sets the empty chart's axes to 0 to 1 and works out the label step.
  rebuild();
}

void ChartControl::setRowCount(int count) {
  // A negative count gives no rows. Rows that already exist keep their values and labels; rows
  // without a label get their 1-based number.
  rows_.resize(static_cast<std::size_t>(std::max(count, 0)));
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].label.isEmpty()) rows_[i].label = QString::number(i + 1);
  markDirty();
}

// Writes go to the current cell (row_, column_), which is set elsewhere; only column 1 and a row
// in range accept them.
bool ChartControl::hasCell() const { return column_ == 1 && row_ >= 1 && row_ <= rowCount(); }

void ChartControl::setData(const QString& numberText) {
  if (!hasCell()) return;
  Row& row = rows_[static_cast<std::size_t>(row_ - 1)];
  bool ok = false;
  // Parsed with the C locale, so the decimal separator is always a dot. Text that is not a number,
  // or is infinite or NaN, clears the row's value, which makes a gap in the line.
  const double v = QLocale::c().toDouble(numberText.trimmed(), &ok);
  row.value = ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
  // The trimmed text is kept as typed for the hover tip, and is kept only while it parses.
  row.text = row.value ? numberText.trimmed() : QString();
  markDirty();
}

void ChartControl::setRowLabel(const QString& label) {
  if (!hasCell()) return;
  rows_[static_cast<std::size_t>(row_ - 1)].label = label;
  markDirty();
}

std::optional<double> ChartControl::value(int row) const {
  if (row < 1 || row > rowCount()) return std::nullopt;
  return rows_[static_cast<std::size_t>(row - 1)].value;
}

QString ChartControl::rowLabel(int row) const {
  if (row < 1 || row > rowCount()) return {};
  return rows_[static_cast<std::size_t>(row - 1)].label;
}

// Each run of consecutive rows with values becomes one line series, so this counts the line's
// segments.
int ChartControl::segmentCount() {
  rebuildIfDirty();
  int lines = 0;
  for (QAbstractSeries* s : chart()->series())
    if (s->type() == QAbstractSeries::SeriesTypeLine) ++lines;
  return lines;
}

QPair<double, double> ChartControl::valueRange() {
  rebuildIfDirty();
  return {yAxis_->min(), yAxis_->max()};
}

int ChartControl::labelStep() {
  rebuildIfDirty();
  // Recomputed here instead of waiting for the queued call that a resize posts.
  updateLabelStep();
  return labelStep_;
}

// Filling the chart is a burst of small writes; draw once after the burst.
void ChartControl::markDirty() {
  if (dirty_) return;
  dirty_ = true;
  // Queued, so the rebuild runs when control returns to the event loop; dirty_ stays set until
  // then, so later writes post nothing more.
  QMetaObject::invokeMethod(this, &ChartControl::rebuildIfDirty, Qt::QueuedConnection);
}

void ChartControl::rebuildIfDirty() {
  if (dirty_) rebuild();
}

void ChartControl::rebuild() {
  dirty_ = false;
  QChart* c = chart();
  // Every series is made again from rows_, so there is no step-by-step update to keep in sync.
  c->removeAllSeries();

  QPen linePen(lineColor(), 1.6);
  QList<QPointF> markerPoints;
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
    // A row without a value ended the last run, so this value starts a new segment.
    if (!inRun) runs.append(QList<QPointF>());
    runs.last().append(p);
    inRun = true;
    markerPoints.append(p);
    lo = std::min(lo, *v);
    hi = std::max(hi, *v);
  }
  for (const auto& run : runs) {
    auto* line = new QLineSeries;
    line->setPen(linePen);
    line->replace(run);
    c->addSeries(line);
    line->attachAxis(xAxis_);
    line->attachAxis(yAxis_);
  }
  // A series costs time to set up; an empty chart (as at start) has none.
  if (!markerPoints.isEmpty()) {
    auto* markers = new QScatterSeries;
    // Dense series get smaller markers so the line between them stays visible.
    const double spacing = std::max(width() - 60, 1) / std::max(1.0, static_cast<double>(rows_.size()));
    markers->setMarkerSize(std::clamp(spacing * 0.6, kMinMarkerSize, kMarkerSize));
    markers->setColor(lineColor());
    markers->setBorderColor(lineColor());
    markers->replace(markerPoints);
    c->addSeries(markers);
    markers->attachAxis(xAxis_);
    markers->attachAxis(yAxis_);
    // Hovering a marker shows its row's label and text as a tip.
    connect(markers, &QScatterSeries::hovered, this, &ChartControl::showPointTip);
  }

  const int n = rowCount();
  // Half a slot on each side keeps the first and last rows clear of the plot's edges.
  xAxis_->setRange(0.5, std::max(n, 1) + 0.5);

  // A user zoom outlasts rebuilds; only without one does the axis follow the data.
  if (zoom_)
    setValueRange(zoom_->first, zoom_->second, false);
  else if (markerPoints.isEmpty())
    setValueRange(0, 1, false);
  else
    fitValueAxis(lo, hi);
  updateLabelStep();
  viewport()->update();
}

// The vertical axis fits the values with a little room above and below,
// and begins and ends on a tick.
void ChartControl::fitValueAxis(double lo, double hi) {
  // A single value, or only equal values, gets 10% of its size on each side, or 1 when it is zero.
  // Example: 50 becomes 45 to 55, which rounds to 44 to 56 with ticks of 2.
  if (lo == hi) {
    const double pad = lo == 0 ? 1.0 : std::abs(lo) * 0.1;
    lo -= pad;
    hi += pad;
  } else if (std::isfinite(hi - lo)) {
    // Example: values from 10 to 30 are padded by 1.6 to 8.4 and 31.6; the tick interval is 5, so
    // the axis runs from 5 to 35.
    const double pad = (hi - lo) * 0.08;
    lo -= pad;
    hi += pad;
  }
  setValueRange(lo, hi, true);
}

void ChartControl::setValueRange(double lo, double hi, bool roundOutward) {
  // An empty, inverted or overflowing span is set as it stands, with no tick interval worked out
  // for it.
  if (!std::isfinite(hi - lo) || !(hi > lo)) {
    yAxis_->setRange(lo, hi);
    return;
  }
  const double interval = RoundTickInterval(hi - lo);
  if (roundOutward) {
    const double roundLo = std::floor(lo / interval) * interval;
    const double roundHi = std::ceil(hi / interval) * interval;
    // Rounding out very large bounds could overflow; if it does, the unrounded bounds are kept.
    if (std::isfinite(roundLo) && std::isfinite(roundHi)) {
      lo = roundLo;
      hi = roundHi;
    }
  }
  yAxis_->setRange(lo, hi);
  yAxis_->setTickInterval(interval);
}

void ChartControl::resetZoom() {
  if (!zoom_) return;
  zoom_.reset();
  markDirty();
}

void ChartControl::setZoom(double lo, double hi) {
  // Ranges that are empty, inverted or overflowing are ignored, so the current zoom stays.
  if (!(hi > lo) || !std::isfinite(hi - lo)) return;
  zoom_ = qMakePair(lo, hi);
  setValueRange(lo, hi, false);
}

double ChartControl::valueAt(const QPointF& viewportPos) const {
  const QRectF plot = chart()->plotArea();
  const QPointF scenePos = mapToScene(viewportPos.toPoint());
  // The fraction is measured up from the plot's bottom edge: 0 at the bottom, 1 at the top. With
  // no plot height yet, the middle is used.
  const double fraction = plot.height() > 0 ? (plot.bottom() - scenePos.y()) / plot.height() : 0.5;
  return yAxis_->min() + fraction * (yAxis_->max() - yAxis_->min());
}

QImage ChartControl::image() {
  rebuildIfDirty();
  return grab().toImage();
}

void ChartControl::wheelEvent(QWheelEvent* event) {
  // One wheel notch is 120 units; horizontal-only scrolling gives 0 and goes to the base class.
  const double steps = event->angleDelta().y() / 120.0;
  if (steps == 0) return QChartView::wheelEvent(event);
  // The value under the pointer stays where it is.
  const double at = valueAt(event->position());
  // Example: one notch forward gives a factor of 0.8, so the range 0 to 100 with the pointer at 50
  // becomes 10 to 90; one notch back gives 1.25.
  const double factor = std::pow(kZoomPerWheelStep, steps);
  setZoom(at - (at - yAxis_->min()) * factor, at + (yAxis_->max() - at) * factor);
  event->accept();
}

void ChartControl::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && chart()->plotArea().contains(mapToScene(event->position().toPoint()))) {
    // The starting range is stored so that each move shifts from it, not from the previous move,
    // and errors do not add up.
    drag_ = Drag{event->position().y(), yAxis_->min(), yAxis_->max()};
    viewport()->setCursor(Qt::ClosedHandCursor);
  }
  QChartView::mousePressEvent(event);
}

void ChartControl::mouseMoveEvent(QMouseEvent* event) {
  if (drag_) {
    const double height = chart()->plotArea().height();
    // The pixel distance becomes a value distance at the starting scale. Dragging down by half the
    // plot height raises both bounds by half the span, so the line follows the pointer.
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
  // Example: 100 rows over 500 pixels are 5 pixels apart; a widest label of 20 pixels plus the
  // 12-pixel gap needs 32, so steps 1, 2 and 5 are too small and 10 is chosen.
  if (n <= 1 || plotWidth <= 0) return 1;
  const QFontMetrics metrics(labelFont_);
  int widest = 0;
  for (const Row& row : rows_) widest = std::max(widest, metrics.horizontalAdvance(row.label));
  const double spacing = plotWidth / n;
  // Steps of 1, 2, 5, 10, 20, 50... so labels fall on round frame numbers.
  for (int scale = 1;; scale *= 10)
    for (int m : {1, 2, 5}) {
      const int step = m * scale;
      // The step never passes the row count, so the loop always ends.
      if (step * spacing >= widest + kLabelGap || step >= n) return step;
    }
}

void ChartControl::updateLabelStep() {
  const int step = labelStepFor(chart()->plotArea().width());
  if (step == labelStep_) return;
  labelStep_ = step;
  // The x axis grid lines follow the labelled rows.
  xAxis_->setTickInterval(step);
}

void ChartControl::resizeEvent(QResizeEvent* event) {
  QChartView::resizeEvent(event);
  // The plot area follows the new size only once the chart has laid out.
  QMetaObject::invokeMethod(this, &ChartControl::updateLabelStep, Qt::QueuedConnection);
}

void ChartControl::drawForeground(QPainter* painter, const QRectF& rect) {
  QChartView::drawForeground(painter, rect);
  const QRectF plot = chart()->plotArea();
  painter->save();
  painter->setFont(labelFont_);
  painter->setPen(yAxis_->labelsColor());
  const QFontMetrics metrics(labelFont_);
  // With no rows, a hint is centred in the plot instead of labels.
  if (rows_.empty()) {
    painter->setPen(QColor(150, 150, 150));
    painter->drawText(plot, Qt::AlignCenter, tr("No frames yet: paste beacon lines into the box above"));
    painter->restore();
    return;
  }
  const double xMin = xAxis_->min();
  const double xSpan = xAxis_->max() - xMin;
  const double viewWidth = viewport()->width();
  // Only every labelStep_-th row gets a label, starting with row 1.
  for (int r = 1; r <= rowCount(); r += labelStep_) {
    const QString& label = rows_[static_cast<std::size_t>(r - 1)].label;
    const double width = metrics.horizontalAdvance(label);
    const double x = plot.left() + (r - xMin) / xSpan * plot.width();
    // Labels near an edge are shifted inward so they stay whole inside the viewport.
    const double left = std::clamp(x - width / 2, 0.0, std::max(0.0, viewWidth - width));
    painter->drawText(QPointF(left, plot.bottom() + 4 + metrics.ascent()), label);
  }
  painter->restore();
}

void ChartControl::showPointTip(const QPointF& point, bool entered) {
  // Marker x values are whole row numbers, so rounding finds the row; leaving a marker hides the
  // tip.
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
  // The first call saves the chart's own light-look brush and axis pens, so switching back from
  // dark restores them.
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
  const std::pair<QValueAxis*, QPen> axes[] = {{xAxis_, lightAxisLines_->first}, {yAxis_, lightAxisLines_->second}};
  for (auto [axis, line] : axes) {
    // Dark-look colours are blends of the palette's base and text colours; the light look keeps
    // the saved pens and fixed colours.
    if (dark) line.setColor(theme::Mix(base, text, 0.45));
    axis->setLinePen(line);
    axis->setGridLineColor(dark ? theme::Mix(base, text, 0.18) : kGridColor);
  }
  yAxis_->setLabelsColor(dark ? theme::Mix(base, text, 0.8) : kLabelColor);
  // The series are made again in the colours of the new look.
  markDirty();
}

// On a dark background the line is lightened toward white so it stays visible.
QColor ChartControl::lineColor() const { return dark_ ? theme::Mix(kLineColor, Qt::white, 0.45) : kLineColor; }

}  // namespace ui
