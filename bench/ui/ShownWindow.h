// SPDX-License-Identifier: MIT
#pragma once

// Shows a form and lets the toolkit put it on the screen before anything is measured.

#include <QCoreApplication>
#include <QWidget>
#include <QWindow>
#include <stdexcept>

#include "Stats.h"
#include "ui/Form.h"
#include "ui/qt/Qt.h"

namespace bench {

inline QWidget& WindowOf(const ui::TForm& form) {
  return *ui::qt::WindowOf(form);
}

inline void ShowAndSettle(ui::TForm& form) {
  form.Show();
  QWidget& window = WindowOf(form);
  const auto deadline = TClock::now() + std::chrono::seconds(10);
  while (!(window.windowHandle() && window.windowHandle()->isExposed())) {
    if (TClock::now() > deadline)
      throw std::runtime_error("the window was not exposed within 10 s");
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  QCoreApplication::processEvents();
}

}  // namespace bench
