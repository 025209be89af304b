// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <atomic>

#include "../support/Watchdog.h"
#include "rtl/Thread.h"

#include <windows.h>

using rtl::TThread;
using testsupport::Watchdog;

namespace {

std::atomic<int> gMessagesSeen{0};

LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP) {
    ++gMessagesSeen;
    return 42;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// A worker that sends a message to a window of the UI thread and waits for the answer, as any
// code that talks to a window from another thread may.
class SendingWorker : public TThread {
 public:
  SendingWorker(TCreateKey key, HWND window) : TThread(key), FWindow(window) {}
  LRESULT answer = 0;

 protected:
  void Execute() override { answer = SendMessageW(FWindow, WM_APP, 0, 0); }

 private:
  HWND FWindow;
};

TEST(WaitForOnTheUiThread, DeliversMessagesOtherThreadsSendMeanwhile) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = CountingProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"QuorlinWaitTestWindow";
  ASSERT_NE(RegisterClassW(&windowClass), 0);
  HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                nullptr, windowClass.hInstance, nullptr);
  ASSERT_NE(window, nullptr);

  auto worker = TThread::CreateStarted<SendingWorker>(window);
  {
    // Without delivering sent messages, the worker waits for this thread and this thread for it.
    Watchdog guard("WaitFor while the worker sends to the UI thread's window");
    worker->WaitFor();
  }
  EXPECT_EQ(worker->answer, 42);
  EXPECT_EQ(gMessagesSeen, 1);
  DestroyWindow(window);
  UnregisterClassW(windowClass.lpszClassName, windowClass.hInstance);
}

}  // namespace
