// SPDX-License-Identifier: MIT
// Another user on the same machine: the same name gives them an object of their own, and
// nothing of theirs can stand in for ours.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "../support/PrivateSession.h"
#include "EventFiles.h"
#include "HelperProcess.h"
#include "rtl/Event.h"

using eventtest::HelperProcess;
using rtl::TEvent;
using rtl::TEventState;
using rtl::TWaitResult;
namespace fs = std::filesystem;

namespace {

// Used only as a number, in chown and in the helper's setuid, so no account of that uid has to
// exist.
constexpr uid_t kOtherUser = 65534;

class NamedEventOtherUser : public testing::Test {
 protected:
  // A skip in SetUp also keeps the test body from running. Root is needed both to give files away
  // with chown and to let the helper change its user.
  void SetUp() override {
    if (geteuid() != 0) {
      GTEST_SKIP() << "needs root to act as another user (uid " << kOtherUser << ")";
    }
  }

  testsupport::PrivateSession FSession;
};

TEST_F(NamedEventOtherUser, TheSameNameGivesAnotherUserAnObjectOfTheirOwn) {
  bool existed = true;
  auto ours = TEvent::CreateNamed(u"Mine", TEventState::NotSignaled, &existed);
  ASSERT_TRUE(ours);
  // Their session has a runtime directory of their own, as it would.
  std::string theirDir = (fs::temp_directory_path() / "quorlin-test-other-XXXXXX").string();
  // mkdtemp writes the real name over the X's in place, so theirDir names the new directory from
  // here on.
  ASSERT_TRUE(mkdtemp(theirDir.data()));
  // Used for its deleter alone, which also runs when an ASSERT leaves the test early. It points
  // into theirDir's buffer, so it must be declared after it; the helper, declared later still, is
  // gone before the directory is removed.
  const std::unique_ptr<char, void (*)(char*)> removeTheirs(theirDir.data(), [](char* dir) {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  });
  ASSERT_EQ(chown(theirDir.c_str(), kOtherUser, kOtherUser), 0);

  // The helper takes its options from left to right, so it has already dropped to the other user
  // when it sets the runtime directory.
  HelperProcess other({"--user", std::to_string(kOtherUser), "--runtime-dir", theirDir});
  EXPECT_EQ(other.Ask("try-open " + eventtest::EventFile(FSession.Dir(), u"Mine").string()),
            "errno=13");  // EACCES
  EXPECT_EQ(other.Ask("open Mine 0"), "created");
  ours->SetEvent();
  EXPECT_EQ(other.Ask("wait 0"), "timeout");
  // Back to unsignalled before the check the other way round; otherwise our own set would make the
  // wait below succeed and hide whether theirs reached us.
  ours->ResetEvent();
  EXPECT_EQ(other.Ask("set"), "ok");
  EXPECT_EQ(ours->WaitFor(0), TWaitResult::Timeout);
  EXPECT_EQ(other.Ask("close"), "ok");
  EXPECT_TRUE(fs::is_empty(theirDir));
}

TEST_F(NamedEventOtherUser, AnotherUsersFileAtThePathIsRefusedAndLeftAsItWas) {
  const fs::path path = eventtest::EventFile(FSession.Dir(), u"Planted");
  // The temporary stream closes at the end of this statement, so the six bytes are in the file
  // before its owner changes and its size is recorded.
  std::ofstream(path) << "theirs";
  ASSERT_EQ(chown(path.c_str(), kOtherUser, kOtherUser), 0);
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);

  EXPECT_FALSE(TEvent::CreateNamed(u"Planted", TEventState::NotSignaled));

  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  // A file removed and made again by this process would belong to root, so the owner shows a
  // replacement as well as a change.
  EXPECT_EQ(after.st_uid, kOtherUser);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_size, before.st_size);
  std::ifstream in(path);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(), "theirs");
}

}  // namespace
