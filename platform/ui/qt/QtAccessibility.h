#pragma once

#include <QLabel>
#include <QString>
#include <array>
#include <memory>

namespace ui::qt {

// Tells assistive tools what our widgets are where Qt's own guess is wrong: a form's window is a
// frame, not a filler. Installed once, before any widget is asked about.
void InstallAccessibility();

// Says each message to assistive tools as it comes, without taking focus: a label of no size
// whose role is notification, shown per message (a screen reader speaks a notification when it
// appears). Nothing of it is visible.
class Announcer {
 public:
  explicit Announcer(QWidget* window);
  void Say(const QString& message);

 private:
  // A screen reader that falls behind keeps only the latest appearance of each object, so the
  // lines of one run (three, in quick succession) take turns over as many labels.
  std::array<std::unique_ptr<QLabel>, 3> FLabels;
  std::size_t FLast = 0;
};

}  // namespace ui::qt
