// SPDX-License-Identifier: MIT
#include "uFrmMain.h"

#include "rtl/SysUtils.h"
#include "rtl/Thread.h"

TFrmMain* FrmMain = nullptr;

void TFrmMain::BindMembers(ui::TFormBinder& binder) {
  TFrmBase::BindMembers(binder);
  binder.Control("btnCount", btnCount);
  binder.Control("edtNum", edtNum);
  binder.Handler("FormCreate", this, &TFrmMain::FormCreate);
  binder.Handler("FormDestroy", this, &TFrmMain::FormDestroy);
  binder.Handler("btnCountClick", this, &TFrmMain::btnCountClick);
}

void TFrmMain::FormCreate(ui::TObject*) {
  FWorkThread = TWorkThread::Create();
  FWorkThread->SetOnDispMsg(TOnDispMsg(this, &TFrmMain::OnThreadDispMsg));
  FWorkThread->SetOnWorkStatus(TOnWorkStatus(this, &TFrmMain::OnWorkStatus));
}

void TFrmMain::FormDestroy(ui::TObject*) {
  // Waits for a run in progress, serving its last line and the button's re-enabling meanwhile.
  FWorkThread.reset();
}

void TFrmMain::btnCountClick(ui::TObject*) {
  const std::int32_t value = rtl::StrToIntDef(edtNum->Text(), 0);
  btnCount->SetEnabled(false);
  FWorkThread->SetNum(value);
  FWorkThread->StartWork();
}

void TFrmMain::OnWorkStatus(TWorkThread* Sender, TWorkStatus AStatus) {
  if (AStatus != TWorkStatus::wsOver) return;
  OnThreadDispMsg(u"Sum:" + rtl::IntToStr(Sender->Sum()));
  // Queued behind the line above, so the sum is in the log before Count comes back.
  rtl::TThread::Synchronize(nullptr, [this] { btnCount->SetEnabled(true); });
}
