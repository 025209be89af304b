// SPDX-License-Identifier: MIT
#pragma once

#include "Win32Child.h"
#include "Win32Text.h"

namespace ui::win32 {

using rtl::UnicodeString;

// A multi-line EDIT control. Its text ends in a line break, as it does when lines are added one
// by one: each line is "text\r\n", and the empty line after the last break is not a line. The
// user may type after the last break; a line added then starts on a line of its own. Word wrap and
// the scroll bars are fixed when an EDIT control is made: the memo is made with them, and changing
// them later makes the control afresh with the same text.
class Win32Memo final : public backend::MemoPeer, public WindowPeer {
 public:
  Win32Memo(const ChildPlace& place, const backend::MemoStyle& style);
  HWND Handle() const override { return FWindow.Handle(); }

  void SetBounds(const backend::Bounds& bounds) override { FWindow.SetBounds(bounds); }
  void SetEnabled(bool enabled) override { FWindow.SetEnabled(enabled); }
  bool Enabled() const override { return FWindow.Enabled(); }
  void SetAccessibleName(const UnicodeString& name) override { FWindow.SetLabel(ToWide(name)); }
  void SetWordWrap(bool wrap) override;
  void SetVerticalScrollBar(bool shown) override;
  void SetHorizontalScrollBar(bool shown) override;
  void SetReadOnly(bool readOnly) override;
  void AppendLine(const UnicodeString& line) override;
  void Clear() override;
  void SetLines(const std::vector<UnicodeString>& lines) override;
  int DisplayedLineCount() override;
  std::vector<UnicodeString> Lines() const override;

 private:
  DWORD Style() const;
  void Restyle();
  // Whether the text ends in a line break (or is empty): typed text may have left it otherwise.
  bool EndsWithBreak() const;

  bool FWordWrap;
  bool FVerticalScrollBar;
  bool FHorizontalScrollBar;
  bool FReadOnly = false;
  DWORD FStyle;
  ChildWindow FWindow;
};

}  // namespace ui::win32
