// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "rtl/Method.h"
#include "rtl/UnicodeString.h"
#include "ui/Backend.h"
#include "ui/UiImpl.h"

namespace ui {

using rtl::UnicodeString;

// Whatever can be the Sender of an event.
class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = rtl::TMethod<TObject*>;

enum class TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// A control on a form. Controls are made by their form from its layout and live as long as it.
// Every member is for the UI thread only; debug builds check it at every call to the toolkit.
class TControl : public TObject {
 public:
  const std::string& Name() const { return FName; }
  int TabOrder() const { return FTabOrder; }
  void SetTabOrder(int value) { FTabOrder = value; }
  const backend::Bounds& Bounds() const { return FBounds; }
  void SetBounds(const backend::Bounds& value);
  bool Enabled() const { return Peer().Enabled(); }
  void SetEnabled(bool value) { Peer().SetEnabled(value); }
  // The name assistive tools give the control; the layout sets it where no caption or label does.
  const UnicodeString& AccessibleName() const { return FAccessibleName; }
  void SetAccessibleName(const UnicodeString& value);

  virtual backend::ControlPeer& Peer() const = 0;

 protected:
  TControl(std::string name, const backend::Bounds& bounds)
      : FName(std::move(name)), FBounds(bounds) {}

 private:
  std::string FName;
  int FTabOrder = 0;
  backend::Bounds FBounds;
  UnicodeString FAccessibleName;
};

class TMemo;

// A memo's lines. Count() is what the control shows: a line that wraps counts once for each
// displayed line.
class TMemoLines {
 public:
  explicit TMemoLines(TMemo& memo) : FMemo(memo) {}
  int Count() const;
  void Add(const UnicodeString& line);
  // The lines as added (not as wrapped).
  std::vector<UnicodeString> Strings() const;
  // Replaces every line with these.
  void SetStrings(const std::vector<UnicodeString>& lines);

 private:
  TMemo& FMemo;
};

// What a memo is made with; both can be changed later, at the cost of making the control afresh
// where the window system reads them only as it makes it.
struct TMemoStyle {
  bool wordWrap = true;
  TScrollStyle scrollBars = TScrollStyle::ssNone;
};

class TMemo final : public TControl {
 public:
  TMemo(std::string name, backend::FormPeer& form, const backend::Bounds& bounds,
        TMemoStyle style = {});
  TMemoLines& Lines() { return FLines; }
  const TMemoLines& Lines() const { return FLines; }
  void Clear() { FPeer->Clear(); }
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool value);
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);

  backend::MemoPeer& Peer() const override { return *FPeer; }

 private:
  TUiPeer<backend::MemoPeer> FPeer;
  TMemoLines FLines{*this};
  bool FWordWrap;
  TScrollStyle FScrollBars;
  bool FReadOnly = false;
};

class TEdit final : public TControl {
 public:
  TEdit(std::string name, backend::FormPeer& form, const backend::Bounds& bounds);
  UnicodeString Text() const { return FPeer->Text(); }
  void SetText(const UnicodeString& value) { FPeer->SetText(value); }

  backend::EditPeer& Peer() const override { return *FPeer; }

 private:
  TUiPeer<backend::EditPeer> FPeer;
};

class TButton final : public TControl {
 public:
  TButton(std::string name, backend::FormPeer& form, const backend::Bounds& bounds);
  const UnicodeString& Caption() const { return FCaption; }
  void SetCaption(const UnicodeString& value);
  const TNotifyEvent& OnClick() const { return FOnClick; }
  void SetOnClick(TNotifyEvent value) { FOnClick = std::move(value); }
  // Presses the button as a user would: nothing happens while it is disabled.
  void Click() { FPeer->Click(); }

  backend::ButtonPeer& Peer() const override { return *FPeer; }

 private:
  TUiPeer<backend::ButtonPeer> FPeer;
  UnicodeString FCaption;
  TNotifyEvent FOnClick;
};

}  // namespace ui
