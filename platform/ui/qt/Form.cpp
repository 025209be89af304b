// SPDX-License-Identifier: MIT
// The Qt half of a form: its window, and the announcer it speaks through.
#include <QCloseEvent>
#include <QEvent>
#include <QPalette>
#include <cstdlib>

#include "Qt.h"

namespace ui {
namespace qt {

void TFormWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  if (Application->MainForm() == &FForm) Application->Toolkit().Quit();
}

TAnnouncer::TAnnouncer(QWidget* window) {
  for (auto& label : FLabels) {
    label = std::make_unique<TNotificationLabel>(window);
    label->setGeometry(0, 0, 0, 0);
    label->hide();  // not shown with the window: only a message shows it
  }
  FGather.setSingleShot(true);
  FGather.setInterval(kGatherMs);
  connect(&FGather, &QTimer::timeout, this, &TAnnouncer::SayGathered);
}

void TAnnouncer::Say(const QString& message) {
  // What happens before the window opens is not news, and a window in the background keeps
  // its news to its log: a screen reader would read it out among the active window's.
  const QWidget& window = *FLabels[0]->window();
  if (!window.isVisible() || !window.isActiveWindow()) return;
  FGathered.append(message);
  if (!FGather.isActive()) FGather.start();
}

void TAnnouncer::SayGathered() {
  // Each message its own sentence, so that the voice pauses between them.
  QString utterance;
  for (const QString& message : std::as_const(FGathered)) {
    if (message.isEmpty()) continue;
    if (!utterance.isEmpty()) {
      if (!QStringView(u".!?\u2026\u3002").contains(utterance.back()))
        utterance += QLatin1Char('.');
      utterance += QLatin1Char(' ');
    }
    utterance += message;
  }
  FGathered.clear();
  if (utterance.isEmpty()) return;
  FLabels[FLast]->hide();
  FLast = (FLast + 1) % FLabels.size();
  QLabel& label = *FLabels[FLast];
  label.setAccessibleName(utterance);
  label.show();
}

void TAnnouncer::WatchAvailability(QAbstractButton& button) {
  button.installEventFilter(this);
}

bool TAnnouncer::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    auto* button = static_cast<QAbstractButton*>(watched);
    Say(button->text() +
        (button->isEnabled() ? QStringLiteral(" available") : QStringLiteral(" unavailable")));
  }
  return false;
}

}  // namespace qt

// The window shows the application's icon, which comes after the first frame.
void TForm::MakeWindow() {
  FImpl.Make(*this);
  QWidget& window = FImpl->window;
  window.setWindowTitle(qt::ToQString(FProperties.caption));
  if (FProperties.clientWidth > 0 && FProperties.clientHeight > 0) {
    const double scale = qt::LayoutScale(window);
    window.resize(qt::Scaled(FProperties.clientWidth, scale),
                  qt::Scaled(FProperties.clientHeight, scale));
  }
}

void TForm::SetColor(TSystemColor color) {
  QWidget& window = FImpl->window;
  const QPalette system = QApplication::palette();
  QPalette palette = window.palette();
  switch (color) {
    case TSystemColor::ButtonFace:
      palette.setColor(QPalette::Window, system.color(QPalette::Button));
      break;
    case TSystemColor::Window:
      palette.setColor(QPalette::Window, system.color(QPalette::Base));
      break;
    case TSystemColor::WindowText:
      palette.setColor(QPalette::Window, system.color(QPalette::WindowText));
      break;
  }
  window.setPalette(palette);
  window.setAutoFillBackground(true);
}

void TForm::SetFont(const TFontSpec& font) {
  QWidget& window = FImpl->window;
  QFont qfont(qt::ToQString(font.name));
  // A negative height is the character height in pixels, at 96 dpi as the whole layout.
  if (font.height != 0)
    qfont.setPixelSize(qt::Scaled(std::abs(font.height), qt::LayoutScale(window)));
  window.setFont(qfont);
}

void TForm::SetTabOrder(const std::vector<TControl*>& order) {
  for (std::size_t i = 1; i < order.size(); ++i)
    QWidget::setTabOrder(qt::WidgetOf(*order[i - 1]), qt::WidgetOf(*order[i]));
}

void TForm::SetOwnsTaskbarButton(bool) {}  // a top-level Qt window has its own anyway

void TForm::Show() {
  FImpl->window.show();
}

void TForm::Hide() {
  FImpl->window.hide();
}

void TForm::Close() {
  FImpl->window.close();
}

bool TForm::Visible() const {
  return FImpl->window.isVisible();
}

}  // namespace ui
