#pragma once

#include <QFont>

// The window's fonts by the families they were designed with, falling back to
// metric-compatible or look-alike families on Linux. Sizes are in points at
// 96 dots per inch, set as pixels so text keeps fitting the pixel layout
// whatever DPI the display reports.
namespace ui::fonts {

QFont sansSerif(double points, bool bold = false);  // "MS Sans Serif"
QFont arial(double points);
QFont consolas(double points);

}  // namespace ui::fonts
