#include "ui/shared/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace ui {

QSize FitSize(const QSize& wanted, const QRect& available) {
  return {std::min(wanted.width(), available.width()), std::min(wanted.height(), available.height())};
}

void FitToScreen(QWidget* window) {
  const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect available = screen->availableGeometry();
  // The frame (title bar, borders) needs room too; before the window is
  // first shown its size is not known yet, so room for a usual one is kept.
  const QSize frame =
      window->isVisible() ? window->frameGeometry().size() - window->geometry().size() : QSize(16, 40);
  const QSize size = FitSize(window->size(), available.adjusted(0, 0, -frame.width(), -frame.height()));
  window->resize(size);
  window->move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, available).topLeft());
}

void PlaceOnScreen(QWidget* window, const QScreen* screen, const QRect& beside) {
  if (!screen) return;
  const QRect available = screen->availableGeometry();
  const QSize size = FitSize(window->sizeHint().expandedTo(window->minimumSizeHint()), available);
  window->resize(size);
  int top = beside.bottom() + 1;
  if (top + size.height() > available.bottom()) top = available.bottom() - size.height() + 1;
  int left = std::clamp(beside.left(), available.left(), std::max(available.left(), available.right() - size.width() + 1));
  window->move(left, std::max(available.top(), top));
}

}  // namespace ui
