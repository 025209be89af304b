// SPDX-License-Identifier: MIT
// What a user of the installed or unpacked program finds, checked from inside Windows: the entry
// in the list of installed programs, the Start-menu shortcut, the program itself, and the
// uninstall command as a package manager runs it. The installer test (installer-test) runs one
// group at each stage; QUORLIN_EXE names the program to run.

#include <shlobj.h>
#include <shobjidl.h>
#include <windows.h>
// After <windows.h>, whose types they use.
#include <objbase.h>
#include <shlguid.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "driver.h"

namespace {

using testing::ElementsAre;
using testing::UnorderedElementsAre;
using namespace std::chrono_literals;

constexpr wchar_t kUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorlin";

std::optional<std::wstring> RegistryText(const wchar_t* name) {
  wchar_t value[1024];
  DWORD bytes = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, kUninstallKey, name, RRF_RT_REG_SZ, nullptr, value, &bytes) !=
      ERROR_SUCCESS)
    return std::nullopt;
  return value;
}

std::optional<DWORD> RegistryNumber(const wchar_t* name) {
  DWORD value = 0;
  DWORD bytes = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, kUninstallKey, name, RRF_RT_REG_DWORD, nullptr, &value,
                   &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  return value;
}

bool UninstallKeyExists() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kUninstallKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

std::filesystem::path KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::filesystem::path folder;
  if (SHGetKnownFolderPath(id, 0, nullptr, &path) == S_OK) folder = path;
  CoTaskMemFree(path);
  return folder;
}

std::filesystem::path Shortcut() {
  return KnownFolder(FOLDERID_Programs) / L"Quorlin.lnk";
}

std::filesystem::path DefaultInstallFolder() {
  return KnownFolder(FOLDERID_LocalAppData) / L"Programs" / L"Quorlin";
}

// Where the test installed the program: QUORLIN_INSTALL_FOLDER, else the installer's default.
std::filesystem::path InstallFolder() {
  const wchar_t* chosen = _wgetenv(L"QUORLIN_INSTALL_FOLDER");
  return chosen && *chosen ? std::filesystem::path(chosen) : DefaultInstallFolder();
}

struct ShortcutInfo {
  std::filesystem::path target;
  std::wstring description;
};

// Where a shortcut leads and what it says of it, as the shell reads them; empty if it cannot be
// read.
ShortcutInfo ReadShortcut(const std::filesystem::path& shortcut) {
  ShortcutInfo info;
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link))))
    return info;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    wchar_t text[INFOTIPSIZE] = {};
    if (SUCCEEDED(file->Load(shortcut.c_str(), STGM_READ))) {
      if (SUCCEEDED(link->GetPath(text, MAX_PATH, nullptr, 0))) info.target = text;
      if (SUCCEEDED(link->GetDescription(text, INFOTIPSIZE))) info.description = text;
    }
    file->Release();
  }
  link->Release();
  return info;
}

// The names of the files in `folder`.
std::set<std::wstring> FileNames(const std::filesystem::path& folder) {
  std::set<std::wstring> names;
  for (const auto& file : std::filesystem::directory_iterator(folder))
    names.insert(file.path().filename().wstring());
  return names;
}

// The lines of a text file, without their line ends.
std::set<std::string> Lines(const std::filesystem::path& path) {
  std::set<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.insert(line);
  }
  return lines;
}

class Com : public testing::Environment {
 public:
  void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  void TearDown() override { CoUninitialize(); }
};
const auto* const kCom = testing::AddGlobalTestEnvironment(new Com);

// The driver runs the program QUORLIN_EXE names.
void RunProgramAt(const std::filesystem::path& exe) {
  _wputenv_s(L"QUORLIN_EXE", exe.c_str());
}

// One press of Count with the preset number, then a close: the smallest whole use.
void SmokeRun() {
  std::string error;
  auto program = driver::ProgramWindow::Start(error);
  ASSERT_TRUE(program) << error;
  program->PressCount();
  ASSERT_TRUE(program->WaitForLog([](const driver::Lines& lines) { return lines.size() >= 4; }));
  ASSERT_TRUE(driver::WaitUntil([&] { return program->CountEnabled(); }));
  EXPECT_THAT(program->LogLines(),
              ElementsAre(driver::kFirstLine, driver::kStarted, L"Num:100", L"Sum:5050"));
  program->Close();
  ASSERT_TRUE(program->WaitForExit(10s));
  EXPECT_EQ(program->ExitCode(), 0u);
}

// Runs `command` and waits for it; its exit code, or nullopt if it could not start or hung.
std::optional<DWORD> RunAndWait(std::wstring command) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process))
    return std::nullopt;
  std::optional<DWORD> code;
  if (WaitForSingleObject(process.hProcess, 60'000) == WAIT_OBJECT_0) {
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    code = exitCode;
  } else {
    TerminateProcess(process.hProcess, 99);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

TEST(Installed, IsListedWithNameVersionPublisherIconAndSize) {
  const auto folder = RegistryText(L"InstallLocation");
  ASSERT_TRUE(folder) << "no entry in the list of installed programs";
  EXPECT_EQ(std::filesystem::path(*folder), InstallFolder());
  if (InstallFolder() != DefaultInstallFolder()) {
    EXPECT_FALSE(std::filesystem::exists(DefaultInstallFolder())) << "a second copy";
  }
  EXPECT_EQ(RegistryText(L"DisplayName"), L"Quorlin");
  EXPECT_EQ(RegistryText(L"DisplayVersion"), QUORLIN_VERSION);
  EXPECT_EQ(RegistryText(L"Publisher"), L"The Quorlin developers");
  EXPECT_EQ(RegistryText(L"DisplayIcon"), *folder + L"\\quorlin.exe,0");
  EXPECT_EQ(RegistryText(L"UninstallString"), L"\"" + *folder + L"\\uninstall.exe\"");
  // The uninstaller run in place, so that whoever runs it waits for it (what it does is checked
  // by running it).
  EXPECT_THAT(RegistryText(L"QuietUninstallString").value_or(L""),
              testing::HasSubstr(L"\"" + *folder + L"\\uninstall.exe\" /S _?="));
  // In KB, as the list shows it and as the installer asked for: what it installed.
  std::uintmax_t bytes = 0;
  for (const auto& file : std::filesystem::directory_iterator(*folder)) bytes += file.file_size();
  const auto size = RegistryNumber(L"EstimatedSize");
  ASSERT_TRUE(size);
  EXPECT_NEAR(static_cast<double>(*size), static_cast<double>(bytes) / 1024, 8.0);
}

// Exactly this release's files (nothing an older release shipped), and the list of them that the
// next install and the uninstaller go by.
TEST(Installed, FolderHoldsThisReleasesFilesAndTheirList) {
  const auto folder = InstallFolder();
  EXPECT_THAT(FileNames(folder), UnorderedElementsAre(L"quorlin.exe", L"LICENSE.txt", L"README.txt",
                                                      L"THIRD-PARTY-NOTICES.txt", L"uninstall.exe",
                                                      L"installed-files.txt"));
  EXPECT_THAT(
      Lines(folder / L"installed-files.txt"),
      UnorderedElementsAre("quorlin.exe", "LICENSE.txt", "README.txt", "THIRD-PARTY-NOTICES.txt"));
}

TEST(Installed, StartMenuShortcutStartsTheInstalledProgramAndSaysWhatItIs) {
  ASSERT_TRUE(std::filesystem::exists(Shortcut())) << Shortcut();
  const auto shortcut = ReadShortcut(Shortcut());
  EXPECT_EQ(shortcut.target, InstallFolder() / L"quorlin.exe");
  EXPECT_EQ(shortcut.description, L"Hands work to a background thread without blocking the window");
}

TEST(Installed, ProgramRuns) {
  RunProgramAt(InstallFolder() / L"quorlin.exe");
  SmokeRun();
}

// Uninstalling with the registered quiet command, or installing over it, while a copy runs:
// refused with exit code 2, with every file, the shortcut and the entry as they were and the copy
// still running. QUORLIN_SETUP names this release's installer.
TEST(Installed, UninstallOrInstallWhileTheProgramRunsIsRefusedAndChangesNothing) {
  const auto folder = InstallFolder();
  const wchar_t* setup = _wgetenv(L"QUORLIN_SETUP");
  ASSERT_NE(setup, nullptr);
  const auto quietUninstall = RegistryText(L"QuietUninstallString");
  ASSERT_TRUE(quietUninstall);
  const auto filesBefore = FileNames(folder);
  RunProgramAt(folder / L"quorlin.exe");
  for (const std::wstring& command : {*quietUninstall, L"\"" + std::wstring(setup) + L"\" /S"}) {
    SCOPED_TRACE(testing::PrintToString(command));
    std::string error;
    auto program = driver::ProgramWindow::Start(error);
    ASSERT_TRUE(program) << error;
    const auto code = RunAndWait(command);
    ASSERT_TRUE(code) << "it did not end";
    EXPECT_EQ(*code, 2u);
    EXPECT_EQ(FileNames(folder), filesBefore);
    EXPECT_TRUE(std::filesystem::exists(Shortcut()));
    EXPECT_TRUE(UninstallKeyExists());
    EXPECT_TRUE(program->Running());
    program->Close();
    EXPECT_TRUE(program->WaitForExit(10s));
  }
}

// The registered quiet uninstall, run as a package manager runs it: when it returns 0, the
// program, its folder, shortcut and entry are already gone.
TEST(Uninstall, RegisteredQuietCommandReturnsOnlyWhenEverythingIsGone) {
  const auto quietUninstall = RegistryText(L"QuietUninstallString");
  ASSERT_TRUE(quietUninstall);
  const auto code = RunAndWait(*quietUninstall);
  ASSERT_TRUE(code) << "it did not end";
  EXPECT_EQ(*code, 0u);
  EXPECT_FALSE(std::filesystem::exists(InstallFolder()));
  EXPECT_FALSE(std::filesystem::exists(Shortcut()));
  EXPECT_FALSE(UninstallKeyExists());
}

TEST(Removed, LeavesNoEntryShortcutOrFolder) {
  EXPECT_FALSE(UninstallKeyExists());
  EXPECT_FALSE(std::filesystem::exists(Shortcut()));
  EXPECT_FALSE(std::filesystem::exists(InstallFolder()));
}

// QUORLIN_EXE: the unpacked copy.
TEST(Portable, ProgramRunsFromWhereItWasUnpacked) {
  ASSERT_NE(_wgetenv(L"QUORLIN_EXE"), nullptr);
  SmokeRun();
}

}  // namespace
