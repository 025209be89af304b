// SPDX-License-Identifier: MIT
#pragma once

// What the window layer needs of a toolkit. Each toolkit (qt/, win32/) implements these peers
// and the free functions at the bottom; nothing above the window layer sees them.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtl/UnicodeString.h"

namespace ui::backend {

using rtl::UnicodeString;

// Geometry is in pixels at 96 dpi; the toolkit scales it for the screen.
struct Bounds {
  int left = 0, top = 0, width = 0, height = 0;
};

struct FontSpec {
  UnicodeString name;
  int height = 0;  // negative: the character height in pixels, as layouts give it
};

enum class SystemColor { ButtonFace, Window, WindowText };

class ControlPeer {
 public:
  virtual ~ControlPeer() = default;
  virtual void SetBounds(const Bounds& bounds) = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool Enabled() const = 0;
  // What a screen reader calls the control when nothing on screen labels it. A control that
  // its own caption already names (a button) keeps the default.
  virtual void SetAccessibleName(const UnicodeString&) {}
};

// What a memo is made with: a window system may read these only as it makes the control.
struct MemoStyle {
  bool wordWrap = true;
  bool verticalScrollBar = false;
  bool horizontalScrollBar = false;
};

class MemoPeer : public ControlPeer {
 public:
  virtual void SetWordWrap(bool wrap) = 0;
  virtual void SetVerticalScrollBar(bool shown) = 0;
  virtual void SetHorizontalScrollBar(bool shown) = 0;
  virtual void SetReadOnly(bool readOnly) = 0;
  virtual void AppendLine(const UnicodeString& line) = 0;
  virtual void Clear() = 0;
  // As Clear() and AppendLine() of each line, in one go where the toolkit can.
  virtual void SetLines(const std::vector<UnicodeString>& lines) {
    Clear();
    for (const UnicodeString& line : lines) AppendLine(line);
  }
  // Lines as the control shows them: a wrapped line counts once per displayed line.
  virtual int DisplayedLineCount() = 0;
  virtual std::vector<UnicodeString> Lines() const = 0;
};

class EditPeer : public ControlPeer {
 public:
  virtual UnicodeString Text() const = 0;
  virtual void SetText(const UnicodeString& text) = 0;
};

class ButtonPeer : public ControlPeer {
 public:
  virtual void SetCaption(const UnicodeString& caption) = 0;
  virtual void SetOnClick(std::function<void()> onClick) = 0;
  virtual void Click() = 0;
};

// What a form's window is made with: set after, each would cost the window system a round trip of
// its own. A client size of 0 leaves the size to the system.
struct FormShape {
  UnicodeString caption;
  int clientWidth = 0, clientHeight = 0;
};

class FormPeer {
 public:
  virtual ~FormPeer() = default;
  virtual void SetColor(SystemColor color) = 0;
  virtual void SetFont(const FontSpec& font) = 0;
  // Focus moves through the controls in this order with Tab.
  virtual void SetTabOrder(const std::vector<ControlPeer*>& order) = 0;
  virtual void SetOwnsTaskbarButton(bool owns) = 0;
  virtual void SetOnClose(std::function<void()> onClose) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void Close() = 0;
  virtual bool Visible() const = 0;

  // Each control is made in its place: moving it there after would cost a move of its own.
  virtual std::unique_ptr<MemoPeer> CreateMemo(const Bounds& bounds, const MemoStyle& style) = 0;
  virtual std::unique_ptr<EditPeer> CreateEdit(const Bounds& bounds) = 0;
  virtual std::unique_ptr<ButtonPeer> CreateButton(const Bounds& bounds) = 0;
};

// The toolkit's start-up; also installs the call queue's wake hook so queued calls run from the
// toolkit's loop.
void Initialize();
// Before the first form: the desktop entry the program's windows belong to.
void SetDesktopId(const std::string& id);
std::unique_ptr<FormPeer> CreateForm(const FormShape& shape);
// Runs the loop until Quit(); returns at once if Quit() came first.
void RunLoop();
void Quit();
// Ends the toolkit (after every form is gone).
void Finalize();

}  // namespace ui::backend
