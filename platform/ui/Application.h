#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ui/Form.h"

namespace ui {

// The program's application object: starts the toolkit, owns the forms, runs the message loop,
// and as the process ends destroys its forms, the newest first.
class TApplication {
 public:
  TApplication() = default;
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  void Initialize();

  // The main form owns the program's taskbar button (rather than a hidden application window).
  bool MainFormOnTaskBar() const { return FMainFormOnTaskBar; }
  void SetMainFormOnTaskBar(bool value) { FMainFormOnTaskBar = value; }

  // Builds a form of class T from its layout, stores it in `reference`, makes the first one the
  // main form, and runs its OnCreate handler.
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

  // Destroys every form: hides it, runs its OnDestroy handler while its controls still exist,
  // then its controls, then the form. Done at the end of the process; tests call it directly.
  void DestroyForms();

 private:
  struct TOwnedForm {
    std::unique_ptr<TForm> form;
    std::function<void()> clearReference;
  };
  void Adopt(std::unique_ptr<TForm> form, std::function<void()> clearReference);

  bool FInitialized = false;
  bool FMainFormOnTaskBar = false;
  TForm* FMainForm = nullptr;
  std::vector<TOwnedForm> FForms;
};

extern TApplication* const Application;

}  // namespace ui
