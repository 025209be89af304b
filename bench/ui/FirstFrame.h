// SPDX-License-Identifier: MIT
#pragma once

// Notices the first frame a top-level window puts on the screen. Qt paints a widget window only
// once the platform has exposed it; the frame is on its way to the screen when the paint and the
// flush that follows it are done, which is when a zero timer started by the first paint fires.

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <utility>

#include "Stats.h"

namespace bench {

class TFirstFrameWatch final : public QObject {
 public:
  explicit TFirstFrameWatch(std::function<void(TClock::time_point)> onFrame)
      : FOnFrame(std::move(onFrame)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!FSeen && event->type() == QEvent::Paint) {
      const auto* widget = qobject_cast<QWidget*>(watched);
      if (widget && widget->isWindow()) {
        FSeen = true;
        QTimer::singleShot(0, this, [this] { FOnFrame(TClock::now()); });
      }
    }
    return false;
  }

 private:
  std::function<void(TClock::time_point)> FOnFrame;
  bool FSeen = false;
};

}  // namespace bench
