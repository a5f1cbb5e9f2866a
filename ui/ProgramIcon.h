#pragma once

#include <QIcon>

namespace ui {

// The program's icon, a cube satellite sending its beacon, in the sizes
// 16 to 256 pixels rendered from ui/resources/kvlorb4-cw.svg.
QIcon programIcon();

}  // namespace ui
