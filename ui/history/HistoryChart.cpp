/*
 * Draws the charted parameters' samples over a time span, and turns wheel, drag and double-click
 * input into new spans. setData sets the data's range and shows all of it. setView clamps a
 * requested span into that range. Both end in redraw, which discards every series and axis and
 * rebuilds them from view_ and the plot's width, so any change of view, size or palette costs a
 * full rebuild. timeAt maps a viewport x to a time through the time axis, and both the wheel zoom
 * and the hover tip rely on it; runs_ and points_ record what the last redraw drew.
 */
#include "ui/history/HistoryChart.h"

#include <QCategoryAxis>
#include <QChart>
#include <QDateTime>
#include <QGraphicsLayout>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QToolTip>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cmath>

#include "telemetry/Catalogue.h"
#include "telemetry/Presentation.h"
#include "ui/shared/Fonts.h"
#include "ui/shared/Theme.h"

namespace ui {
namespace {

using history::Millis;

// One colour per drawn parameter: the array's size caps how many parameters redraw charts, and
// seriesColor's index must stay below it.
const std::array<QColor, 4> kColors{QColor(31, 90, 168), QColor(200, 55, 45), QColor(40, 140, 60),
                                    QColor(220, 130, 20)};
const QColor kGridColor(225, 225, 225);
constexpr double kZoomPerWheelStep = 0.8;
constexpr int kTickSpacing = 120;  // pixels at least between time labels
constexpr Millis kShortestView = 10 * 1000;
constexpr int kTipDistance = 12;  // pixels from the pointer to a frame it names

// Anything the catalogue does not mark as a number is drawn as steps, and its value axis always
// spans at least 0 to 1.
bool IsStep(int index) { return telemetry::CatalogueEntry(index).kind != telemetry::ParameterKind::Number; }

QString Caption(int index) {
  const telemetry::Parameter& p = telemetry::CatalogueEntry(index);
  return QString::fromStdString(telemetry::ChartCaption(p.caption, p.unit));
}

QDateTime Utc(Millis t) { return QDateTime::fromMSecsSinceEpoch(t, Qt::UTC); }

}  // namespace

HistoryChart::HistoryChart(QWidget* parent) : QChartView(parent), timeAxis_(nullptr) {
  setRenderHint(QPainter::Antialiasing);
  // Hover tips from the first move, also before a click and while another
  // window is active: the view's viewport is what gets the moves.
  setMouseTracking(true);
  viewport()->setMouseTracking(true);
  setAttribute(Qt::WA_AlwaysShowToolTips);
  auto* chart = new QChart;
  chart->setBackgroundRoundness(0);
  chart->layout()->setContentsMargins(0, 0, 0, 0);
  chart->legend()->setAlignment(Qt::AlignTop);
  chart->legend()->setFont(fonts::sansSerif(8.25));
  setChart(chart);
  applyPalette();
}

bool HistoryChart::event(QEvent* event) {
  const bool handled = QChartView::event(event);
  // A palette switch changes colours that redraw bakes into its axes, so the axes are rebuilt
  // after the chart's own colours change.
  if (event->type() == QEvent::PaletteChange) {
    applyPalette();
    redraw();
  }
  return handled;
}

void HistoryChart::applyPalette() {
  const QPalette p = palette();
  chart()->setBackgroundBrush(theme::IsDark(p) ? p.color(QPalette::Base) : QColor(Qt::white));
  chart()->setBackgroundPen(Qt::NoPen);
  if (theme::IsDark(p)) chart()->legend()->setLabelColor(p.color(QPalette::Text));
  setBackgroundBrush(p.color(QPalette::Window));
}

QColor HistoryChart::seriesColor(std::size_t k) const {
  // Lighter lines on a dark background, so each still reads.
  return theme::IsDark(palette()) ? theme::Mix(kColors[k], Qt::white, 0.35) : kColors[k];
}

void HistoryChart::setData(std::vector<Parameter> parameters, history::TimeRange range) {
  parameters_ = std::move(parameters);
  // A single frame still gets a span to be drawn in.
  if (range.to - range.from < history::kMinute) {
    // A single frame at t thus gets a range from half a minute before t to half a minute after.
    const Millis middle = range.from + (range.to - range.from) / 2;
    range = {middle - history::kMinute / 2, middle + history::kMinute / 2};
  }
  range_ = range;
  // The view resets to the whole range without emitting viewChanged; only setView emits it.
  view_ = range;
  redraw();
}

void HistoryChart::setView(history::TimeRange view) {
  // Never wider than the data's range, never narrower than a few seconds.
  const Millis full = range_.to - range_.from;
  // std::clamp needs its low bound not above its high one, hence the min with full. Example: range
  // 0..60000 and request 50000..55000 give span clamp(5000, 10000, 60000) = 10000 and from
  // clamp(50000, 0, 50000) = 50000, so the view becomes 50000..60000.
  Millis span = std::clamp<Millis>(view.to - view.from, std::min(kShortestView, full), full);
  Millis from = std::clamp<Millis>(view.from, range_.from, range_.to - span);
  view_ = {from, from + span};
  redraw();
  // Emitted on every call, even when clamping leaves the view unchanged, as when panning a view
  // already at the range's end.
  emit viewChanged(view_);
}

int HistoryChart::runCount(int parameterIndex) const {
  // Only the first entry with that catalogue index counts; the result is 0 for an index not
  // charted, or for a parameter past those redraw draws.
  for (std::size_t k = 0; k < parameters_.size(); ++k)
    if (parameters_[k].index == parameterIndex) return runs_[k];
  return 0;
}

int HistoryChart::pointCount() const { return points_; }

void HistoryChart::redraw() {
  QChart* c = chart();
  // Each redraw replaces timeAxis_ and every value axis, so no pointer to an older axis may be
  // kept.
  c->removeAllSeries();
  for (QAbstractAxis* axis : c->axes()) {
    c->removeAxis(axis);
    delete axis;
  }
  timeAxis_ = new QCategoryAxis;
  timeAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  timeAxis_->setLabelsFont(fonts::sansSerif(8.25));
  const bool dark = theme::IsDark(palette());
  const QColor text = palette().color(QPalette::Text);
  const QColor grid = dark ? theme::Mix(palette().color(QPalette::Base), text, 0.2) : kGridColor;
  timeAxis_->setGridLineColor(grid);
  if (dark) {
    timeAxis_->setLabelsColor(text);
    timeAxis_->setTitleBrush(text);
    timeAxis_->setLinePenColor(grid);
  }
  c->addAxis(timeAxis_, Qt::AlignBottom);
  runs_.assign(parameters_.size(), 0);
  points_ = 0;

  // The plot area can be empty before the first layout, so the widget's width is used instead; the
  // floor of 50 keeps the reduction supplied with columns.
  const int plotWidth = std::max(50, static_cast<int>(c->plotArea().width() > 0 ? c->plotArea().width() : width()));
  const Millis span = std::max<Millis>(view_.to - view_.from, 1);
  // A little room on both sides so the first and last points are not cut.
  timeAxis_->setRange(static_cast<double>(view_.from - span / 100), static_cast<double>(view_.to + span / 100));
  // Must follow setRange, because it starts the first category at the axis minimum.
  updateTimeAxis(plotWidth);

  for (std::size_t k = 0; k < parameters_.size() && k < kColors.size(); ++k) {
    const Parameter& p = parameters_[k];
    const QColor colour = seriesColor(k);
    // Each run becomes its own series below, which is what leaves a gap between runs.
    const auto runs = history::ReduceToColumns(p.samples, view_, plotWidth);
    auto* axis = new QValueAxis;
    axis->setTitleText(Caption(p.index));
    axis->setLabelFormat("%g");
    axis->setTitleBrush(colour);
    axis->setLabelsColor(colour);
    axis->setLabelsFont(fonts::sansSerif(8.25));
    axis->setTitleFont(fonts::sansSerif(8.25));
    axis->setLinePenColor(colour);
    // Only the first parameter's axis draws grid lines, so up to four grids do not overlay each
    // other.
    axis->setGridLineVisible(k == 0);
    axis->setGridLineColor(grid);
    c->addAxis(axis, k % 2 == 0 ? Qt::AlignLeft : Qt::AlignRight);

    double lo = INFINITY, hi = -INFINITY;
    bool first = true;
    for (const auto& run : runs) {
      auto* series = new QLineSeries;
      series->setName(Caption(p.index));
      series->setPen(QPen(colour, 1.5));
      QList<QPointF> points;
      points.reserve(static_cast<qsizetype>(run.size() * (IsStep(p.index) ? 2 : 1)));
      for (std::size_t i = 0; i < run.size(); ++i) {
        const double x = static_cast<double>(run[i].t);
        // A flag or mode holds its value until the next frame.
        if (IsStep(p.index) && i > 0) points.append({x, run[i - 1].value});
        points.append({x, run[i].value});
        lo = std::min(lo, run[i].value);
        hi = std::max(hi, run[i].value);
      }
      // Includes the extra step points, so pointCount reports what the series hold, not the number
      // of samples.
      points_ += static_cast<int>(points.size());
      series->replace(points);
      c->addSeries(series);
      series->attachAxis(timeAxis_);
      series->attachAxis(axis);
      // One legend entry per parameter.
      if (!first)
        for (QLegendMarker* marker : c->legend()->markers(series)) marker->setVisible(false);
      first = false;
      ++runs_[k];
    }
    if (first) {
      // Nothing in view: an entry in the legend all the same.
      auto* series = new QLineSeries;
      series->setName(Caption(p.index));
      series->setPen(QPen(colour, 1.5));
      c->addSeries(series);
      series->attachAxis(timeAxis_);
      series->attachAxis(axis);
      lo = 0;
      hi = 1;
    }
    // A flag that never changes in view still sits at a readable level between 0 and 1.
    if (IsStep(p.index)) {
      lo = std::min(lo, 0.0);
      hi = std::max(hi, 1.0);
    }
    // Example: values 10..30 give a margin of 1 and a range of 9..31; a constant 20 gives max(1,
    // 0.5) = 1 and 19..21; a constant 0 gives 0.5 and -0.5..0.5.
    const double margin = hi > lo ? (hi - lo) * 0.05 : std::max(std::abs(hi) * 0.05, 0.5);
    axis->setRange(lo - margin, hi + margin);
    axis->applyNiceNumbers();
  }
}

// Ticks at round UTC times: the shortest step that leaves room for labels.
void HistoryChart::updateTimeAxis(int plotWidth) {
  // Shortest step first: the first step that yields no more ticks than fit is taken, and the year
  // step is used when none does.
  static const std::array<Millis, 16> kSteps{10 * 1000,
                                             30 * 1000,
                                             history::kMinute,
                                             2 * history::kMinute,
                                             5 * history::kMinute,
                                             10 * history::kMinute,
                                             30 * history::kMinute,
                                             history::kHour,
                                             3 * history::kHour,
                                             6 * history::kHour,
                                             12 * history::kHour,
                                             history::kDay,
                                             2 * history::kDay,
                                             7 * history::kDay,
                                             30 * history::kDay,
                                             365 * history::kDay};
  const Millis span = std::max<Millis>(view_.to - view_.from, 1);
  // Example: a 600-pixel plot allows 5 labels. A one-hour view needs 6 ticks at ten minutes but 2
  // at thirty, so thirty minutes is chosen.
  const int maxTicks = std::max(1, plotWidth / kTickSpacing);
  Millis step = kSteps.back();
  for (Millis s : kSteps)
    if (span / s <= maxTicks) {
      step = s;
      break;
    }
  // Labels carry the date when ticks are a day or more apart or the view spans over a day, and
  // carry seconds only when the step is under a minute.
  const QString format = step >= history::kDay     ? "yyyy-MM-dd"
                         : span > history::kDay    ? "MM-dd HH:mm"
                         : step < history::kMinute ? "HH:mm:ss"
                                                   : "HH:mm";
  // The first category runs from the axis minimum to the first tick; each append ends a category
  // at its tick, where the labels are placed.
  timeAxis_->setStartValue(timeAxis_->min());
  // Ticks fall on multiples of step counted from the epoch, strictly after view_.from and before
  // view_.to.
  for (Millis t = (view_.from / step + 1) * step; t < view_.to; t += step)
    timeAxis_->append(Utc(t).toString(format), static_cast<double>(t));
  // The date goes in the title when the labels do not carry it.
  const QString first = Utc(view_.from).toString("yyyy-MM-dd");
  const QString last = Utc(view_.to).toString("yyyy-MM-dd");
  // A view over a day long gets only "UTC", since its labels carry dates; otherwise the title
  // names both ends' dates, or one date when they agree.
  timeAxis_->setTitleText(span > history::kDay ? tr("UTC")
                          : first == last      ? tr("UTC, %1").arg(first)
                                               : tr("UTC, %1 to %2").arg(first, last));
  timeAxis_->setTitleFont(fonts::sansSerif(8.25));
}

history::Millis HistoryChart::timeAt(double viewportX) const {
  const QRectF plot = chart()->plotArea();
  const double scenex = mapToScene(QPoint(static_cast<int>(viewportX), 0)).x();
  const double min = timeAxis_ ? timeAxis_->min() : 0;
  const double max = timeAxis_ ? timeAxis_->max() : 1;
  // Linear interpolation over the padded axis range across the plot area; the width floor of 1
  // avoids dividing by zero, and a point outside the plot maps beyond the axis.
  return static_cast<Millis>(min + (scenex - plot.left()) / std::max(plot.width(), 1.0) * (max - min));
}

QString HistoryChart::tipAt(const QPointF& pos) const {
  const QRectF plot = chart()->plotArea();
  if (!plot.contains(mapToScene(pos.toPoint())) || !timeAxis_) return {};
  const Millis t = timeAt(pos.x());
  const double msPerPixel = (timeAxis_->max() - timeAxis_->min()) / std::max(plot.width(), 1.0);
  // Example: a 600-pixel plot over a 600000 ms axis is 1000 ms per pixel, so a frame up to 12000
  // ms from the pointer can be named.
  const auto reach = static_cast<Millis>(msPerPixel * kTipDistance);
  // The frame nearest the pointer in time, among the charted parameters'.
  std::optional<Millis> nearest;
  for (const Parameter& p : parameters_) {
    // lower_bound needs samples sorted by time; the first sample at or after t and the one before
    // it are the only candidates.
    auto it = std::lower_bound(p.samples.begin(), p.samples.end(), t,
                               [](const history::Sample& s, Millis v) { return s.t < v; });
    for (auto c : {it, it == p.samples.begin() ? it : std::prev(it)})
      if (c != p.samples.end() && (!nearest || std::llabs(c->t - t) < std::llabs(*nearest - t))) nearest = c->t;
  }
  if (!nearest || std::llabs(*nearest - t) > reach) return {};
  QStringList lines{QString::fromStdString(history::IsoUtc(*nearest))};
  for (const Parameter& p : parameters_) {
    auto it = std::lower_bound(p.samples.begin(), p.samples.end(), *nearest,
                               [](const history::Sample& s, Millis v) { return s.t < v; });
    // Only parameters with a sample at exactly that time are listed, so a tip can name fewer
    // parameters than are charted.
    if (it == p.samples.end() || it->t != *nearest) continue;
    lines << Caption(p.index) + ": " + QString::fromStdString(telemetry::ValueText(p.index, it->value));
  }
  return lines.join('\n');
}

void HistoryChart::resizeEvent(QResizeEvent* event) {
  QChartView::resizeEvent(event);
  // The width sets both the reduction's columns and the time step.
  redraw();
}

void HistoryChart::wheelEvent(QWheelEvent* event) {
  const double steps = event->angleDelta().y() / 120.0;
  if (steps == 0) return;
  const double factor = std::pow(kZoomPerWheelStep, steps);
  const Millis at = std::clamp(timeAt(event->position().x()), view_.from, view_.to);
  // The time under the pointer keeps its place. Example: view 0..100000, pointer at 25000, one
  // notch forward, factor 0.8, giving 5000..85000. Backward notches give a factor above 1 and zoom
  // out.
  setView({at - static_cast<Millis>((at - view_.from) * factor), at + static_cast<Millis>((view_.to - at) * factor)});
  event->accept();
}

void HistoryChart::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // Each move shifts from the view at the press rather than from the last move, so rounding does
    // not accumulate.
    drag_ = Drag{event->position().x(), view_};
    event->accept();
    return;
  }
  QChartView::mousePressEvent(event);
}

void HistoryChart::mouseMoveEvent(QMouseEvent* event) {
  if (drag_) {
    const double msPerPixel =
        static_cast<double>(drag_->view.to - drag_->view.from) / std::max(chart()->plotArea().width(), 1.0);
    // Dragging right gives a positive shift and moves the view earlier, so the data follows the
    // pointer; setView stops it at the range's ends.
    const auto shift = static_cast<Millis>((event->position().x() - drag_->startX) * msPerPixel);
    setView({drag_->view.from - shift, drag_->view.to - shift});
    return;
  }
  const QString tip = tipAt(event->position());
  if (tip.isEmpty())
    QToolTip::hideText();
  else
    QToolTip::showText(event->globalPosition().toPoint(), tip, this);
  QChartView::mouseMoveEvent(event);
}

void HistoryChart::mouseReleaseEvent(QMouseEvent* event) {
  // A release of another button during a drag passes through and leaves the drag active.
  if (drag_ && event->button() == Qt::LeftButton) {
    drag_.reset();
    return;
  }
  QChartView::mouseReleaseEvent(event);
}

void HistoryChart::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    fit();
    return;
  }
  QChartView::mouseDoubleClickEvent(event);
}

}  // namespace ui
