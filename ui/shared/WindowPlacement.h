#pragma once

#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

namespace ui {

// `wanted` shrunk, where needed, to what the screen's free area holds.
QSize FitSize(const QSize& wanted, const QRect& available);

// Gives `window` a size that fits the screen it opens on and centres it
// there.
void FitToScreen(QWidget* window);

// Puts `window` on `screen` below `beside` where there is room, else at the
// bottom of the screen, always inside its free area.
void PlaceOnScreen(QWidget* window, const QScreen* screen, const QRect& beside);

}  // namespace ui
