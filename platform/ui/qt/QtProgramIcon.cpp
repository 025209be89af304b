// SPDX-License-Identifier: MIT
#include "QtProgramIcon.h"

#include <QApplication>
#include <QDirIterator>
#include <QEvent>
#include <QIcon>
#include <QImageReader>
#include <QTimer>
#include <QWidget>

namespace ui::qt {
namespace {

// The program's icon, in whatever sizes the program put under this resource name. Each image is
// named with its size, read from its header, so none is decoded before a window asks for it.
QIcon ProgramIcon() {
  QIcon icon;
  for (QDirIterator image(QStringLiteral(":/MAINICON")); image.hasNext();) {
    const QString path = image.next();
    icon.addFile(path, QImageReader(path).size());
  }
  return icon;
}

// Watches every event until the first paint of a window; the frame is on its way once the loop
// has finished that paint, so the icon follows from a zero timer. Then it goes.
class FirstFrameIcon final : public QObject {
 public:
  explicit FirstFrameIcon(QObject* parent) : QObject(parent) {
    FAfterFrame.setSingleShot(true);
    connect(&FAfterFrame, &QTimer::timeout, this, &FirstFrameIcon::SetIcon);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || FDone) return false;
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !widget->isWindow()) return false;
    FDone = true;
    FAfterFrame.start(0);
    return false;
  }

 private:
  void SetIcon() {
    QApplication::setWindowIcon(ProgramIcon());
    qApp->removeEventFilter(this);
    deleteLater();
  }

  QTimer FAfterFrame;
  bool FDone = false;
};

}  // namespace

void SetProgramIconAfterFirstFrame() {
  qApp->installEventFilter(new FirstFrameIcon(qApp));  // owned by the application
}

}  // namespace ui::qt
