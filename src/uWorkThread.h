// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "rtl/Event.h"
#include "rtl/LockedValue.h"
#include "rtl/Method.h"
#include "rtl/Thread.h"
#include "rtl/UnicodeString.h"

enum class TWorkStatus : std::uint8_t { wsStart = 0, wsOver = 1 };

class TWorkThread;
using TOnDispMsg = rtl::TMethod<rtl::UnicodeString>;
using TOnWorkStatus = rtl::TMethod<TWorkThread*, TWorkStatus>;

// The program's one background worker. It lives as long as its owner, sleeping on a wake event
// shared by every copy of the program in the session; each time it is woken it sums 1..Num with
// a 1 ms pause per addend and reports through its callbacks, always on its own thread.
class TWorkThread final : public rtl::TThread {
 public:
  // The worker starts at once and goes idle.
  static std::unique_ptr<TWorkThread> Create();
  explicit TWorkThread(TCreateKey key);

  // Deleting the worker stops it, letting a run in progress finish and report, and waits for it
  // (TThread's operator delete). On the UI thread the wait keeps serving the call queue, which
  // the run's last report needs.

  TOnDispMsg OnDispMsg() const { return FOnDispMsg.Get(); }
  void SetOnDispMsg(TOnDispMsg value) { FOnDispMsg.Set(std::move(value)); }
  TOnWorkStatus OnWorkStatus() const { return FOnWorkStatus.Get(); }
  void SetOnWorkStatus(TOnWorkStatus value) { FOnWorkStatus.Set(std::move(value)); }

  std::int32_t Num() const { return FNum.load(); }
  void SetNum(std::int32_t value) { FNum.store(value); }

  // The run's total; exact for every Num (1..2147483647 sums to 2305843008139952128).
  std::int64_t Sum() const { return FSum.load(); }

  // Wakes the worker for one run and returns at once. Wakes given before the worker gets back to
  // its wait count as one; one given during a run starts the next run right after it.
  void StartWork();

 protected:
  void Execute() override;
  // Like a press of Count, the wake that stops the worker also wakes every other copy's idle
  // worker once.
  void WakeBody() override;

 private:
  void Wake();
  void DoDispMsg(const rtl::UnicodeString& AMsg);
  void DoWorkStatus(TWorkStatus AStatus);

  std::unique_ptr<rtl::TEvent> FEvent;
  // This worker's own wake, beside the shared one: another copy's worker resets the shared
  // event whenever it wakes, so a wake or a stop request from this window could otherwise be
  // cleared before this worker, busy with a run, gets back to its wait.
  std::unique_ptr<rtl::TEvent> FOwnEvent;
  // Another copy of the program can wake the worker before its owner has assigned these.
  rtl::TLockedValue<TOnDispMsg> FOnDispMsg;
  rtl::TLockedValue<TOnWorkStatus> FOnWorkStatus;
  // Written by the window, read by the worker. Another copy of the program can wake the worker
  // at any moment, so no wake orders the two: the value itself must be safe to share.
  std::atomic<std::int32_t> FNum{0};
  std::atomic<std::int64_t> FSum{0};
  std::mutex FWakeLock;  // a wake sets both events, and the worker resets both, as one step
};

// A run's arithmetic, apart from its pauses so that it can be checked without them: sets `sum`
// to 0, then adds 1..count to it (nothing when count <= 0), calling pause() after every addend,
// the last included. Kept in 64 bits, the sum is exact for every count. Only the worker writes
// `sum`; it is atomic because Sum() may be read on another thread while a run goes on.
void SumUpTo(std::int32_t count, std::atomic<std::int64_t>& sum,
             const std::function<void()>& pause);
