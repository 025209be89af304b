// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/Form.h"

namespace ui {

// The program's application object: starts the toolkit, owns the forms, runs the message loop,
// and as the program ends destroys its forms, the newest first, then closes the toolkit.
class TApplication {
 public:
  // The toolkit under the window layer: its start and end, its message loop, and what runs the
  // UI-thread call queue from that loop. Declared here, defined in qt/ or win32/.
  struct Impl;

  TApplication() = default;
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  void Initialize();

  // The ID of the program's desktop entry (reverse-DNS, without ".desktop"), by which a desktop
  // matches the program's windows to the entry it was started from. Set before Initialize().
  void SetDesktopId(std::string id) { FDesktopId = std::move(id); }

  // The main form owns the program's taskbar button (rather than a hidden application window).
  bool MainFormOnTaskBar() const { return FMainFormOnTaskBar; }
  void SetMainFormOnTaskBar(bool value) { FMainFormOnTaskBar = value; }

  // Builds a form of class T from its layout, stores it in `reference`, makes the first one the
  // main form, and runs its OnCreate handler. `reference` (a global, like FrmMain) must outlive
  // the application: it is set back to nullptr when the form is destroyed.
  template <class T>
  void CreateForm(T*& reference) {
    std::unique_ptr<T> form(new T());
    form->Load();
    reference = form.get();
    Adopt(std::move(form), [&reference] { reference = nullptr; });
  }

  TForm* MainForm() const { return FMainForm; }

  // Shows the main form and runs the message loop until that form is closed. The form is not yet
  // destroyed when this returns.
  void Run();

  // The toolkit's half, from Initialize() to Finalize(), for the window layer's own files (and
  // tests that run its loop through them).
  Impl& Toolkit() const { return *FImpl; }

  // Destroys every form: hides it, runs its OnDestroy handler while its controls still exist
  // (a wait for a thread there keeps the toolkit answering other processes, not the user), then
  // its controls, then the form. Part of Finalize(); tests also call it directly.
  void DestroyForms();

  // The end of the program: destroys the forms, runs what they left in the call queue, then
  // closes the toolkit. Called before main() returns, while the toolkit's own global state still
  // exists; static destruction after main() is too late for it. A queued call that throws is
  // thrown from here, as from Run(), after the toolkit is closed.
  void Finalize();

 private:
  struct TOwnedForm {
    std::unique_ptr<TForm> form;
    std::function<void()> clearReference;
  };
  void Adopt(std::unique_ptr<TForm> form, std::function<void()> clearReference);

  TUiImpl<Impl> FImpl;
  std::string FDesktopId;
  bool FMainFormOnTaskBar = false;
  TForm* FMainForm = nullptr;
  std::vector<TOwnedForm> FForms;
};

// The one application object. It is never destroyed: at static destruction the toolkit's own
// globals may be gone already, so whatever Finalize() did not end is left to the end of the
// process.
extern TApplication* const Application;

}  // namespace ui
