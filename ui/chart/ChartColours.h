#pragma once

#include <QColor>

namespace ui::chart {

// The chart's own colours under a light palette.
inline const QColor kLineColor(31, 90, 168);
inline const QColor kGridColor(225, 225, 225);
inline const QColor kLabelColor(70, 70, 70);

}  // namespace ui::chart
