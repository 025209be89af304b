// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QString>
#include <array>
#include <memory>

namespace ui::qt {

// Tells assistive tools what our widgets are where Qt's own guess is wrong: a form's window is a
// frame, not a filler. Installed once, before any widget is asked about.
void InstallAccessibility();

// Says messages to assistive tools as they come, without taking focus: a label of no size whose
// role is notification, shown per message (a screen reader speaks a notification when it
// appears). Nothing of it is visible. One per window.
class Announcer final : public QObject {
 public:
  explicit Announcer(QWidget* window);
  void Say(const QString& message);
  // Says so whenever the button becomes unavailable: a screen reader is silent about it, and Qt
  // takes a disabled button out of the tab order, so it cannot be found and heard as such.
  void WatchAvailability(QAbstractButton& button);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A screen reader that falls behind keeps only the latest appearance of each object, so
  // messages in quick succession (a press and the first lines of its run) take turns.
  std::array<std::unique_ptr<QLabel>, 4> FLabels;
  std::size_t FLast = 0;
};

}  // namespace ui::qt
