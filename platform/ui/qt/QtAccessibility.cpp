// SPDX-License-Identifier: MIT
#include "QtAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>

#include "QtForm.h"

namespace ui::qt {
namespace {

class NotificationLabel final : public QLabel {
 public:
  using QLabel::QLabel;
};

// Qt keeps what a factory makes, and deletes it with the object it stands for.
QAccessibleInterface* AccessibleFor(const QString&, QObject* object) {
  if (auto* window = dynamic_cast<FormWindow*>(object)) {
    return new QAccessibleWidget(window, QAccessible::Window);
  }
  if (auto* label = dynamic_cast<NotificationLabel*>(object)) {
    return new QAccessibleWidget(label, QAccessible::Notification);
  }
  return nullptr;
}

}  // namespace

void InstallAccessibility() {
  QAccessible::installFactory(&AccessibleFor);
}

Announcer::Announcer(QWidget* window) {
  for (auto& label : FLabels) {
    label = std::make_unique<NotificationLabel>(window);
    label->setGeometry(0, 0, 0, 0);
    label->hide();  // not shown with the window: only a message shows it
  }
}

void Announcer::Say(const QString& message) {
  // What happens before the window opens is not news.
  if (!FLabels[0]->window()->isVisible()) return;
  FLabels[FLast]->hide();
  FLast = (FLast + 1) % FLabels.size();
  QLabel& label = *FLabels[FLast];
  label.setAccessibleName(message);
  label.show();
}

void Announcer::WatchAvailability(QAbstractButton& button) {
  button.installEventFilter(this);
}

bool Announcer::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    auto* button = static_cast<QAbstractButton*>(watched);
    if (!button->isEnabled()) Say(button->text() + QStringLiteral(" unavailable"));
  }
  return false;
}

}  // namespace ui::qt
