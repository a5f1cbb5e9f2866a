#include "ui/chart/ValueScale.h"

#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>

namespace ui {
namespace {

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

}  // namespace ui
