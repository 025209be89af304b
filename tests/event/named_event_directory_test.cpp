// SPDX-License-Identifier: MIT
// Which directory holds the user's named objects, and when none can be trusted.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "../support/PrivateSession.h"
#include "EventFiles.h"
#include "HelperProcess.h"
#include "rtl/posix/EventInternal.h"

namespace fs = std::filesystem;
using rtl::detail::OpenEventDirectory;

namespace {

// Any directory created inside a private session dir stands for the system's temporary one.
class ObjectDirectory : public testing::Test {
 protected:
  ObjectDirectory() : FRuntime(FSession.Dir() / "runtime"), FTemp(FSession.Dir() / "tmp") {
    fs::create_directory(FRuntime);
    // create_directory leaves the mode to the umask, so it is set here outright: the runtime
    // directory starts at exactly 0700 and each test loosens it only on purpose.
    fs::permissions(FRuntime, fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directory(FTemp);
  }

  // Ends in the effective uid, so for uid 1000 the directory is quorlin-events-1000. If
  // OpenEventDirectory used another name, Chosen would answer "elsewhere".
  fs::path Fallback() const { return FTemp / ("quorlin-events-" + std::to_string(geteuid())); }

  // Which directory was opened: the runtime one, the fallback, or none.
  std::string Chosen(const char* runtimeDir) const {
    // Passing FTemp as the temporary directory keeps the test out of the system's own one, where a
    // real fallback may exist.
    const rtl::detail::TUniqueFd dir = OpenEventDirectory(runtimeDir, FTemp.string());
    if (!dir.Valid()) return "none";
    struct stat opened {};
    struct stat candidate {};
    fstat(dir.Get(), &opened);
    for (const auto& [name, path] :
         {std::pair{"runtime", FRuntime}, std::pair{"fallback", Fallback()}}) {
      // lstat looks at the path itself, so a symlink there has its own inode and does not match
      // the directory behind it. A candidate that does not exist is passed over.
      if (lstat(path.c_str(), &candidate) == 0 && candidate.st_ino == opened.st_ino) return name;
    }
    return "elsewhere";
  }

  // Must stay the first member: the initializers of FRuntime and FTemp read its directory.
  testsupport::PrivateSession FSession;
  fs::path FRuntime;
  fs::path FTemp;
};

TEST_F(ObjectDirectory, TheRuntimeDirectoryIsUsedOnlyWhenItCanBeTrusted) {
  // The control: the same directory is accepted while it is private, so the refusal of the last
  // case below comes from its changed mode alone.
  EXPECT_EQ(Chosen(FRuntime.c_str()), "runtime");

  const fs::path link = FSession.Dir() / "link";
  fs::create_directory_symlink(FRuntime, link);
  const fs::path plainFile = FSession.Dir() / "file";
  std::ofstream(plainFile).put('x');
  const struct {
    const char* what;
    std::string runtimeDir;
    std::function<void()> prepare;
  } untrusted[] = {
      {"unset", "", [] {}},
      {"relative", "runtime", [] {}},
      {"a symlink to a good directory", link.string(), [] {}},
      {"a plain file", plainFile.string(), [] {}},
      {"open to the group", FRuntime.string(),
       [&] {
         // Adds to the owner's bits, making 0700 into 0750. Nothing undoes it, so this case comes
         // last: the symlink case needs its target still good.
         fs::permissions(FRuntime, fs::perms::group_read | fs::perms::group_exec,
                         fs::perm_options::add);
       }},
  };
  for (const auto& candidate : untrusted) {
    SCOPED_TRACE(candidate.what);
    candidate.prepare();
    // An empty string stands for an unset variable and is passed as null. The first round has to
    // create the fallback; the later ones find it already there.
    EXPECT_EQ(Chosen(candidate.runtimeDir.empty() ? nullptr : candidate.runtimeDir.c_str()),
              "fallback");
  }
}

TEST_F(ObjectDirectory, TheFallbackIsMadePrivateEvenUnderAnOpenUmask) {
  // The umask belongs to the whole process, so it is put back before any expectation can fail. At
  // 0 it strips no bits, so only the mode the code asks for can give 0700.
  const mode_t saved = umask(0);
  const std::string chosen = Chosen(nullptr);
  umask(saved);
  EXPECT_EQ(chosen, "fallback");
  EXPECT_EQ(fs::status(Fallback()).permissions(), fs::perms::owner_all);
  EXPECT_EQ(Chosen(nullptr), "fallback");  // and found again as it is
}

TEST_F(ObjectDirectory, AFallbackThatIsNotAsWeWouldMakeItIsRefused) {
  const fs::path elsewhere = FSession.Dir() / "elsewhere";
  fs::create_directory(elsewhere);
  // The symlink's target is itself private, which leaves the link as the only reason to refuse it.
  fs::permissions(elsewhere, fs::perms::owner_all, fs::perm_options::replace);
  const struct {
    const char* what;
    std::function<void()> plant;
  } squatters[] = {
      {"open to others",
       [&] {
         fs::create_directory(Fallback());
         // Mode 0705: the right owner and a real directory, but others may list and enter it.
         fs::permissions(Fallback(),
                         fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec,
                         fs::perm_options::replace);
       }},
      {"a symlink to a private directory",
       [&] { fs::create_directory_symlink(elsewhere, Fallback()); }},
      {"a plain file", [&] { std::ofstream(Fallback()).put('x'); }},
  };
  for (const auto& squatter : squatters) {
    SCOPED_TRACE(squatter.what);
    squatter.plant();
    // With no runtime directory offered, the fallback is the only candidate left, so its refusal
    // must give no directory at all.
    EXPECT_EQ(Chosen(nullptr), "none");
    // Removes a symlink itself, not its target, and clears the path for the next squatter.
    fs::remove(Fallback());
  }
}

TEST_F(ObjectDirectory, AFallbackPreCreatedByAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a directory owned by another user";
  constexpr uid_t kNobody = 65534;
  fs::create_directory(Fallback());
  // The mode is just what a good fallback has, so the owner is all that is wrong. Root could open
  // the directory anyway, so the refusal cannot come from the kernel's permission check.
  fs::permissions(Fallback(), fs::perms::owner_all, fs::perm_options::replace);
  ASSERT_EQ(chown(Fallback().c_str(), kNobody, kNobody), 0);
  EXPECT_EQ(Chosen(nullptr), "none");
  struct stat info {};
  ASSERT_EQ(stat(Fallback().c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kNobody);  // and left as it was
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}

// The helper mounts and fills the directory in a namespace of its own, so only it sees the tmpfs.
TEST(FullRuntimeDirectory, ANameWithNoSpaceForItsFileCannotBeHadAndLeavesNothingBehind) {
  testsupport::PrivateSession session;
  const fs::path dir = session.Dir() / "full";
  fs::create_directory(dir);
  eventtest::HelperProcess helper({"--full-runtime-dir", dir.string()});
  const std::string setup = helper.Reply().value_or("no answer");
  if (setup.rfind("unavailable", 0) == 0) GTEST_SKIP() << setup;
  ASSERT_EQ(setup, "full");

  // The path is worked out here but used by the helper, where the same path leads into its full
  // tmpfs.
  const std::string file = eventtest::EventFile(dir, u"Full").string();
  const struct {
    const char* what;
    std::string prepare;
  } cases[] = {
      {"no file yet", ""},
      {"a file a copy grew by truncation alone and died with", "sparse " + file + " 16"},
  };
  // The order matters little to the open but not to the planting: "sparse" creates with O_EXCL, so
  // it needs the round before to have left no file.
  for (const auto& left : cases) {
    SCOPED_TRACE(left.what);
    if (!left.prepare.empty()) {
      EXPECT_EQ(helper.Ask(left.prepare), "ok");
    }
    EXPECT_EQ(helper.Ask("open Full 0"), "null");  // and alive: no SIGBUS
    // Asked of the helper because this process sees only the empty directory under the mount.
    // "filler" alone means that neither a new file nor the planted one remains.
    EXPECT_EQ(helper.Ask("entries " + dir.string()), "filler");
  }
}

}  // namespace
