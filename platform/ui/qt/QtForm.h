// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "QtAccessibility.h"
#include "ui/Backend.h"

namespace ui::qt {

using rtl::UnicodeString;

// The top-level window of a form. Closing it hides it (the form lives on until the application
// destroys it) and tells the form.
class FormWindow final : public QWidget {
 public:
  std::function<void()> onClose;

 protected:
  void closeEvent(QCloseEvent* event) override;
};

class QtForm final : public backend::FormPeer {
 public:
  explicit QtForm(const backend::FormShape& shape);
  FormWindow* Window() const { return FWindow.get(); }

  void SetColor(backend::SystemColor color) override;
  void SetFont(const backend::FontSpec& font) override;
  void SetTabOrder(const std::vector<backend::ControlPeer*>& order) override;
  void SetOwnsTaskbarButton(bool) override {}  // a top-level Qt window has its own anyway
  void SetOnClose(std::function<void()> onClose) override { FWindow->onClose = std::move(onClose); }
  void Show() override { FWindow->show(); }
  void Hide() override { FWindow->hide(); }
  void Close() override { FWindow->close(); }
  bool Visible() const override { return FWindow->isVisible(); }

  std::unique_ptr<backend::MemoPeer> CreateMemo(const backend::Bounds& bounds,
                                                const backend::MemoStyle& style) override;
  std::unique_ptr<backend::EditPeer> CreateEdit(const backend::Bounds& bounds) override;
  std::unique_ptr<backend::ButtonPeer> CreateButton(const backend::Bounds& bounds) override;

 private:
  // The window's children are the controls' widgets, which their peers own and destroy before
  // the form, and the announcer's labels, which it owns: declared after the window, it goes first.
  std::unique_ptr<FormWindow> FWindow;
  std::unique_ptr<Announcer> FAnnouncer;
};

}  // namespace ui::qt
