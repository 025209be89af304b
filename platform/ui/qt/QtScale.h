// SPDX-License-Identifier: MIT
#pragma once

// Layouts are drawn at 96 dpi. Qt scales windows by whole device-pixel ratios only: at a
// fractional ratio a one-pixel border falls between device pixels, where a neighbour paints over
// it or nobody paints it. What a whole ratio leaves of the scale (the half of 1.5x) is applied
// to the layout here, in whole pixels.

#include <QRect>
#include <QWidget>
#include <cmath>

#include "ui/Backend.h"

namespace ui::qt {

// Before the application object is made: Qt is to round every scale to a whole ratio, and the
// rest is kept for LayoutScale.
void UseWholeDevicePixelRatios();

// What the layout is multiplied by on the widget's screen, beyond Qt's whole ratio.
double LayoutScale(const QWidget& widget);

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
