// SPDX-License-Identifier: MIT
#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>

#include "QtAccessibility.h"
#include "QtScale.h"
#include "ui/Backend.h"

namespace ui::qt {

using rtl::UnicodeString;

// Every peer exposes the widget behind it, for the form and for tests that drive it. A peer owns
// its widget: the widget is a child of the form's window for layout and focus, but goes with its
// control, which the form always destroys before its window.
class WidgetPeer {
 public:
  virtual ~WidgetPeer() = default;
  virtual QWidget* Widget() const = 0;
};

// A memo keeps its text ending in a line break, as an edit control does when lines are added
// one by one: each line is "text\n", and the empty line after the last break is not a line.
class QtMemo final : public backend::MemoPeer, public WidgetPeer {
 public:
  QtMemo(QWidget* parent, Announcer& announcer);
  QWidget* Widget() const override { return FEdit.get(); }

  void SetBounds(const backend::Bounds& bounds) override;
  void SetEnabled(bool enabled) override { FEdit->setEnabled(enabled); }
  bool Enabled() const override { return FEdit->isEnabled(); }
  void SetAccessibleName(const UnicodeString& name) override;
  void SetWordWrap(bool wrap) override;
  void SetVerticalScrollBar(bool shown) override;
  void SetHorizontalScrollBar(bool shown) override;
  void SetReadOnly(bool readOnly) override { FEdit->setReadOnly(readOnly); }
  void AppendLine(const UnicodeString& line) override;
  void Clear() override;
  int DisplayedLineCount() override;
  std::vector<UnicodeString> Lines() const override;

 private:
  int DisplayedLinesOf(const QTextBlock& block) const;
  void Recount();

  std::unique_ptr<QPlainTextEdit> FEdit;
  Announcer& FAnnouncer;  // the window's: it speaks each line as it comes in
  // Displayed lines, kept up to date as lines are appended, and counted afresh after anything
  // else changed the text or the width it wraps at.
  int FDisplayed = 0;
  bool FStale = false;
  bool FAppending = false;
  int FCountedAtWidth = -1;
};

class QtEdit final : public backend::EditPeer, public WidgetPeer {
 public:
  explicit QtEdit(QWidget* parent) : FEdit(new QLineEdit(parent)) {}
  QWidget* Widget() const override { return FEdit.get(); }
  void SetBounds(const backend::Bounds& b) override {
    FEdit->setGeometry(Scaled(b, LayoutScale(*FEdit)));
  }
  void SetEnabled(bool enabled) override { FEdit->setEnabled(enabled); }
  bool Enabled() const override { return FEdit->isEnabled(); }
  void SetAccessibleName(const UnicodeString& name) override;
  UnicodeString Text() const override;
  void SetText(const UnicodeString& text) override;

 private:
  std::unique_ptr<QLineEdit> FEdit;
};

class QtButton final : public backend::ButtonPeer, public WidgetPeer {
 public:
  explicit QtButton(QWidget* parent);
  QWidget* Widget() const override { return FButton.get(); }
  void SetBounds(const backend::Bounds& b) override {
    FButton->setGeometry(Scaled(b, LayoutScale(*FButton)));
  }
  void SetEnabled(bool enabled) override;
  bool Enabled() const override { return FButton->isEnabled(); }
  void SetAccessibleName(const UnicodeString& name) override;
  void SetCaption(const UnicodeString& caption) override;
  void SetOnClick(std::function<void()> onClick) override { FOnClick = std::move(onClick); }
  void Click() override { FButton->click(); }

 private:
  std::unique_ptr<QPushButton> FButton;
  std::function<void()> FOnClick;
  // Focus was parked on the window when the focused button was disabled.
  bool FFocusParked = false;
};

}  // namespace ui::qt
