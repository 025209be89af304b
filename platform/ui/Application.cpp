// SPDX-License-Identifier: MIT
#include "ui/Application.h"

#include <exception>

#include "rtl/CallQueue.h"
#include "ui/Backend.h"

namespace ui {
namespace {

TApplication TheApplication;

}  // namespace

TApplication* const Application = &TheApplication;

// Runs at static destruction, when the toolkit's own globals may already be gone: whatever
// Finalize() did not end is left to the end of the process.
TApplication::~TApplication() = default;

void TApplication::Finalize() {
  DestroyForms();
  // What the forms left in the queue as they went (a failure that waiting for a thread put back)
  // has no loop left to run it: it runs here, and what it throws leaves Finalize() as it would
  // have left Run(), once the toolkit is closed.
  std::exception_ptr failure;
  try {
    rtl::CheckSynchronize();
  } catch (...) {
    failure = std::current_exception();
  }
  if (FInitialized) backend::Finalize();
  FInitialized = false;
  if (failure) std::rethrow_exception(failure);
}

void TApplication::Initialize() {
  if (FInitialized) return;
  backend::Initialize();
  backend::SetDesktopId(FDesktopId);
  FInitialized = true;
}

void TApplication::Adopt(std::unique_ptr<TForm> form, std::function<void()> clearReference) {
  TForm& adopted = *form;
  if (!FMainForm) {
    FMainForm = &adopted;
    adopted.Peer().SetOwnsTaskbarButton(FMainFormOnTaskBar);
    adopted.SetOnClose([] { backend::Quit(); });
  }
  FForms.push_back({std::move(form), std::move(clearReference)});
  adopted.DoCreate();
}

void TApplication::Run() {
  if (!FMainForm) return;
  FMainForm->Show();
  backend::RunLoop();
}

void TApplication::DestroyForms() {
  while (!FForms.empty()) {
    TOwnedForm owned = std::move(FForms.back());
    FForms.pop_back();
    owned.form->Hide();
    owned.form->DoDestroy();
    owned.form->DestroyControls();
    if (owned.form.get() == FMainForm) FMainForm = nullptr;
    owned.form.reset();
    owned.clearReference();
  }
}

}  // namespace ui
