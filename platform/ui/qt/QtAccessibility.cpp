#include "QtAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "QtForm.h"

namespace ui::qt {
namespace {

class NotificationLabel final : public QLabel {
 public:
  using QLabel::QLabel;
};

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
    label.reset(new NotificationLabel(window));
    label->setGeometry(0, 0, 0, 0);
    label->hide();  // not shown with the window: only a message shows it
  }
}

void Announcer::Say(const QString& message) {
  // Lines laid down before the window opens are not news.
  if (!FLabels[0]->window()->isVisible()) return;
  FLabels[FLast]->hide();
  FLast = (FLast + 1) % FLabels.size();
  QLabel& label = *FLabels[FLast];
  label.setAccessibleName(message);
  label.show();
}

}  // namespace ui::qt
