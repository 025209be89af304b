// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "uFrmBase.h"
#include "uWorkThread.h"

// The program's window: a number, a Count button, and the log. Count hands the number to the
// worker and stays disabled until the worker reports that its run is over.
class TFrmMain final : public TFrmBase {
 public:
  TFrmMain() : TFrmBase("FrmMain") {}

  ui::TButton* btnCount = nullptr;
  ui::TEdit* edtNum = nullptr;

  // Bound by name from the layout.
  void FormCreate(ui::TObject* Sender);
  void FormDestroy(ui::TObject* Sender);
  void btnCountClick(ui::TObject* Sender);

 protected:
  void BindMembers(ui::TFormBinder& binder) override;

 private:
  // Called by the worker, on the worker's thread.
  void OnWorkStatus(TWorkThread* Sender, TWorkStatus AStatus);

  std::unique_ptr<TWorkThread> FWorkThread;
};

extern TFrmMain* FrmMain;
