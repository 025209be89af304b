// SPDX-License-Identifier: MIT
#include "ui/Form.h"

#include <algorithm>

#include "rtl/CallQueue.h"

namespace ui {
namespace {

// Builds a form from its resolved layout. Load reads the form's own values, makes the window,
// creates the controls, orders them for Tab, and lastly ties members and handlers to them by name.
// The As... helpers turn layout values into typed ones and throw ELayoutError, with the value's
// place in the layout, when the kind or name is wrong. A control's place and a memo's style are
// read before the control is made, so the later pass over its properties skips those keys.
[[noreturn]] void Fail(const TLayoutValue& value, const std::string& what) {
  throw ELayoutError(value.where + ": " + what);
}

// The parser takes at most nine digits, so the largest value, 999999999, survives the cast to a
// 32-bit int.
int AsInt(const std::string& key, const TLayoutValue& value) {
  if (value.kind != TLayoutValue::TKind::Integer) Fail(value, key + " takes a whole number");
  return static_cast<int>(value.integer);
}

UnicodeString AsString(const std::string& key, const TLayoutValue& value) {
  if (value.kind != TLayoutValue::TKind::String) Fail(value, key + " takes a string in quotes");
  return value.string;
}

// A name from a fixed set.
template <class T>
T AsChoice(const std::string& key, const TLayoutValue& value,
           std::initializer_list<std::pair<const char*, T>> choices) {
  // A quoted "True" is a String, not a Name, so it falls through to the error below.
  if (value.kind == TLayoutValue::TKind::Name) {
    for (const auto& [name, choice] : choices) {
      if (value.name == name) return choice;
    }
  }
  std::string names;
  // Lists what is allowed, as in "WordWrap takes one of: True, False".
  for (const auto& choice : choices) names += std::string(names.empty() ? "" : ", ") + choice.first;
  Fail(value, key + " takes one of: " + names);
}

bool AsBool(const std::string& key, const TLayoutValue& value) {
  return AsChoice<bool>(key, value, {{"True", true}, {"False", false}});
}

TSystemColor AsColor(const std::string& key, const TLayoutValue& value) {
  return AsChoice<TSystemColor>(key, value,
                                {{"clBtnFace", TSystemColor::ButtonFace},
                                 {"clWindow", TSystemColor::Window},
                                 {"clWindowText", TSystemColor::WindowText}});
}

TScrollStyle AsScrollStyle(const std::string& key, const TLayoutValue& value) {
  return AsChoice<TScrollStyle>(key, value,
                                {{"ssNone", TScrollStyle::ssNone},
                                 {"ssHorizontal", TScrollStyle::ssHorizontal},
                                 {"ssVertical", TScrollStyle::ssVertical},
                                 {"ssBoth", TScrollStyle::ssBoth}});
}

// Read ahead of the memo's other properties: it is made with them.
TMemoStyle MemoStyleOf(const TControlLayout& layout) {
  // A key the layout leaves out keeps its default: word wrap on, no scroll bars.
  TMemoStyle style;
  if (const auto found = layout.properties.find("WordWrap"); found != layout.properties.end())
    style.wordWrap = AsBool(found->first, found->second);
  if (const auto found = layout.properties.find("ScrollBars"); found != layout.properties.end())
    style.scrollBars = AsScrollStyle(found->first, found->second);
  return style;
}

bool IsBoundsKey(const std::string& key) {
  return key == "Left" || key == "Top" || key == "Width" || key == "Height";
}

// Read ahead of the other properties: the control is made in its place.
TBounds BoundsOf(const TControlLayout& layout) {
  // A bound that is not given stays 0.
  TBounds bounds;
  for (const auto& [key, value] : layout.properties) {
    if (!IsBoundsKey(key)) continue;
    const int number = AsInt(key, value);
    if (key == "Left") {
      bounds.left = number;
    } else if (key == "Top") {
      bounds.top = number;
    } else if (key == "Width") {
      bounds.width = number;
    } else {
      bounds.height = number;
    }
  }
  return bounds;
}

bool IsHandlerKey(const std::string& key) {
  return key == "OnCreate" || key == "OnDestroy" || key == "OnClick";
}

// The last stop for a property that no branch for the control's kind has taken: a key unknown here
// too is an error, so a misspelt name in a layout cannot pass unnoticed.
void ApplyCommonControlProperty(TControl& control, const std::string& key,
                                const TLayoutValue& value) {
  if (IsBoundsKey(key)) return;  // read ahead
  if (key == "TabOrder") return control.SetTabOrder(AsInt(key, value));
  if (key == "AccessibleName") return control.SetAccessibleName(AsString(key, value));
  Fail(value, "unknown property '" + key + "' of control '" + control.Name() + "'");
}

// A branch returns once it has handled its key; anything else goes on to the common properties.
// Caption on a TEdit therefore ends as an unknown property.
void ApplyControlProperty(TControl& control, const std::string& key, const TLayoutValue& value) {
  if (auto* memo = dynamic_cast<TMemo*>(&control)) {
    if (key == "Lines") {
      const UnicodeString text = AsString(key, value);
      std::vector<UnicodeString> lines;
      std::size_t start = 0;
      for (;;) {
        const auto end = text.find(u'\n', start);
        // On the last line end is npos, so the count is huge and substr stops at the end of the
        // text. "a\nb" gives "a" from 0 to 1, then "b" from 2; an empty text gives one empty line.
        lines.push_back(text.substr(start, end - start));
        if (end == UnicodeString::npos) break;
        start = end + 1;
      }
      return memo->Lines().SetStrings(lines);
    }
    if (key == "ScrollBars" || key == "WordWrap") return;  // the memo was made with them
    if (key == "ReadOnly") return memo->SetReadOnly(AsBool(key, value));
  } else if (auto* edit = dynamic_cast<TEdit*>(&control)) {
    if (key == "Text") return edit->SetText(AsString(key, value));
  } else if (auto* button = dynamic_cast<TButton*>(&control)) {
    if (key == "Caption") return button->SetCaption(AsString(key, value));
    if (key == "OnClick") return;  // bound with the other handlers
  }
  ApplyCommonControlProperty(control, key, value);
}

}  // namespace

TControl* TFormBinder::Find(const std::string& name) const {
  return FForm.FindControl(name);
}

// The binder's cast gives null both for an absent control and for one of another kind, so one
// message covers both.
void TFormBinder::Missing(const std::string& name) const {
  throw ELayoutError("form '" + FForm.Name() + "' needs a control '" + name +
                     "' of another kind, or one its layout does not have");
}

TForm::TForm(std::string layoutName) : FLayoutName(std::move(layoutName)) {}

TForm::~TForm() {
  // The controls go while the window's toolkit half still exists. If they were destroyed earlier,
  // the list is empty and this does nothing.
  DestroyControls();
}

TControl* TForm::FindControl(const std::string& name) const {
  for (const auto& control : FControls) {
    if (control->Name() == name) return control.get();
  }
  return nullptr;
}

void TForm::Load(const std::vector<TLayoutSource>& sources) {
  const TFormLayout layout = ResolveLayout(FLayoutName, sources);
  // Comes before MakeWindow because the window is made with the caption and client size read here.
  for (const auto& [key, value] : layout.properties) ReadFormProperty(key, value);
  MakeWindow();
  // The layout is already merged with its bases, so a value set only in a base form counts as
  // given.
  const auto given = [&](const char* key) { return layout.properties.count(key) != 0; };
  if (given("Color")) SetColor(FProperties.color);
  // One call covers both keys; the one not given goes in with its default, an empty name or height
  // 0.
  if (given("Font.Name") || given("Font.Height")) SetFont(FProperties.font);
  for (const auto& control : layout.controls) CreateControl(control);

  std::vector<TControl*> order;
  for (const auto& control : FControls) order.push_back(control.get());
  // Stable, so controls with equal TabOrder, including those left at 0, keep their creation order:
  // 2, 0, 0 puts the second control first, then the third, then the first. Only this list of
  // pointers is sorted; FControls is left as created.
  std::stable_sort(order.begin(), order.end(),
                   [](TControl* a, TControl* b) { return a->TabOrder() < b->TabOrder(); });
  SetTabOrder(order);

  TFormBinder binder(*this);
  // Needs the controls to exist, since members are found by name, and must come before
  // BindHandlers, which looks up the handlers registered here.
  BindMembers(binder);
  BindHandlers(layout, binder);
}

void TForm::ReadFormProperty(const std::string& key, const TLayoutValue& value) {
  TFormProperties& p = FProperties;
  if (key == "Caption") {
    p.caption = AsString(key, value);
  } else if (key == "ClientWidth" || key == "ClientHeight") {
    (key == "ClientWidth" ? p.clientWidth : p.clientHeight) = AsInt(key, value);
  } else if (key == "Width" || key == "Height" || key == "TextHeight") {
    // The outer size and the font's text height as designed: the window keeps its client size
    // and the toolkit measures its own font.
    AsInt(key, value);
  } else if (key == "Color") {
    p.color = AsColor(key, value);
  } else if (key == "Font.Name") {
    p.font.name = AsString(key, value);
  } else if (key == "Font.Height") {
    p.font.height = AsInt(key, value);
  } else if (key == "Font.Charset") {
    // Used only as a check: any other name throws, and the returned 0 is dropped.
    AsChoice<int>(key, value, {{"DEFAULT_CHARSET", 0}});
  } else if (key == "Font.Color") {
    AsChoice<int>(key, value, {{"clWindowText", 0}});  // text is drawn in the system's colour
  } else if (key == "PixelsPerInch") {
    if (AsInt(key, value) != 96) Fail(value, "layouts are drawn at 96 pixels per inch");
  } else if (key == "Position") {
    AsChoice<int>(key, value, {{"poDefaultPosOnly", 0}});  // the system places the window
  } else if (key == "OldCreateOrder") {
    if (AsBool(key, value)) Fail(value, "only the new create order (False) is supported");
  } else if (!IsHandlerKey(key)) {
    Fail(value, "unknown property '" + key + "' of form '" + FLayoutName + "'");
  }
}

void TForm::CreateControl(const TControlLayout& layout) {
  std::unique_ptr<TControl> control;
  if (layout.kind == "TMemo") {
    control = std::make_unique<TMemo>(layout.name, *this, BoundsOf(layout), MemoStyleOf(layout));
  } else if (layout.kind == "TEdit") {
    control = std::make_unique<TEdit>(layout.name, *this, BoundsOf(layout));
  } else if (layout.kind == "TButton") {
    control = std::make_unique<TButton>(layout.name, *this, BoundsOf(layout));
  } else {
    throw ELayoutError(layout.where + ": unknown control kind '" + layout.kind + "'");
  }
  // Goes through every key, including those read ahead, so that unknown ones are caught. If one
  // throws, the control is destroyed and never joins FControls.
  for (const auto& [key, value] : layout.properties) ApplyControlProperty(*control, key, value);
  FControls.push_back(std::move(control));
}

void TForm::BindHandlers(const TFormLayout& layout, const TFormBinder& binder) {
  // Returns a copy of the event, so the bound handler does not depend on the binder, which is a
  // local of Load.
  auto handler = [&](const TLayoutValue& value) {
    if (value.kind != TLayoutValue::TKind::Name) Fail(value, "a handler is given by its name");
    const auto found = binder.FHandlers.find(value.name);
    if (found == binder.FHandlers.end()) {
      Fail(value, "unknown handler '" + value.name + "' of form '" + FLayoutName + "'");
    }
    return found->second;
  };
  for (const auto& [key, value] : layout.properties) {
    if (key == "OnCreate") FOnCreate = handler(value);
    if (key == "OnDestroy") FOnDestroy = handler(value);
  }
  for (const auto& controlLayout : layout.controls) {
    const auto onClick = controlLayout.properties.find("OnClick");
    if (onClick == controlLayout.properties.end()) continue;
    // The name is enough to find the control, because the parser refuses two controls of one name
    // and merging joins those that match.
    auto* button = dynamic_cast<TButton*>(FindControl(controlLayout.name));
    if (!button) Fail(onClick->second, "only a button has OnClick");
    button->SetOnClick(handler(onClick->second));
  }
}

void TForm::DoCreate() {
  if (FOnCreate.Assigned()) FOnCreate(this);
}

void TForm::DoDestroy() {
  if (FOnDestroy.Assigned()) FOnDestroy(this);
  // Checked after the handler, which is where the form stops whatever queues calls for it. The
  // cast gives the address of the whole object, even if its TForm part does not start there.
  rtl::detail::AssertNoCallsFor(dynamic_cast<const void*>(this));
}

void TForm::DestroyControls() {
  // Members that the binder pointed at these controls dangle from here on.
  FControls.clear();
}

}  // namespace ui
