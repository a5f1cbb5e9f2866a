#pragma once

#include <QRect>

// The window layout is written in twips, as it was drawn: 15 twips make one
// device-independent pixel (1/96 inch).
namespace ui::twips {

inline constexpr int kPerPixel = 15;

constexpr int px(int twips) { return (twips + kPerPixel / 2) / kPerPixel; }

// Left, top, width and height in twips, relative to the parent's client area.
inline QRect rect(int left, int top, int width, int height) { return {px(left), px(top), px(width), px(height)}; }

}  // namespace ui::twips
