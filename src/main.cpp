#include "uFrmMain.h"
#include "ui/Application.h"

int main() {
  ui::Application->Initialize();
  ui::Application->SetMainFormOnTaskBar(true);
  ui::Application->CreateForm(FrmMain);
  ui::Application->Run();
  // Leaving main ends the process: the application object then destroys the main form, whose
  // FormDestroy stops the worker.
  return 0;
}
