// SPDX-License-Identifier: MIT
// The resources of the built program, read back out of quorlin.exe as Windows reads them.

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Opens the built quorlin.exe as data and checks its manifest, main icon and version block against
// fixed values. The ProgramResources fixture maps the file and hands out views into that mapping,
// which are good only until TearDown. ProgramManifest has Windows build an activation context from
// the manifest resource instead, then queries the settings the system parsed from it. The version
// test uses the first fixture but reads by path through the version API, not through the mapping.
// Each test gets its own fixture object, so no test depends on another having run.
constexpr WORD kUsEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

// Reads no environment variable, unlike the driver's function of the same name, so these tests
// look at the file the build names. The path has to be ASCII, as each char is widened as it is.
std::wstring ProgramPath() {
  const std::string path = QUORLIN_EXE;
  return std::wstring(path.begin(), path.end());
}

// The program's image, mapped for its resources only: none of its code runs.
class ProgramResources : public testing::Test {
 protected:
  void SetUp() override {
    FModule = LoadLibraryExW(ProgramPath().c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_TRUE(FModule) << "cannot open " << QUORLIN_EXE << ", error " << GetLastError();
  }
  void TearDown() override {
    // TearDown runs even when the assertion in SetUp failed, and FModule is then null.
    if (FModule) FreeLibrary(FModule);
  }

  // The bytes of one resource in US English; empty if there is none.
  std::string_view Resource(LPCWSTR type, LPCWSTR name) const {
    HRSRC found = FindResourceExW(FModule, type, name, kUsEnglish);
    if (!found) return {};
    // Points straight into the mapped file: nothing is copied and nothing needs freeing. The bytes
    // have no terminator, so the size must travel with them.
    const void* bytes = LockResource(LoadResource(FModule, found));
    return {static_cast<const char*>(bytes), SizeofResource(FModule, found)};
  }

  HMODULE FModule = nullptr;
};

TEST_F(ProgramResources, ManifestAsksForCommonControls6AndNoElevation) {
  const std::string manifest(Resource(RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID));
  ASSERT_FALSE(manifest.empty());
  const auto dependency = manifest.find("<dependentAssembly>");
  ASSERT_NE(dependency, std::string::npos);
  // Narrowed to the first dependency so that a name or version elsewhere in the manifest, such as
  // the program's own, cannot satisfy the checks. Without a closing tag, the cut runs to the end
  // of the text.
  const std::string assembly =
      manifest.substr(dependency, manifest.find("</dependentAssembly>") - dependency);
  EXPECT_THAT(assembly, HasSubstr("name=\"Microsoft.Windows.Common-Controls\""));
  EXPECT_THAT(assembly, HasSubstr("version=\"6.0.0.0\""));
  EXPECT_THAT(assembly, HasSubstr("publicKeyToken=\"6595b64144ccf1df\""));
  EXPECT_THAT(assembly, HasSubstr("language=\"*\""));
  // Matched as text, so attribute order and spacing count too.
  EXPECT_THAT(manifest, HasSubstr("<requestedExecutionLevel level=\"asInvoker\" "
                                  "uiAccess=\"false\"/>"));
}

// The manifest as the system's own reader takes it, through an activation context made from it.
class ProgramManifest : public testing::Test {
 protected:
  void SetUp() override {
    ACTCTXW request{};
    request.cbSize = sizeof request;
    // Without this flag lpResourceName is ignored.
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = FPath.c_str();
    request.lpResourceName = CREATEPROCESS_MANIFEST_RESOURCE_ID;
    FContext = CreateActCtxW(&request);
    ASSERT_NE(FContext, INVALID_HANDLE_VALUE) << "error " << GetLastError();
  }
  void TearDown() override {
    // CreateActCtxW reports failure as INVALID_HANDLE_VALUE, not null, so the member starts with
    // that value as well.
    if (FContext != INVALID_HANDLE_VALUE) ReleaseActCtx(FContext);
  }

  // The context is queried by handle and never activated. "(none)" stands for any failed query,
  // including a value too long for the 128 characters, so a missing setting shows up readably in
  // the test's output.
  std::wstring Setting(const wchar_t* space, const wchar_t* name) const {
    wchar_t value[128] = {};
    SIZE_T written = 0;
    if (!QueryActCtxSettingsW(0, FContext, space, name, value, 128, &written)) return L"(none)";
    return value;
  }

  // The raw list of systems the manifest declares (its layout differs between system versions).
  std::string SupportedSystems() const {
    SIZE_T needed = 0;
    // This call has no buffer and is expected to fail; it is made for the size it leaves in
    // `needed`. If that stays 0, the second call fails too and the result is empty.
    QueryActCtxW(0, FContext, nullptr, CompatibilityInformationInActivationContext, nullptr, 0,
                 &needed);
    std::string info(needed, '\0');
    if (!QueryActCtxW(0, FContext, nullptr, CompatibilityInformationInActivationContext,
                      info.data(), info.size(), &needed))
      return {};
    return info;
  }

  const std::wstring FPath = ProgramPath();
  HANDLE FContext = INVALID_HANDLE_VALUE;
};

TEST_F(ProgramManifest, DeclaresPerMonitorDpiAwarenessAndTheSystemsFromWindows7To11) {
  EXPECT_EQ(Setting(L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"),
            L"PerMonitorV2, PerMonitor");
  EXPECT_EQ(Setting(L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"),
            L"true/pm");

  const std::string systems = SupportedSystems();
  const std::pair<const char*, GUID> expected[] = {
      {"7", {0x35138b9a, 0x5d96, 0x4fbd, {0x8e, 0x2d, 0xa2, 0x44, 0x02, 0x25, 0xf9, 0x3a}}},
      {"8", {0x4a2f28e3, 0x53b9, 0x4441, {0xba, 0x9c, 0xd6, 0x9d, 0x4a, 0x4a, 0x6e, 0x38}}},
      {"8.1", {0x1f676c76, 0x80e1, 0x4239, {0x95, 0xbb, 0x83, 0xd0, 0xf6, 0xd0, 0xda, 0x78}}},
      {"10 and 11",
       {0x8e0f7a12, 0xbfb3, 0x4fe8, {0xb9, 0xa5, 0x48, 0xfd, 0x50, 0xa1, 0x5a, 0x9a}}}};
  for (const auto& [system, id] : expected) {
    // Searches for each id as it lies in memory, where the leading fields are little-endian:
    // 0x35138b9a is looked for as 9a 8b 13 35. Finding the bytes anywhere is enough, so the list's
    // layout does not matter.
    const std::string bytes(reinterpret_cast<const char*>(&id), sizeof id);
    EXPECT_NE(systems.find(bytes), std::string::npos) << "Windows " << system << " is not declared";
  }
}

#pragma pack(push, 2)
// Follows the resource's byte layout: 4 single bytes, 2 words, a double word and a word make 14
// bytes. Default packing would pad this to 16 and misplace every entry after the first.
struct IconGroupEntry {
  BYTE width, height, colorCount, reserved;
  WORD planes, bitCount;
  DWORD bytes;
  WORD id;
};
// Takes 6 bytes, with the entries directly behind it.
struct IconGroupHeader {
  WORD reserved, type, count;
};
#pragma pack(pop)

TEST_F(ProgramResources, MainIconHasFiveSizesThatAllDecode) {
  const std::string_view group = Resource(RT_GROUP_ICON, L"MAINICON");
  ASSERT_GE(group.size(), sizeof(IconGroupHeader));
  const auto* header = reinterpret_cast<const IconGroupHeader*>(group.data());
  // Has to pass before the loop, since it shows that all the entries counted lie inside the
  // resource. Five icons need 6 + 5 * 14 = 76 bytes.
  ASSERT_EQ(group.size(), sizeof(IconGroupHeader) + header->count * sizeof(IconGroupEntry));
  const auto* entries = reinterpret_cast<const IconGroupEntry*>(header + 1);

  std::vector<int> sizes;
  for (WORD i = 0; i < header->count; ++i) {
    const IconGroupEntry& entry = entries[i];
    const int size = entry.width == 0 ? 256 : entry.width;  // 0 stands for 256
    sizes.push_back(size);
    SCOPED_TRACE(size);
    EXPECT_EQ(entry.width, entry.height);
    // The group holds only descriptions; each image is a resource of its own, found by the entry's
    // id.
    const std::string_view image = Resource(RT_ICON, MAKEINTRESOURCEW(entry.id));
    ASSERT_EQ(image.size(), entry.bytes);
    // The parameter is not const, hence the cast. 0x00030000 is the icon format version the
    // function requires, and passing the size asks for the image unscaled.
    HICON icon = CreateIconFromResourceEx(reinterpret_cast<PBYTE>(const_cast<char*>(image.data())),
                                          static_cast<DWORD>(image.size()), TRUE, 0x00030000, size,
                                          size, LR_DEFAULTCOLOR);
    EXPECT_TRUE(icon);
    if (icon) DestroyIcon(icon);
  }
  // Checks the order as well as the sizes.
  EXPECT_THAT(sizes, ElementsAre(16, 24, 32, 48, 256));
}

TEST_F(ProgramResources, VersionIs1000InUsEnglishWithNoStrings) {
  const std::wstring path = ProgramPath();
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));

  // VerQueryValueW returns pointers into `info`, so the buffer must outlive them.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // Each half packs two numbers, the higher in the upper word: 0x00010000 is 1.0, and with a low
  // half of 0 the version is 1.0.0.0.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translation), &length));
  // The length is in bytes, so this allows exactly one pair of language and code page.
  ASSERT_EQ(length, 2 * sizeof(WORD));
  EXPECT_EQ(translation[0], 0x0409);
  EXPECT_EQ(translation[1], 1252);

  void* strings = nullptr;
  // The block's name would be the pair above in hex: 0409, then 04E4 for 1252. The lookup has to
  // fail, as the program carries no such string.
  EXPECT_FALSE(
      VerQueryValueW(info.data(), L"\\StringFileInfo\\040904E4\\FileVersion", &strings, &length));
}

}  // namespace
