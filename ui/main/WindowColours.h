#pragma once

#include <QColor>
#include <QPalette>

#include "ui/shared/Theme.h"

namespace ui {

// The main window's own colours. Under a dark palette they come from the
// palette instead, so no text ends up light on white.
struct WindowColours {
  QColor input;
  QColor status;  // the status line's text
  QColor value;
  QColor chartedValue;

  static WindowColours For(const QPalette& palette) {
    if (!theme::IsDark(palette)) return {QColor(240, 240, 240), QColor(128, 128, 128), Qt::white, QColor(255, 255, 192)};
    const QColor base = palette.color(QPalette::Base);
    return {base, theme::Mix(palette.color(QPalette::Button), palette.color(QPalette::ButtonText), 0.65), base,
            theme::Mix(base, QColor(255, 214, 0), 0.3)};
  }
};

}  // namespace ui
