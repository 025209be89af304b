#include "uFrmBase.h"

#include "rtl/Thread.h"

namespace {

constexpr int kMaxLogLines = 5000;

}  // namespace

void TFrmBase::BindMembers(ui::TFormBinder& binder) {
  binder.Control("memMsg", memMsg);
}

void TFrmBase::OnThreadDispMsg(rtl::UnicodeString AMsg) {
  // The closure owns its copy of the text; the caller's may be gone by the time it runs.
  rtl::TThread::Queue(nullptr, [this, AMsg = std::move(AMsg)] { DispMsg(AMsg); });
}

void TFrmBase::DispMsg(const rtl::UnicodeString& AMsg) {
  if (memMsg->Lines().Count() > kMaxLogLines) memMsg->Clear();
  memMsg->Lines().Add(AMsg);
}
