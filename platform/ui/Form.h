// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/Controls.h"
#include "ui/Layout.h"
#include "ui/UiImpl.h"

namespace ui {

class TForm;

// How a form class ties its layout to its code: which member points to which control, and which
// method each handler name in the layout means. The loader checks both ways: a control the class
// asks for must be in the layout with that kind, and every handler the layout names must be here.
class TFormBinder {
 public:
  template <class Kind>
  void Control(const std::string& name, Kind*& field) {
    field = dynamic_cast<Kind*>(Find(name));
    if (!field) Missing(name);
  }

  template <class Form, class Class>
  void Handler(const std::string& name, Form* form, void (Class::*method)(TObject*)) {
    FHandlers[name] = TNotifyEvent(form, method);
  }

 private:
  friend class TForm;
  explicit TFormBinder(TForm& form) : FForm(form) {}
  TControl* Find(const std::string& name) const;
  [[noreturn]] void Missing(const std::string& name) const;

  TForm& FForm;
  std::map<std::string, TNotifyEvent> FHandlers;
};

enum class TSystemColor { ButtonFace, Window, WindowText };

struct TFontSpec {
  UnicodeString name;
  int height = 0;  // negative: the character height in pixels, as layouts give it
};

// The form-wide values of a layout that the window takes. The layout format carries more
// (the outer size, the font's colour and character set, the designer's dpi and text height, the
// placement, the create order); those are checked as they are read, and the window goes by its
// client size, the system's colours and placement, and the toolkit's own font metrics.
struct TFormProperties {
  UnicodeString caption;
  int clientWidth = 0, clientHeight = 0;  // 0 leaves the size to the system
  TSystemColor color = TSystemColor::ButtonFace;
  TFontSpec font;
};

// A window built from its layout. The form's class names its layout; TApplication::CreateForm
// constructs the object, then Load() makes the window and its controls, binds them and the
// handlers, and the OnCreate handler runs. Everything here is for the UI thread only.
//
// No closure queued for the UI thread outlives its form: once the OnDestroy handler has run,
// the call queue holds none of the form's calls (the handler stops and waits for the threads
// that queue them, and the wait serves the queue). Debug builds check it there.
class TForm : public TObject {
 public:
  // The form's window in the toolkit; declared here, defined in qt/ or win32/, which also define
  // the members that reach it.
  struct Impl;

  ~TForm() override;
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  const std::string& Name() const { return FLayoutName; }
  const TFormProperties& Properties() const { return FProperties; }
  const std::vector<std::unique_ptr<TControl>>& Controls() const { return FControls; }
  TControl* FindControl(const std::string& name) const;
  // The form's toolkit half, for the window layer's own files (and tests that drive the real
  // window through them).
  Impl& Toolkit() const { return *FImpl; }

  void Show();
  void Hide();
  // As the user closing the window: it hides; the main form's close ends the message loop.
  void Close();
  bool Visible() const;

  // Makes the window and its controls from the layout and binds them and the handlers
  // (TApplication does it; tests may hand in layouts of their own). Nothing else of the form
  // reaches its window before.
  void Load(const std::vector<TLayoutSource>& sources = EmbeddedLayouts());

 protected:
  explicit TForm(std::string layoutName);
  virtual void BindMembers(TFormBinder& binder) = 0;

 private:
  // The rest of a form's life is TApplication's to drive.
  friend class TApplication;
  void DoCreate();
  void DoDestroy();
  void DestroyControls();

  // The toolkit's part of Load(). The window is made with its caption and client size, and its
  // colour and font are set once each: every change to a window costs the window system a round
  // trip of its own.
  void MakeWindow();
  void SetColor(TSystemColor color);
  void SetFont(const TFontSpec& font);
  // Focus moves through the controls in this order with Tab.
  void SetTabOrder(const std::vector<TControl*>& order);
  void SetOwnsTaskbarButton(bool owns);

  void ReadFormProperty(const std::string& key, const TLayoutValue& value);
  void CreateControl(const TControlLayout& layout);
  void BindHandlers(const TFormLayout& layout, const TFormBinder& binder);

  std::string FLayoutName;
  TUiImpl<Impl> FImpl;  // made by Load(); checks the thread in debug builds
  TFormProperties FProperties;
  std::vector<std::unique_ptr<TControl>> FControls;  // destroyed before the window
  TNotifyEvent FOnCreate;
  TNotifyEvent FOnDestroy;
};

}  // namespace ui
