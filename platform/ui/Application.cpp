// SPDX-License-Identifier: MIT
#include "ui/Application.h"

#include <exception>

#include "rtl/CallQueue.h"

namespace ui {

TApplication* const Application = new TApplication();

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
  FImpl.Reset();
  if (failure) std::rethrow_exception(failure);
}

void TApplication::Adopt(std::unique_ptr<TForm> form, std::function<void()> clearReference) {
  TForm& adopted = *form;
  // The main form's close ends the message loop (its toolkit half sees to it).
  if (!FMainForm) {
    FMainForm = &adopted;
    adopted.SetOwnsTaskbarButton(FMainFormOnTaskBar);
  }
  FForms.push_back({std::move(form), std::move(clearReference)});
  adopted.DoCreate();
}

void TApplication::DestroyForms() {
  while (!FForms.empty()) {
    TOwnedForm owned = std::move(FForms.back());
    FForms.pop_back();
    owned.form->Hide();
    {
      // Hidden but whole, the window may still be asked things while OnDestroy waits for the
      // form's threads; once its controls start to go, waits serve the call queue alone.
      const rtl::TToolkitWaitScope serving;
      owned.form->DoDestroy();
    }
    owned.form->DestroyControls();
    if (owned.form.get() == FMainForm) FMainForm = nullptr;
    owned.form.reset();
    owned.clearReference();
  }
}

}  // namespace ui
