#pragma once

// Layouts are drawn at 96 dpi. Qt scales windows by whole device-pixel ratios only (Initialize
// asks for that): at a fractional ratio a one-pixel border falls between device pixels, where a
// neighbour paints over it or nobody paints it. What a whole ratio leaves of the screen's scale
// (the half of 1.5x) shows in the screen's logical dpi, and is applied here, to whole pixels.

#include <QRect>
#include <QScreen>
#include <QWidget>
#include <cmath>

#include "ui/Backend.h"

namespace ui::qt {

inline double LayoutScale(const QWidget& widget) {
  const QScreen* screen = widget.screen();
  return screen ? screen->logicalDotsPerInch() / 96.0 : 1.0;
}

inline int Scaled(int pixels, double scale) {
  return static_cast<int>(std::lround(pixels * scale));
}

// Edges are scaled, not sizes, so controls that meet at 96 dpi still meet.
inline QRect Scaled(const backend::Bounds& b, double scale) {
  const int left = Scaled(b.left, scale), top = Scaled(b.top, scale);
  return QRect(left, top, Scaled(b.left + b.width, scale) - left,
               Scaled(b.top + b.height, scale) - top);
}

}  // namespace ui::qt
