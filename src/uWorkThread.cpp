// SPDX-License-Identifier: MIT
#include "uWorkThread.h"

#include "rtl/SysUtils.h"

namespace {

constexpr char16_t kWakeEventName[] = u"Quorlin";

// The event every copy of the program in the session shares. Should the name be unavailable,
// a private event still lets this copy's own window drive its worker.
std::unique_ptr<rtl::TEvent> OpenWakeEvent() {
  auto event = rtl::TEvent::CreateNamed(kWakeEventName, rtl::TEventState::NotSignaled);
  if (!event) event = std::make_unique<rtl::TEvent>(rtl::TEventState::NotSignaled);
  return event;
}

}  // namespace

void SumUpTo(std::int32_t count, std::atomic<std::int64_t>& sum,
             const std::function<void()>& pause) {
  std::int64_t total = 0;
  sum.store(total);
  for (std::int64_t i = 1; i <= count; ++i) {
    total += i;
    sum.store(total);
    pause();
  }
}

std::unique_ptr<TWorkThread> TWorkThread::Create() {
  return CreateStarted<TWorkThread>();
}

TWorkThread::TWorkThread(TCreateKey key)
    : TThread(key),
      FEvent(OpenWakeEvent()),
      FOwnEvent(std::make_unique<rtl::TEvent>(rtl::TEventState::NotSignaled)) {
  SetFreeOnTerminate(false);  // the owner frees the worker
  NameThread(u"TWorkThread");
}

void TWorkThread::WakeBody() {
  Wake();
}

void TWorkThread::StartWork() {
  Wake();
}

void TWorkThread::Wake() {
  // Both events under the lock the worker resets them under: it never wakes on one, resets both
  // and then finds the other set, which would make one wake two runs.
  std::lock_guard lock(FWakeLock);
  FEvent->SetEvent();
  FOwnEvent->SetEvent();
}

void TWorkThread::Execute() {
  for (;;) {
    rtl::TEvent::WaitForAny(*FEvent, *FOwnEvent, rtl::INFINITE);
    {
      std::lock_guard lock(FWakeLock);
      FEvent->ResetEvent();
      FOwnEvent->ResetEvent();
    }
    if (Terminated()) return;

    // Read once, so the "Num:" line always names the count that is run.
    const std::int32_t count = FNum.load();
    DoDispMsg(u"线程启动...");
    DoDispMsg(u"Num:" + rtl::IntToStr(count));
    SumUpTo(count, FSum, [] { Sleep(1); });
    DoWorkStatus(TWorkStatus::wsOver);
  }
}

// The callbacks are copied out under their locks and called outside them, so a receiver that
// blocks (a Synchronize) never holds up its owner assigning them.
void TWorkThread::DoDispMsg(const rtl::UnicodeString& AMsg) {
  const TOnDispMsg callback = OnDispMsg();
  if (callback.Assigned()) callback(AMsg);
}

void TWorkThread::DoWorkStatus(TWorkStatus AStatus) {
  const TOnWorkStatus callback = OnWorkStatus();
  if (callback.Assigned()) callback(this, AStatus);
}
