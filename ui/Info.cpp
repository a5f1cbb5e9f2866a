/*
 * Makes the about window a top-level window titled Info.
 */
#include "ui/Info.h"

namespace ui {

Info::Info(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("Info");
  setWindowTitle("Info");
}

}  // namespace ui
