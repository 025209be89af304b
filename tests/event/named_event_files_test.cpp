// SPDX-License-Identifier: MIT
// What the named event makes of the file it finds at its path: refusals, leftovers of dead
// processes, permissions.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "../support/PrivateSession.h"
#include "../support/Watchdog.h"
#include "EventFiles.h"
#include "SyscallProbe.h"
#include "rtl/Event.h"
#include "rtl/posix/EventInternal.h"

using rtl::TEvent;
using rtl::TEventState;
using rtl::TWaitResult;
using rtl::detail::TEventFileHeader;
namespace fs = std::filesystem;

namespace {

constexpr char16_t kName[] = u"Target";

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteAll(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::string HeaderBytes(std::uint32_t magic, std::uint32_t kind, std::uint32_t flags,
                        std::uint32_t state) {
  const TEventFileHeader header{magic, kind, flags, state};
  return std::string(reinterpret_cast<const char*>(&header), sizeof header);
}

std::string EventBytes(bool signalled) {
  return HeaderBytes(rtl::detail::kEventFileMagic, rtl::detail::kEventFileKind,
                     rtl::detail::kEventFileFlags,
                     signalled ? rtl::detail::kEventWordSignalled : 0);
}

class NamedEventFiles : public testing::Test {
 protected:
  fs::path Path() const { return eventtest::EventFile(FSession.Dir(), kName); }

  testsupport::PrivateSession FSession;
};

// Something that is not our event file sits at the path: the name cannot be had, and the thing
// itself is neither followed, nor waited on, nor changed.
struct Squatter {
  const char* what;
  std::function<void(const fs::path& path, const fs::path& aside)> plant;
  std::function<void(const fs::path& path, const fs::path& aside)> unchanged;
};

TEST_F(NamedEventFiles, ANameHeldByAnythingButOurEventCannotBeHadAndIsLeftAsItWas) {
  const std::string text = "not an event\n";
  const Squatter squatters[] = {
      {"symlink to a file",
       [&](const fs::path& path, const fs::path& aside) {
         WriteAll(aside, text);
         fs::create_symlink(aside, path);
       },
       [&](const fs::path& path, const fs::path& aside) {
         EXPECT_TRUE(fs::is_symlink(path));
         EXPECT_EQ(ReadAll(aside), text);
       }},
      {"dangling symlink",
       [](const fs::path& path, const fs::path& aside) { fs::create_symlink(aside, path); },
       [](const fs::path&, const fs::path& aside) { EXPECT_FALSE(fs::exists(aside)); }},
      {"directory", [](const fs::path& path, const fs::path&) { fs::create_directory(path); },
       [](const fs::path& path, const fs::path&) {
         EXPECT_TRUE(fs::is_directory(path));
         EXPECT_TRUE(fs::is_empty(path));
       }},
      {"FIFO",
       [](const fs::path& path, const fs::path&) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
       [](const fs::path& path, const fs::path&) {
         EXPECT_EQ(fs::status(path).type(), fs::file_type::fifo);
       }},
      {"hard link to an event file",
       [](const fs::path& path, const fs::path& aside) {
         WriteAll(aside, EventBytes(true));
         fs::create_hard_link(aside, path);
       },
       [](const fs::path& path, const fs::path& aside) {
         EXPECT_EQ(fs::hard_link_count(path), 2u);
         EXPECT_EQ(ReadAll(aside), EventBytes(true));
       }},
      {"file of other content",
       [&](const fs::path& path, const fs::path&) { WriteAll(path, text); },
       [&](const fs::path& path, const fs::path&) { EXPECT_EQ(ReadAll(path), text); }},
      {"file of our size but another magic",
       [](const fs::path& path, const fs::path&) { WriteAll(path, HeaderBytes(7, 1, 1, 1)); },
       [](const fs::path& path, const fs::path&) {
         EXPECT_EQ(ReadAll(path), HeaderBytes(7, 1, 1, 1));
       }},
  };
  testsupport::Watchdog watchdog("opening names held by squatters", std::chrono::seconds(30));
  const fs::path aside =
      FSession.Dir().parent_path() / (FSession.Dir().filename().string() + "-aside");
  for (const auto& squatter : squatters) {
    SCOPED_TRACE(squatter.what);
    squatter.plant(Path(), aside);
    bool existed = true;
    EXPECT_FALSE(TEvent::CreateNamed(kName, TEventState::NotSignaled, &existed));
    EXPECT_FALSE(existed);
    squatter.unchanged(Path(), aside);
    fs::remove_all(Path());
    fs::remove(aside);
  }
}

TEST_F(NamedEventFiles, ANameHeldByALiveObjectOfAnotherKindCannotBeHad) {
  for (const std::uint32_t kind : {2u, rtl::detail::kEventFileKind}) {
    SCOPED_TRACE(kind == 2 ? "another kind" : "an auto-reset event");
    const std::string other = HeaderBytes(rtl::detail::kEventFileMagic, kind, 0, 0);
    WriteAll(Path(), other);
    // A holder of that object, as its own handle would hold it.
    const int holder = open(Path().c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    struct flock shared {};
    shared.l_type = F_RDLCK;
    shared.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &shared), 0);
    EXPECT_FALSE(TEvent::CreateNamed(kName, TEventState::NotSignaled));
    EXPECT_EQ(ReadAll(Path()), other);
    close(holder);
  }
}

// A creator died before writing anything, and another opener holds the file while it looks at
// it. The opener under test must neither map the empty file (SIGBUS) nor take it as an event;
// once the other lets go it creates the object afresh.
TEST_F(NamedEventFiles, AnUnfinishedFileThatAnotherOpenerIsLookingAtIsWaitedOutNotMapped) {
  testsupport::Watchdog watchdog("opening an unfinished file", std::chrono::seconds(30));
  WriteAll(Path(), "");
  const int other = open(Path().c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(other, F_OFD_SETLK, &lock), 0);

  std::atomic<pid_t> openerTid{0};
  bool existed = true;
  std::unique_ptr<TEvent> event;
  std::thread opener([&] {
    openerTid = gettid();
    event = TEvent::CreateNamed(kName, TEventState::NotSignaled, &existed);
  });
  while (openerTid == 0) std::this_thread::yield();
  // Its pause between attempts shows it has found the file busy.
  EXPECT_TRUE(
      eventtest::WaitUntilSleepingIn(eventtest::ThreadSyscallFile(getpid(), openerTid),
                                     {eventtest::kNanosleepCall, eventtest::kClockNanosleepCall}));
  close(other);
  opener.join();
  ASSERT_TRUE(event);
  EXPECT_FALSE(existed);
  EXPECT_EQ(event->WaitFor(0), TWaitResult::Timeout);
}

// What a process killed at some point leaves at the path once it is gone: a creator killed
// before or during its writes, a holder or a last closer killed with the event signalled, an
// object of another kind nobody holds. Nobody holds any of it, so the name is free.
TEST_F(NamedEventFiles, WhatDeadProcessesLeftBehindIsReplacedByAFreshObject) {
  using rtl::detail::kEventFileSize;
  const struct {
    const char* what;
    std::string content;
  } leftovers[] = {
      {"empty file", ""},
      {"zeros", std::string(static_cast<std::size_t>(kEventFileSize), '\0')},
      {"all but the magic",
       HeaderBytes(0, rtl::detail::kEventFileKind, rtl::detail::kEventFileFlags, 1)},
      {"signalled event", EventBytes(true)},
      {"object of another kind", HeaderBytes(rtl::detail::kEventFileMagic, 2, 0, 1)},
      {"auto-reset event",
       HeaderBytes(rtl::detail::kEventFileMagic, rtl::detail::kEventFileKind, 0, 1)},
  };
  for (const auto& leftover : leftovers) {
    SCOPED_TRACE(leftover.what);
    WriteAll(Path(), leftover.content);
    bool existed = true;
    auto event = TEvent::CreateNamed(kName, TEventState::NotSignaled, &existed);
    ASSERT_TRUE(event);
    EXPECT_FALSE(existed);
    EXPECT_EQ(event->WaitFor(0), TWaitResult::Timeout);
    EXPECT_EQ(ReadAll(Path()), EventBytes(false));
    event->SetEvent();
    EXPECT_EQ(event->WaitFor(0), TWaitResult::Signaled);
    EXPECT_EQ(event->WaitFor(0), TWaitResult::Signaled);
    event.reset();
    EXPECT_FALSE(fs::exists(Path()));
  }
}

TEST_F(NamedEventFiles, TheFileIsPrivateToTheUserEvenUnderAnOpenUmask) {
  const mode_t saved = umask(0);
  bool existed = true;
  auto event = TEvent::CreateNamed(kName, TEventState::NotSignaled, &existed);
  umask(saved);
  ASSERT_TRUE(event);
  EXPECT_FALSE(existed);
  struct stat info {};
  ASSERT_EQ(stat(Path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(info.st_uid, geteuid());
}

}  // namespace
