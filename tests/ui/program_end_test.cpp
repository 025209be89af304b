// SPDX-License-Identifier: MIT
// The end of the program, in a process of its own: it closes the toolkit for good.

#include <QCoreApplication>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>

#include "FormTest.h"
#include "rtl/Thread.h"

namespace {

using testing::StrEq;

// Queues a call that throws, then waits behind it: it ends only once the UI thread has run both.
class TFailingThread final : public rtl::TThread {
 public:
  explicit TFailingThread(TCreateKey key) : TThread(key) {}
  std::promise<void> running;

 protected:
  void Execute() override {
    running.set_value();
    Queue(nullptr, [] { throw std::runtime_error("queued as the form went"); });
    Synchronize(nullptr, [] {});
  }
};

// Waits for its thread as it goes, as the main form waits for its worker.
class TFormWithThread final : public TFrmBase {
 public:
  std::unique_ptr<rtl::TThread> thread;
};

TEST(ProgramEnd, AFailureQueuedWhileTheFormsGoIsThrownAfterTheToolkitIsClosed) {
  ui::Application->Initialize();
  TFormWithThread* form = nullptr;
  ui::Application->CreateForm(form);
  auto thread = rtl::TThread::CreateStarted<TFailingThread>();
  ASSERT_EQ(thread->running.get_future().wait_for(std::chrono::seconds(30)),
            std::future_status::ready);
  form->thread = std::move(thread);

  try {
    ui::Application->Finalize();
    FAIL() << "the failure was lost";
  } catch (const std::runtime_error& error) {
    EXPECT_THAT(error.what(), StrEq("queued as the form went"));
  }
  EXPECT_EQ(form, nullptr);
  EXPECT_EQ(QCoreApplication::instance(), nullptr);
  EXPECT_FALSE(rtl::CheckSynchronize()) << "a call was left in the queue";
}

}  // namespace
