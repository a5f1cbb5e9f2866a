#pragma once

class QValueAxis;

namespace ui {

// A value axis's range and the interval of its ticks.
struct ValueScale {
  double lo;
  double hi;
  double interval;

  // The range to show values from `lo` to `hi` (widened to whole ticks when
  // `roundOutward`): always finite and never empty, at most a dozen ticks,
  // and each tick a double of its own, whatever the size of the values.
  static ValueScale fit(double lo, double hi, bool roundOutward);
  // The ticks the axis draws in the range.
  int tickCount() const;
};

// Sets an axis's range and tick interval in the order that never makes it
// lay out more ticks than the new scale has.
void SetScale(QValueAxis* axis, double lo, double hi, double interval);

}  // namespace ui
