#include "ui/Controls.h"

namespace ui {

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

TMemo::TMemo(std::string name, std::unique_ptr<backend::MemoPeer> peer)
    : TControl(std::move(name)), FPeer(std::move(peer)) {
  FPeer->SetWordWrap(FWordWrap);
  FPeer->SetVerticalScrollBar(false);
  FPeer->SetHorizontalScrollBar(false);
}

void TMemo::SetWordWrap(bool value) {
  FWordWrap = value;
  FPeer->SetWordWrap(value);
}

void TMemo::SetScrollBars(TScrollStyle value) {
  FScrollBars = value;
  FPeer->SetVerticalScrollBar(value == TScrollStyle::ssVertical || value == TScrollStyle::ssBoth);
  FPeer->SetHorizontalScrollBar(value == TScrollStyle::ssHorizontal ||
                                value == TScrollStyle::ssBoth);
}

void TMemo::SetReadOnly(bool value) {
  FReadOnly = value;
  FPeer->SetReadOnly(value);
}

TEdit::TEdit(std::string name, std::unique_ptr<backend::EditPeer> peer)
    : TControl(std::move(name)), FPeer(std::move(peer)) {}

TButton::TButton(std::string name, std::unique_ptr<backend::ButtonPeer> peer)
    : TControl(std::move(name)), FPeer(std::move(peer)) {
  FPeer->SetOnClick([this] {
    if (FOnClick.Assigned()) FOnClick(this);
  });
}

void TButton::SetCaption(const UnicodeString& value) {
  FCaption = value;
  FPeer->SetCaption(value);
}

}  // namespace ui
