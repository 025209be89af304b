// What only the kernel's named event shows: the name is shared by every process of the session,
// and a name held by another kind of object cannot be had.

#include <gtest/gtest.h>

#include <functional>
#include <string>

// Before <windows.h>, which makes INFINITE a macro.
#include "rtl/Event.h"

#include <windows.h>

using rtl::TEvent;
using rtl::TWaitResult;

namespace {

constexpr wchar_t kPeerVariable[] = L"QUORLIN_EVENT_PEER";

// Tests run in parallel under one system session: each name carries the process id.
rtl::UnicodeString UniqueName(const char* what) {
  std::string name = "quorlin-test-" + std::to_string(GetCurrentProcessId()) + "-" + what;
  return rtl::UnicodeString(name.begin(), name.end());
}

// The other process's part: the parent has created the event and set it. Each failed check
// exits with its own code.
int PeerMain(const rtl::UnicodeString& name) {
  bool existed = false;
  auto event = TEvent::CreateNamed(name, false, false, &existed);  // flags to be ignored
  if (!event) return 10;
  if (!existed) return 11;
  // Still signalled after two waits: the creator's manual reset holds, not our auto reset.
  if (event->WaitFor(0) != TWaitResult::wrSignaled) return 12;
  if (event->WaitFor(0) != TWaitResult::wrSignaled) return 13;
  event->ResetEvent();
  return 0;
}

// Started as the peer, this program does the peer's part and exits before any test runs.
const bool kStartedAsPeer = [] {
  wchar_t name[256];
  const DWORD length = GetEnvironmentVariableW(kPeerVariable, name, 256);
  if (length == 0 || length >= 256) return false;
  ExitProcess(static_cast<UINT>(PeerMain(rtl::UnicodeString(name, name + length))));
}();

// This program again, as the peer of the event `name`; its exit code, or -1 if it did not start
// or end within the bound.
int RunPeer(const rtl::UnicodeString& name) {
  wchar_t path[MAX_PATH];
  if (GetModuleFileNameW(nullptr, path, MAX_PATH) == 0) return -1;
  std::wstring command = L"\"" + std::wstring(path) + L"\"";
  const std::wstring wideName(name.begin(), name.end());
  SetEnvironmentVariableW(kPeerVariable, wideName.c_str());  // the child inherits it
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(path, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      nullptr, &startup, &process);
  SetEnvironmentVariableW(kPeerVariable, nullptr);
  if (!started) return -1;
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process.hProcess, 60'000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &code);
  } else {
    TerminateProcess(process.hProcess, static_cast<UINT>(-1));
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

TEST(NamedKernelEvent, AnotherProcessOpensTheSameObject) {
  ASSERT_FALSE(kStartedAsPeer);
  const auto name = UniqueName("peer");
  bool existed = true;
  auto event = TEvent::CreateNamed(name, true, false, &existed);
  ASSERT_TRUE(event);
  EXPECT_FALSE(existed);
  event->SetEvent();
  EXPECT_EQ(RunPeer(name), 0) << "10: no event, 11: not told it existed, 12/13: state lost";
  EXPECT_EQ(event->WaitFor(0), TWaitResult::wrTimeout) << "the peer's reset was not seen";
}

TEST(NamedKernelEvent, SecondOpenSharesStateAndTheNameEndsWithTheLastHandle) {
  const auto name = UniqueName("two-opens");
  bool existed = true;
  auto first = TEvent::CreateNamed(name, true, false, &existed);
  ASSERT_TRUE(first);
  EXPECT_FALSE(existed);
  auto second = TEvent::CreateNamed(name, false, true, &existed);
  ASSERT_TRUE(second);
  EXPECT_TRUE(existed);
  EXPECT_EQ(second->WaitFor(0), TWaitResult::wrTimeout) << "its initial state was not ignored";
  first->SetEvent();
  EXPECT_EQ(second->WaitFor(0), TWaitResult::wrSignaled);
  EXPECT_EQ(second->WaitFor(0), TWaitResult::wrSignaled) << "its auto reset was not ignored";
  second->ResetEvent();
  EXPECT_EQ(first->WaitFor(0), TWaitResult::wrTimeout);

  first->SetEvent();
  first.reset();
  second.reset();
  auto fresh = TEvent::CreateNamed(name, true, false, &existed);
  ASSERT_TRUE(fresh);
  EXPECT_FALSE(existed);
  EXPECT_EQ(fresh->WaitFor(0), TWaitResult::wrTimeout);
}

TEST(NamedKernelEvent, ANameHeldByAnotherKindOfObjectCannotBeHad) {
  const struct {
    const char* kind;
    std::function<HANDLE(const wchar_t*)> create;
  } holders[] = {
      {"mutex", [](const wchar_t* n) { return CreateMutexW(nullptr, FALSE, n); }},
      {"semaphore", [](const wchar_t* n) { return CreateSemaphoreW(nullptr, 0, 1, n); }},
      {"section",
       [](const wchar_t* n) {
         return CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, n);
       }},
  };
  for (const auto& holder : holders) {
    SCOPED_TRACE(holder.kind);
    const auto name = UniqueName(holder.kind);
    const std::wstring wide(name.begin(), name.end());
    HANDLE held = holder.create(wide.c_str());
    ASSERT_TRUE(held);
    bool existed = true;
    EXPECT_FALSE(TEvent::CreateNamed(name, true, false, &existed));
    EXPECT_FALSE(existed);
    CloseHandle(held);
    EXPECT_TRUE(TEvent::CreateNamed(name, true, false, &existed)) << "free again once closed";
  }
}

TEST(NamedKernelEvent, ANameTheSystemWouldReadAsAnotherCannotBeHad) {
  const auto base = UniqueName("nul");
  rtl::UnicodeString withNul = base + u'\0' + u"tail";
  auto holder = TEvent::CreateNamed(base, true, false);
  ASSERT_TRUE(holder);
  bool existed = true;
  EXPECT_FALSE(TEvent::CreateNamed(withNul, true, false, &existed));
  EXPECT_FALSE(existed);
  EXPECT_FALSE(TEvent::CreateNamed(u"NoSuchNamespace\\" + base, true, false));
}

}  // namespace
