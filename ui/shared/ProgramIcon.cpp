#include "ui/shared/ProgramIcon.h"

namespace ui {

QIcon programIcon() {
  // Rendered sizes rather than the SVG: Qt draws SVG icons only with its
  // optional svg module. Window decorations and switchers need no more than
  // 128 pixels, and every size is decoded at start; the 256-pixel one is for
  // the icon theme only.
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128})
    icon.addFile(QString(":/icons/kvlorb4-cw-%1.png").arg(size), QSize(size, size));
  return icon;
}

}  // namespace ui
