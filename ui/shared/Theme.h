#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

// Colours that stay readable under light and dark desktop themes. The
// program keeps its own colours under a light palette and derives them from
// the palette under a dark one.
namespace ui::theme {

// Light text on a dark window.
bool IsDark(const QPalette& palette);

// `from` moved `share` (0 to 1) of the way to `to`.
QColor Mix(const QColor& from, const QColor& to, double share);

// How far apart two colours are for the eye: the contrast ratio of the Web
// Content Accessibility Guidelines, from 1 (the same) to 21 (black and white).
double Contrast(const QColor& a, const QColor& b);

// Black or white, whichever reads better on `background`.
QColor TextOn(const QColor& background);

// Gives `widget` a base colour, always with a text colour that reads on it.
void SetBackground(QWidget* widget, const QColor& color);

}  // namespace ui::theme
