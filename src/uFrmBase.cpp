// SPDX-License-Identifier: MIT
#include "uFrmBase.h"

#include "rtl/Thread.h"

namespace {

constexpr int kMaxLogLines = 5000;

}  // namespace

void TFrmBase::BindMembers(ui::TFormBinder& binder) {
  binder.Control("memMsg", memMsg);
}

void TFrmBase::OnThreadDispMsg(rtl::UnicodeString AMsg) {
  // The closure holds its own copy of the text, and `this`: the form outlives every call queued
  // for it, because its worker (the only other thread that calls here) is stopped, and the
  // queue served, before the form is destroyed.
  rtl::TThread::Queue(nullptr, [this, AMsg = std::move(AMsg)] { DispMsg(AMsg); });
}

void TFrmBase::DispMsg(const rtl::UnicodeString& AMsg) {
  if (memMsg->Lines().Count() > kMaxLogLines) memMsg->Clear();
  memMsg->Lines().Add(AMsg);
}
