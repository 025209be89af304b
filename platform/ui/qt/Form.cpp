// SPDX-License-Identifier: MIT
#include "QtForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <cstdlib>

#include "Qt.h"
#include "QtScale.h"
#include "QtText.h"

namespace ui::qt {

void FormWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  if (onClose) onClose();
}

// The window shows the application's icon, which comes after the first frame.
QtForm::QtForm(const backend::FormShape& shape)
    : FWindow(std::make_unique<FormWindow>()),
      FAnnouncer(std::make_unique<Announcer>(FWindow.get())) {
  FWindow->setWindowTitle(ToQString(shape.caption));
  if (shape.clientWidth > 0 && shape.clientHeight > 0) {
    const double scale = LayoutScale(*FWindow);
    FWindow->resize(Scaled(shape.clientWidth, scale), Scaled(shape.clientHeight, scale));
  }
}

void QtForm::SetColor(backend::SystemColor color) {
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

void QtForm::SetFont(const backend::FontSpec& font) {
  QFont qfont(ToQString(font.name));
  // A negative height is the character height in pixels, at 96 dpi as the whole layout.
  if (font.height != 0) qfont.setPixelSize(Scaled(std::abs(font.height), LayoutScale(*FWindow)));
  FWindow->setFont(qfont);
}

void QtForm::SetTabOrder(const std::vector<backend::ControlPeer*>& order) {
  for (std::size_t i = 1; i < order.size(); ++i) {
    QWidget::setTabOrder(dynamic_cast<WidgetPeer&>(*order[i - 1]).Widget(),
                         dynamic_cast<WidgetPeer&>(*order[i]).Widget());
  }
}

std::unique_ptr<backend::MemoPeer> QtForm::CreateMemo(const backend::Bounds& bounds,
                                                      const backend::MemoStyle& style) {
  auto memo = std::make_unique<QtMemo>(FWindow.get(), *FAnnouncer);
  memo->SetBounds(bounds);
  memo->SetWordWrap(style.wordWrap);
  memo->SetVerticalScrollBar(style.verticalScrollBar);
  memo->SetHorizontalScrollBar(style.horizontalScrollBar);
  return memo;
}

std::unique_ptr<backend::EditPeer> QtForm::CreateEdit(const backend::Bounds& bounds) {
  auto edit = std::make_unique<QtEdit>(FWindow.get());
  edit->SetBounds(bounds);
  return edit;
}

std::unique_ptr<backend::ButtonPeer> QtForm::CreateButton(const backend::Bounds& bounds) {
  auto button = std::make_unique<QtButton>(FWindow.get());
  button->SetBounds(bounds);
  FAnnouncer->WatchAvailability(*static_cast<QAbstractButton*>(button->Widget()));
  return button;
}

}  // namespace ui::qt
