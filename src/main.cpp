// SPDX-License-Identifier: MIT
#include "uFrmMain.h"
#include "ui/Application.h"

int main() {
  ui::Application->SetDesktopId(QUORLIN_DESKTOP_ID);
  ui::Application->Initialize();
  ui::Application->SetMainFormOnTaskBar(true);
  ui::Application->CreateForm(FrmMain);
  ui::Application->Run();
  // The end: the main form is destroyed (its FormDestroy stops the worker, letting a run in
  // progress finish), then the toolkit is closed.
  ui::Application->Finalize();
  return 0;
}
