/*
 * Carries out a form's requests on a Qt window: caption, background, font, tab order and close
 * notice. The controls it creates take that window as their Qt parent, and SetTabOrder later
 * reaches their widgets through WidgetPeer, so it accepts only peers of that type.
 */
#include "QtForm.h"

#include <QApplication>
#include <QCloseEvent>

#include "QtControls.h"
#include "QtText.h"

namespace ui::qt {

void FormWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  // Runs before Qt hides the window, so the callback still finds it visible; an unset callback is
  // skipped.
  if (onClose) onClose();
}

// The window shows the application's icon, which comes after the first frame.
QtForm::QtForm() : FWindow(new FormWindow) {}

QtForm::~QtForm() {
  delete FWindow;
}

void QtForm::SetCaption(const UnicodeString& caption) {
  FWindow->setWindowTitle(ToQString(caption));
}

void QtForm::SetColor(backend::SystemColor color) {
  // Colours come from the application's palette, not the window's, so an earlier call cannot
  // affect a later one.
  const QPalette system = QApplication::palette();
  QPalette palette = FWindow->palette();
  switch (color) {
    case backend::SystemColor::ButtonFace:
      palette.setColor(QPalette::Window, system.color(QPalette::Button));
      break;
    case backend::SystemColor::Window:
      palette.setColor(QPalette::Window, system.color(QPalette::Base));
      break;
    case backend::SystemColor::WindowText:
      palette.setColor(QPalette::Window, system.color(QPalette::WindowText));
      break;
  }
  FWindow->setPalette(palette);
  FWindow->setAutoFillBackground(true);
}

void QtForm::SetFont(const backend::FontSpec& requested) {
  QFont font(ToQString(requested.name));
  // A negative height is the character height in pixels; Qt scales pixels for the screen.
  if (requested.height < 0) {
    // Both signs give the same size: -13 and 13 are each 13 pixels, while 0 keeps the font's
    // default.
    font.setPixelSize(-requested.height);
  } else if (requested.height > 0) {
    font.setPixelSize(requested.height);
  }
  FWindow->setFont(font);
}

void QtForm::SetTabOrder(const std::vector<backend::ControlPeer*>& order) {
  // Links neighbours in order: three controls give 0-1, then 1-2. Fewer than two change nothing.
  for (std::size_t i = 1; i < order.size(); ++i) {
    QWidget::setTabOrder(dynamic_cast<WidgetPeer&>(*order[i - 1]).Widget(),
                         dynamic_cast<WidgetPeer&>(*order[i]).Widget());
  }
}

std::unique_ptr<backend::MemoPeer> QtForm::CreateMemo() {
  return std::make_unique<QtMemo>(FWindow);
}

std::unique_ptr<backend::EditPeer> QtForm::CreateEdit() {
  return std::make_unique<QtEdit>(FWindow);
}

std::unique_ptr<backend::ButtonPeer> QtForm::CreateButton() {
  return std::make_unique<QtButton>(FWindow);
}

}  // namespace ui::qt
