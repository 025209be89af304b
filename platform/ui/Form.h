// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/Backend.h"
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

// The form-wide values of a layout that the window takes. The layout format carries more
// (the outer size, the font's colour and character set, the designer's dpi and text height, the
// placement, the create order); those are checked as they are read, and the window goes by its
// client size, the system's colours and placement, and the toolkit's own font metrics.
struct TFormProperties {
  UnicodeString caption;
  int clientWidth = 0, clientHeight = 0;
  backend::SystemColor color = backend::SystemColor::ButtonFace;
  backend::FontSpec font;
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
  ~TForm() override;
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  const std::string& Name() const { return FLayoutName; }
  const TFormProperties& Properties() const { return FProperties; }
  const std::vector<std::unique_ptr<TControl>>& Controls() const { return FControls; }
  TControl* FindControl(const std::string& name) const;
  backend::FormPeer& Peer() const { return *FPeer; }

  void Show() { FPeer->Show(); }
  void Hide() { FPeer->Hide(); }
  // As the user closing the window: it hides; the main form's close ends the message loop.
  void Close() { FPeer->Close(); }
  bool Visible() const { return FPeer->Visible(); }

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
  void SetOnClose(std::function<void()> onClose);

  void ReadFormProperty(const std::string& key, const TLayoutValue& value);
  void CreateControl(const TControlLayout& layout);
  void BindHandlers(const TFormLayout& layout, const TFormBinder& binder);

  std::string FLayoutName;
  TUiPeer<backend::FormPeer> FPeer;  // made by Load(); checks the thread in debug builds
  TFormProperties FProperties;
  std::vector<std::unique_ptr<TControl>> FControls;
  TNotifyEvent FOnCreate;
  TNotifyEvent FOnDestroy;
};

}  // namespace ui
