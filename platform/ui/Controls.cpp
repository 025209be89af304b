// SPDX-License-Identifier: MIT
#include "ui/Controls.h"

namespace ui {
namespace {

// Property setters keep the new value in the control and then hand it to its toolkit peer, so
// getters can answer from the stored copy. A memo's lines are not stored here: TMemoLines passes
// reads and writes straight to the memo's peer. Constructors obtain their peer from the form's
// peer, which must therefore exist first.
bool HasVerticalScrollBar(TScrollStyle style) {
  return style == TScrollStyle::ssVertical || style == TScrollStyle::ssBoth;
}

bool HasHorizontalScrollBar(TScrollStyle style) {
  return style == TScrollStyle::ssHorizontal || style == TScrollStyle::ssBoth;
}

}  // namespace

void TControl::SetBounds(const backend::Bounds& value) {
  FBounds = value;
  Peer().SetBounds(value);
}

void TControl::SetAccessibleName(const UnicodeString& value) {
  FAccessibleName = value;
  Peer().SetAccessibleName(value);
}

int TMemoLines::Count() const {
  return FMemo.Peer().DisplayedLineCount();
}

void TMemoLines::Add(const UnicodeString& line) {
  FMemo.Peer().AppendLine(line);
}

std::vector<UnicodeString> TMemoLines::Strings() const {
  return FMemo.Peer().Lines();
}

void TMemoLines::SetStrings(const std::vector<UnicodeString>& lines) {
  FMemo.Peer().SetLines(lines);
}

TMemo::TMemo(std::string name, backend::FormPeer& form, const backend::Bounds& bounds,
             TMemoStyle style)
    : TControl(std::move(name), bounds),
      FPeer(form.CreateMemo(bounds, {style.wordWrap, HasVerticalScrollBar(style.scrollBars),
                                     HasHorizontalScrollBar(style.scrollBars)})),
      FWordWrap(style.wordWrap),
      FScrollBars(style.scrollBars) {}

void TMemo::SetWordWrap(bool value) {
  FWordWrap = value;
  FPeer->SetWordWrap(value);
}

void TMemo::SetScrollBars(TScrollStyle value) {
  FScrollBars = value;
  // Both flags are sent each time, so going from ssBoth to ssHorizontal also turns the vertical
  // bar off.
  FPeer->SetVerticalScrollBar(HasVerticalScrollBar(value));
  FPeer->SetHorizontalScrollBar(HasHorizontalScrollBar(value));
}

void TMemo::SetReadOnly(bool value) {
  FReadOnly = value;
  FPeer->SetReadOnly(value);
}

TEdit::TEdit(std::string name, backend::FormPeer& form, const backend::Bounds& bounds)
    : TControl(std::move(name), bounds), FPeer(form.CreateEdit(bounds)) {}

TButton::TButton(std::string name, backend::FormPeer& form, const backend::Bounds& bounds)
    : TControl(std::move(name), bounds), FPeer(form.CreateButton(bounds)) {
  // The handler is looked up at each click, so it may be set after construction, and a click with
  // none assigned does nothing. The callback holds this, so the button must keep its address while
  // its peer can call it.
  FPeer->SetOnClick([this] {
    if (FOnClick.Assigned()) FOnClick(this);
  });
}

void TButton::SetCaption(const UnicodeString& value) {
  FCaption = value;
  FPeer->SetCaption(value);
}

}  // namespace ui
