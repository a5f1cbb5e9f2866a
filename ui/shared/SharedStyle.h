#pragma once

#include <QApplication>
#include <QPointer>
#include <QStyle>

namespace ui {

// One instance of `Style` for all widgets that use it. Widgets do not own
// the styles set on them, so it lives as long as the application, which
// outlives every window.
template <typename Style>
QStyle* sharedStyle() {
  static QPointer<Style> style;
  if (!style) {
    style = new Style;
    style->setParent(qApp);
  }
  return style;
}

}  // namespace ui
