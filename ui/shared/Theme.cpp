/*
 * Colour arithmetic on relative luminance: Linear and Luminance give the luminance of an sRGB
 * colour, IsDark and Contrast compare two of them, and TextOn and SetBackground pick black or
 * white text by the contrast ratio.
 */
#include "ui/shared/Theme.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace ui::theme {
namespace {

double Linear(double channel) {
  return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& c) {
  return 0.2126 * Linear(c.redF()) + 0.7152 * Linear(c.greenF()) + 0.0722 * Linear(c.blueF());
}

}  // namespace

bool IsDark(const QPalette& palette) {
  // A palette counts as dark when its window is dimmer than its text, whatever the absolute
  // levels.
  return Luminance(palette.color(QPalette::Window)) < Luminance(palette.color(QPalette::WindowText));
}

QColor Mix(const QColor& from, const QColor& to, double share) {
  const auto channel = [share](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * share)); };
  return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  // The 0.05 keeps black from dividing by zero: black on white gives 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor TextOn(const QColor& background) {
  const QColor black(0, 0, 0);
  const QColor white(255, 255, 255);
  return Contrast(background, black) >= Contrast(background, white) ? black : white;
}

void SetBackground(QWidget* widget, const QColor& color) {
  QPalette p = widget->palette();
  p.setColor(QPalette::Base, color);
  p.setColor(QPalette::Text, TextOn(color));
  widget->setPalette(p);
}

}  // namespace ui::theme
