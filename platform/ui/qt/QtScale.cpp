// SPDX-License-Identifier: MIT
#include "QtScale.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace ui::qt {
namespace {

// The part of a factor given in QT_SCALE_FACTOR that Qt is not given.
double gFactorLeft = 1.0;

}  // namespace

void UseWholeDevicePixelRatios() {
  // The screen's scale: Qt keeps the whole part and reports the rest in the logical dpi.
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
      Qt::HighDpiScaleFactorRoundingPolicy::RoundPreferFloor);
  // A factor asked for by hand Qt would take as it is: split it the same way.
  bool ok = false;
  const double factor = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
  if (!ok || factor <= 0) return;
  const double whole = std::max(1.0, std::floor(factor + 0.25));  // .75 and up rounds up
  gFactorLeft = factor / whole;
  qputenv("QT_SCALE_FACTOR", QByteArray::number(whole));
}

double LayoutScale(const QWidget& widget) {
  const QScreen* screen = widget.screen();
  return gFactorLeft * (screen ? screen->logicalDotsPerInch() / 96.0 : 1.0);
}

}  // namespace ui::qt
