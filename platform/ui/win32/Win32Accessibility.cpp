// SPDX-License-Identifier: MIT
#include "Win32Accessibility.h"

#include <oleacc.h>

namespace ui::win32 {
namespace {

constexpr CLSID kAccPropServicesClass = {
    0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};
constexpr IID kAccPropServicesInterface = {
    0x6e26e776, 0x04f0, 0x495d, {0x80, 0xe4, 0x33, 0x30, 0x35, 0x2e, 0x31, 0x69}};
// UI Automation's LiveSetting, and its value Polite: spoken once the reader has finished.
constexpr MSAAPROPID kLiveSetting = {
    0xc12bcd8e, 0x2a8e, 0x4950, {0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb}};
constexpr LONG kPolite = 1;

// The annotation service that marks a window as a live region. COM is loaded only when the first
// message is said, not at every start-up, and only on the UI thread. Where it is missing, the
// changes are still reported, for screen readers that need no mark.
struct Services {
  bool tried = false;
  HMODULE ole32 = nullptr;
  bool comStarted = false;
  IAccPropServices* props = nullptr;
};
Services gServices;

template <class Function>
Function Ole32Function(const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(gServices.ole32, name)));
}

IAccPropServices* PropServices() {
  if (gServices.tried) return gServices.props;
  gServices.tried = true;
  gServices.ole32 = LoadLibraryW(L"ole32.dll");
  if (!gServices.ole32) return nullptr;
  const auto coInitializeEx = Ole32Function<HRESULT(WINAPI*)(void*, DWORD)>("CoInitializeEx");
  const auto coCreateInstance =
      Ole32Function<HRESULT(WINAPI*)(REFCLSID, IUnknown*, DWORD, REFIID, void**)>(
          "CoCreateInstance");
  if (!coInitializeEx || !coCreateInstance) return nullptr;
  // S_FALSE (already started on this thread) also needs its CoUninitialize.
  gServices.comStarted = SUCCEEDED(coInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  void* props = nullptr;
  if (SUCCEEDED(coCreateInstance(kAccPropServicesClass, nullptr, CLSCTX_INPROC_SERVER,
                                 kAccPropServicesInterface, &props))) {
    gServices.props = static_cast<IAccPropServices*>(props);
  }
  return gServices.props;
}

UniqueWindow CreateRegion(HWND form) {
  return UniqueWindow(CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_NOPREFIX, 0, 0,
                                      0, 0, form, nullptr, GetModuleHandleW(nullptr), nullptr));
}

}  // namespace

Announcer::~Announcer() {
  // Unmarked first: the regions' owners destroy them after this.
  for (std::size_t i = 0; i < FRegions.size(); ++i) {
    if (FMarked[i] && gServices.props)
      gServices.props->ClearHwndProps(FRegions[i].Get(), static_cast<DWORD>(OBJID_CLIENT),
                                      CHILDID_SELF, &kLiveSetting, 1);
  }
}

void Announcer::Say(const std::wstring& message) {
  if (!IsWindowVisible(FForm)) return;
  const std::size_t turn = FNext;
  FNext = (FNext + 1) % FRegions.size();
  // Each made when first needed, which is once the form is shown: none is on the way to its
  // first frame.
  if (!FRegions[turn]) FRegions[turn] = CreateRegion(FForm);
  HWND region = FRegions[turn].Get();
  if (!region) return;
  if (!FMarked[turn]) {
    FMarked[turn] = true;
    if (IAccPropServices* props = PropServices()) {
      VARIANT polite{};
      polite.vt = VT_I4;
      polite.lVal = kPolite;
      props->SetHwndProp(region, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, kLiveSetting,
                         polite);
    }
  }
  SetWindowTextW(region, message.c_str());
  NotifyWinEvent(EVENT_OBJECT_LIVEREGIONCHANGED, region, OBJID_CLIENT, CHILDID_SELF);
}

void EndAccessibility() {
  if (gServices.props) gServices.props->Release();
  if (gServices.comStarted) {
    if (const auto coUninitialize = Ole32Function<void(WINAPI*)()>("CoUninitialize"))
      coUninitialize();
  }
  if (gServices.ole32) FreeLibrary(gServices.ole32);
  gServices = Services{};
}

}  // namespace ui::win32
