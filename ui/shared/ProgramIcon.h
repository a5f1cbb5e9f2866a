#pragma once

#include <QIcon>

namespace ui {

// The program's icon, a cube satellite sending its beacon, in the sizes
// 16 to 128 pixels rendered from ui/resources/kvlorb4-cw.svg. The program
// sets it once for all its windows.
QIcon programIcon();

}  // namespace ui
