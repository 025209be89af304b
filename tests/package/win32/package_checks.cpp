// SPDX-License-Identifier: MIT
// What a user of the installed or unpacked program finds, checked from inside Windows: the entry
// in the list of installed programs, the Start-menu shortcut, the program itself. The installer
// test (installer-test) runs one group at each stage; QUORLIN_EXE names the program to run.

#include <shlobj.h>
#include <shobjidl.h>
#include <windows.h>
// After <windows.h>, whose types they use.
#include <objbase.h>
#include <shlguid.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "driver.h"

namespace {

using testing::ElementsAre;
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

// Where a shortcut leads, as the shell reads it; empty if it cannot be read.
std::filesystem::path ShortcutTarget(const std::filesystem::path& shortcut) {
  std::filesystem::path target;
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link))))
    return target;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    wchar_t path[MAX_PATH] = {};
    if (SUCCEEDED(file->Load(shortcut.c_str(), STGM_READ)) &&
        SUCCEEDED(link->GetPath(path, MAX_PATH, nullptr, 0)))
      target = path;
    file->Release();
  }
  link->Release();
  return target;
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
  EXPECT_EQ(RegistryText(L"QuietUninstallString"), L"\"" + *folder + L"\\uninstall.exe\" /S");
  // In KB, as the list shows it: the folder's files, rounded to whole KB each.
  std::uintmax_t bytes = 0;
  for (const auto& file : std::filesystem::directory_iterator(*folder)) bytes += file.file_size();
  const auto size = RegistryNumber(L"EstimatedSize");
  ASSERT_TRUE(size);
  EXPECT_NEAR(static_cast<double>(*size), static_cast<double>(bytes) / 1024, 8.0);
}

TEST(Installed, StartMenuShortcutStartsTheInstalledProgram) {
  ASSERT_TRUE(std::filesystem::exists(Shortcut())) << Shortcut();
  EXPECT_EQ(ShortcutTarget(Shortcut()), InstallFolder() / L"quorlin.exe");
}

TEST(Installed, ProgramRuns) {
  RunProgramAt(InstallFolder() / L"quorlin.exe");
  SmokeRun();
}

// Uninstalling, or installing over it, while a copy runs: refused, with every file, the shortcut
// and the entry as they were and the copy still running. The uninstaller is kept in place (_?=)
// so that its exit code is its own; QUORLIN_SETUP names this release's installer.
TEST(Installed, UninstallOrInstallWhileTheProgramRunsIsRefusedAndChangesNothing) {
  const auto folder = InstallFolder();
  const wchar_t* setup = _wgetenv(L"QUORLIN_SETUP");
  ASSERT_NE(setup, nullptr);
  RunProgramAt(folder / L"quorlin.exe");
  for (const std::wstring& command :
       {L"\"" + (folder / L"uninstall.exe").wstring() + L"\" /S _?=" + folder.wstring(),
        L"\"" + std::wstring(setup) + L"\" /S"}) {
    SCOPED_TRACE(testing::PrintToString(command));
    std::string error;
    auto program = driver::ProgramWindow::Start(error);
    ASSERT_TRUE(program) << error;
    const auto code = RunAndWait(command);
    ASSERT_TRUE(code) << "it did not end";
    EXPECT_NE(*code, 0u);
    for (const wchar_t* file : {L"quorlin.exe", L"uninstall.exe", L"LICENSE.txt", L"README.txt"})
      EXPECT_TRUE(std::filesystem::exists(folder / file)) << file;
    EXPECT_TRUE(std::filesystem::exists(Shortcut()));
    EXPECT_TRUE(UninstallKeyExists());
    EXPECT_TRUE(program->Running());
    program->Close();
    EXPECT_TRUE(program->WaitForExit(10s));
  }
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
