// SPDX-License-Identifier: MIT
// What only the kernel's named event shows: the name is shared by every process of the session,
// a name held by another kind of object cannot be had, and a wait for either of two events is
// released by a set made in another process.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <utility>

// Before <windows.h>, whose INFINITE macro would hide rtl::INFINITE.
#include "../support/OwnWakes.h"
#include "rtl/Event.h"

#include <windows.h>

using rtl::TEvent;
using rtl::TEventState;
using rtl::TWaitResult;

namespace {

constexpr wchar_t kPeerVariable[] = L"QUORLIN_EVENT_PEER";  // "ROLE NAME"

// Tests run in parallel under one system session: each name carries the process id.
rtl::UnicodeString UniqueName(const char* what) {
  std::string name = "quorlin-test-" + std::to_string(GetCurrentProcessId()) + "-" + what;
  return rtl::UnicodeString(name.begin(), name.end());
}

rtl::UnicodeString StopName(const rtl::UnicodeString& name) {
  return name + u"-stop";
}

// The other process's part in the event `name`, by role. Each failed check exits with its own
// code.
//   check: the parent has created the event and set it; the peer looks and resets it.
//   set:   sets it.
//   pulse: sets it and at once resets it, over and over, until the parent sets StopName(name).
int PeerMain(const std::wstring& role, const rtl::UnicodeString& name) {
  bool existed = false;
  auto event = TEvent::CreateNamed(name, TEventState::NotSignaled, &existed);
  if (!event) return 10;
  if (!existed) return 11;
  if (role == L"set") {
    event->SetEvent();
    return 0;
  }
  if (role == L"pulse") {
    auto stop = TEvent::CreateNamed(StopName(name), TEventState::NotSignaled);
    if (!stop) return 14;
    while (stop->WaitFor(0) == TWaitResult::Timeout) {
      event->SetEvent();
      event->ResetEvent();
    }
    return 0;
  }
  // Still signalled after two waits: a wait takes nothing away.
  if (event->WaitFor(0) != TWaitResult::Signaled) return 12;
  if (event->WaitFor(0) != TWaitResult::Signaled) return 13;
  event->ResetEvent();
  return 0;
}

// Started as the peer, this program does the peer's part and exits before any test runs.
const bool kStartedAsPeer = [] {
  wchar_t value[256];
  const DWORD length = GetEnvironmentVariableW(kPeerVariable, value, 256);
  if (length == 0 || length >= 256) return false;
  const std::wstring roleAndName(value, length);
  const std::size_t space = roleAndName.find(L' ');
  if (space == std::wstring::npos) ExitProcess(9);
  const std::wstring name = roleAndName.substr(space + 1);
  ExitProcess(static_cast<UINT>(
      PeerMain(roleAndName.substr(0, space), rtl::UnicodeString(name.begin(), name.end()))));
}();

// This program again, as the peer of the event `name` in `role`. One still running when the
// test is done with it is ended.
class PeerProcess {
 public:
  PeerProcess(const wchar_t* role, const rtl::UnicodeString& name) {
    wchar_t path[MAX_PATH];
    if (GetModuleFileNameW(nullptr, path, MAX_PATH) == 0) return;
    std::wstring command = L"\"" + std::wstring(path) + L"\"";
    const std::wstring value = std::wstring(role) + L" " + std::wstring(name.begin(), name.end());
    SetEnvironmentVariableW(kPeerVariable, value.c_str());  // the child inherits it
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(path, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                        nullptr, &startup, &process);
    SetEnvironmentVariableW(kPeerVariable, nullptr);
    if (!started) return;
    CloseHandle(process.hThread);
    FProcess = process.hProcess;
  }
  ~PeerProcess() {
    if (!FProcess) return;
    TerminateProcess(FProcess, static_cast<UINT>(-1));
    WaitForSingleObject(FProcess, 10'000);
    CloseHandle(FProcess);
  }
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // Its exit code, or -1 if it did not start or end within the bound.
  int Finish() {
    DWORD code = static_cast<DWORD>(-1);
    if (FProcess && WaitForSingleObject(FProcess, 60'000) == WAIT_OBJECT_0) {
      GetExitCodeProcess(FProcess, &code);
    }
    return static_cast<int>(code);
  }

 private:
  HANDLE FProcess = nullptr;
};

int RunPeer(const wchar_t* role, const rtl::UnicodeString& name) {
  return PeerProcess(role, name).Finish();
}

TEST(NamedKernelEvent, AnotherProcessOpensTheSameObject) {
  ASSERT_FALSE(kStartedAsPeer);
  const auto name = UniqueName("peer");
  bool existed = true;
  auto event = TEvent::CreateNamed(name, TEventState::NotSignaled, &existed);
  ASSERT_TRUE(event);
  EXPECT_FALSE(existed);
  event->SetEvent();
  EXPECT_EQ(RunPeer(L"check", name), 0)
      << "10: no event, 11: not told it existed, 12/13: state lost";
  EXPECT_EQ(event->WaitFor(0), TWaitResult::Timeout) << "the peer's reset was not seen";
}

TEST(NamedKernelEvent, SecondOpenSharesStateAndTheNameEndsWithTheLastHandle) {
  const auto name = UniqueName("two-opens");
  bool existed = true;
  auto first = TEvent::CreateNamed(name, TEventState::NotSignaled, &existed);
  ASSERT_TRUE(first);
  EXPECT_FALSE(existed);
  auto second = TEvent::CreateNamed(name, TEventState::Signaled, &existed);
  ASSERT_TRUE(second);
  EXPECT_TRUE(existed);
  EXPECT_EQ(second->WaitFor(0), TWaitResult::Timeout) << "its initial state was not ignored";
  first->SetEvent();
  EXPECT_EQ(second->WaitFor(0), TWaitResult::Signaled);
  EXPECT_EQ(second->WaitFor(0), TWaitResult::Signaled);
  second->ResetEvent();
  EXPECT_EQ(first->WaitFor(0), TWaitResult::Timeout);

  first->SetEvent();
  first.reset();
  second.reset();
  auto fresh = TEvent::CreateNamed(name, TEventState::NotSignaled, &existed);
  ASSERT_TRUE(fresh);
  EXPECT_FALSE(existed);
  EXPECT_EQ(fresh->WaitFor(0), TWaitResult::Timeout);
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
    EXPECT_FALSE(TEvent::CreateNamed(name, TEventState::NotSignaled, &existed));
    EXPECT_FALSE(existed);
    CloseHandle(held);
    EXPECT_TRUE(TEvent::CreateNamed(name, TEventState::NotSignaled, &existed))
        << "free again once closed";
  }
}

TEST(NamedKernelEvent, ANameTheSystemWouldReadAsAnotherCannotBeHad) {
  const auto base = UniqueName("nul");
  rtl::UnicodeString withNul = base + u'\0' + u"tail";
  auto holder = TEvent::CreateNamed(base, TEventState::NotSignaled);
  ASSERT_TRUE(holder);
  bool existed = true;
  EXPECT_FALSE(TEvent::CreateNamed(withNul, TEventState::NotSignaled, &existed));
  EXPECT_FALSE(existed);
  EXPECT_FALSE(TEvent::CreateNamed(u"NoSuchNamespace\\" + base, TEventState::NotSignaled));
}

TEST(NamedKernelEvent, WaitForAnyIsReleasedByASetInAnotherProcess) {
  for (const int namedAt : {0, 1}) {
    SCOPED_TRACE("named event at " + std::to_string(namedAt));
    const auto name = UniqueName(namedAt == 0 ? "any-first" : "any-second");
    auto named = TEvent::CreateNamed(name, TEventState::NotSignaled);
    ASSERT_TRUE(named);
    TEvent local(TEventState::NotSignaled);
    auto waiter = std::async(std::launch::async, [&] {
      int signalled = 7;
      const TWaitResult result = TEvent::WaitForAny(
          namedAt == 0 ? *named : local, namedAt == 0 ? local : *named, 60'000, &signalled);
      return std::make_pair(result, signalled);
    });
    EXPECT_EQ(RunPeer(L"set", name), 0);
    const auto [result, signalled] = waiter.get();
    EXPECT_EQ(result, TWaitResult::Signaled);
    EXPECT_EQ(signalled, namedAt);
  }
}

TEST(NamedKernelEvent, ALocalSetIsNeverLostWhileAnotherProcessPulsesTheNamedEvent) {
  const auto name = UniqueName("busy");
  auto named = TEvent::CreateNamed(name, TEventState::NotSignaled);
  auto stop = TEvent::CreateNamed(StopName(name), TEventState::NotSignaled);
  ASSERT_TRUE(named && stop);
  PeerProcess pulser(L"pulse", name);
  ASSERT_EQ(named->WaitFor(30'000), TWaitResult::Signaled) << "the pulses never began";
  testsupport::ExpectEveryOwnWakeSeenAmongPulses(*named, 200);
  stop->SetEvent();
  EXPECT_EQ(pulser.Finish(), 0);
}

}  // namespace
