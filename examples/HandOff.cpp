// SPDX-License-Identifier: MIT
// The pattern on its own, to copy: a window hands a number to a long-lived worker, whose lines
// come back through the UI thread's call queue.
#include <atomic>
#include <cstdint>
#include <memory>

#include "rtl/Event.h"
#include "rtl/SysUtils.h"
#include "rtl/Thread.h"
#include "ui/Application.h"

class TCountThread final : public rtl::TThread {
 public:
  TCountThread(TCreateKey key, ui::TMemo& log, ui::TButton& count)
      : TThread(key), FLog(log), FCount(count) {}
  void Start(std::int32_t number) {
    FNumber.store(number);
    FWake.SetEvent();
  }

 protected:
  // Deleting the thread sets Terminated(), calls this and waits for the body, all before any
  // member goes; on the UI thread that wait serves the call queue, so a run blocked in
  // Synchronize still finishes.
  void WakeBody() override { FWake.SetEvent(); }

  // Touches the controls only inside closures, which the UI thread runs in the order queued.
  void Execute() override {
    for (;;) {
      FWake.WaitFor(rtl::INFINITE);
      FWake.ResetEvent();
      if (Terminated()) return;
      const std::int32_t number = FNumber.load();
      Queue(nullptr, [this, number] { FLog.Lines().Add(u"Num:" + rtl::IntToStr(number)); });
      std::int64_t sum = 0;
      for (std::int32_t i = 1; i <= number; ++i) {
        sum += i;
        Sleep(1);
      }
      Queue(nullptr, [this, sum] { FLog.Lines().Add(u"Sum:" + rtl::IntToStr(sum)); });
      Synchronize(nullptr, [this] { FCount.SetEnabled(true); });  // behind the sum
    }
  }

 private:
  ui::TMemo& FLog;
  ui::TButton& FCount;
  rtl::TEvent FWake{rtl::TEventState::NotSignaled};
  std::atomic<std::int32_t> FNumber{0};
};

class TFrmMain final : public ui::TForm {
 public:
  TFrmMain() : TForm("FrmMain") {}
  ui::TMemo* memMsg = nullptr;
  ui::TEdit* edtNum = nullptr;
  ui::TButton* btnCount = nullptr;

 protected:
  void BindMembers(ui::TFormBinder& binder) override {
    binder.Control("memMsg", memMsg);
    binder.Control("edtNum", edtNum);
    binder.Control("btnCount", btnCount);
    binder.Handler("FormCreate", this, &TFrmMain::FormCreate);
    binder.Handler("FormDestroy", this, &TFrmMain::FormDestroy);
    binder.Handler("btnCountClick", this, &TFrmMain::btnCountClick);
  }

 private:
  void FormCreate(ui::TObject*) {
    FWorker = rtl::TThread::CreateStarted<TCountThread>(*memMsg, *btnCount);
  }
  void FormDestroy(ui::TObject*) { FWorker.reset(); }  // stops the worker; see WakeBody
  // The UI thread reads the number and hands it over; it never waits on the worker.
  void btnCountClick(ui::TObject*) {
    btnCount->SetEnabled(false);
    FWorker->Start(rtl::StrToIntDef(edtNum->Text(), 0));
  }

  std::unique_ptr<TCountThread> FWorker;
};

TFrmMain* FrmMain = nullptr;

int main() {
  ui::Application->Initialize();
  ui::Application->CreateForm(FrmMain);
  ui::Application->Run();
  ui::Application->Finalize();  // destroys the form, whose FormDestroy stops the worker
}
