// SPDX-License-Identifier: MIT
#pragma once

// The controls a form is built of. Each class's toolkit half is its nested Impl, declared here and
// defined in qt/ or win32/, which also define the members that reach the toolkit.

#include <string>
#include <vector>

#include "rtl/Method.h"
#include "rtl/UnicodeString.h"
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

// Geometry is in pixels at 96 dpi; the toolkit scales it for the screen.
struct TBounds {
  int left = 0, top = 0, width = 0, height = 0;
};

class TForm;

// A control on a form. Controls are made by their form from its layout, in their place, and live
// as long as it. Every member is for the UI thread only; debug builds check it at every call to
// the toolkit.
class TControl : public TObject {
 public:
  // What every control has in the toolkit (its widget or window); each kind's Impl builds on it.
  struct Impl;

  const std::string& Name() const { return FName; }
  int TabOrder() const { return FTabOrder; }
  void SetTabOrder(int value) { FTabOrder = value; }
  const TBounds& Bounds() const { return FBounds; }
  void SetBounds(const TBounds& value);
  bool Enabled() const;
  void SetEnabled(bool value);
  // The name assistive tools give the control; the layout sets it where no caption or label does.
  const UnicodeString& AccessibleName() const { return FAccessibleName; }
  void SetAccessibleName(const UnicodeString& value);

  // The control's toolkit half, for the window layer's own files (and tests that drive the real
  // widget through them).
  virtual Impl& Toolkit() const = 0;

 protected:
  TControl(std::string name, const TBounds& bounds) : FName(std::move(name)), FBounds(bounds) {}

 private:
  std::string FName;
  int FTabOrder = 0;
  TBounds FBounds;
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

// What a memo is made with: a window system may read these only as it makes the control.
struct TMemoStyle {
  bool wordWrap = true;
  TScrollStyle scrollBars = TScrollStyle::ssNone;

  bool VerticalScrollBar() const {
    return scrollBars == TScrollStyle::ssVertical || scrollBars == TScrollStyle::ssBoth;
  }
  bool HorizontalScrollBar() const {
    return scrollBars == TScrollStyle::ssHorizontal || scrollBars == TScrollStyle::ssBoth;
  }
};

class TMemo final : public TControl {
 public:
  struct Impl;

  TMemo(std::string name, TForm& form, const TBounds& bounds, TMemoStyle style = {});
  TMemoLines& Lines() { return FLines; }
  const TMemoLines& Lines() const { return FLines; }
  void Clear();
  bool WordWrap() const { return FStyle.wordWrap; }
  TScrollStyle ScrollBars() const { return FStyle.scrollBars; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);

  TControl::Impl& Toolkit() const override;

 private:
  friend class TMemoLines;

  TMemoStyle FStyle;
  bool FReadOnly = false;
  TUiImpl<Impl> FImpl;
  TMemoLines FLines{*this};
};

class TEdit final : public TControl {
 public:
  struct Impl;

  TEdit(std::string name, TForm& form, const TBounds& bounds);
  UnicodeString Text() const;
  void SetText(const UnicodeString& value);

  TControl::Impl& Toolkit() const override;

 private:
  TUiImpl<Impl> FImpl;
};

class TButton final : public TControl {
 public:
  struct Impl;

  TButton(std::string name, TForm& form, const TBounds& bounds);
  const UnicodeString& Caption() const { return FCaption; }
  void SetCaption(const UnicodeString& value);
  const TNotifyEvent& OnClick() const { return FOnClick; }
  void SetOnClick(TNotifyEvent value) { FOnClick = std::move(value); }
  // Presses the button as a user would: nothing happens while it is disabled.
  void Click();

  TControl::Impl& Toolkit() const override;

 private:
  UnicodeString FCaption;
  TNotifyEvent FOnClick;
  TUiImpl<Impl> FImpl;
};

}  // namespace ui
