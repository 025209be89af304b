// SPDX-License-Identifier: MIT
// The program's start-up as main() of quorlin.exe runs it, with its resources, stamped between
// the stages: main entered, Application->Initialize done, FrmMain built, and the first turn of
// the message loop, which comes once Run has shown and painted the window. The stamps go to the
// file named by the first argument when the program ends.

#include <windows.h>

#include <vector>

#include "StampFile.h"
#include "uFrmMain.h"
#include "ui/Application.h"

namespace {

constexpr wchar_t kClassName[] = L"QuorlinBenchFirstTurn";
constexpr UINT kFirstTurn = WM_APP + 1;

std::vector<bench::TClock::time_point> gMoments;

LRESULT CALLBACK FirstTurnProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kFirstTurn) return DefWindowProcW(window, message, wParam, lParam);
  gMoments.push_back(bench::TClock::now());
  return 0;
}

// A message-only window with a message already waiting: the loop fetches it on its first turn.
HWND PostForFirstTurn() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = FirstTurnProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kClassName;
  RegisterClassExW(&windowClass);
  HWND window = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                windowClass.hInstance, nullptr);
  if (window) PostMessageW(window, kFirstTurn, 0, 0);
  return window;
}

}  // namespace

int main(int argc, char** argv) {
  gMoments.reserve(4);
  gMoments.push_back(bench::TClock::now());
  ui::Application->Initialize();
  gMoments.push_back(bench::TClock::now());
  ui::Application->SetMainFormOnTaskBar(true);
  ui::Application->CreateForm(FrmMain);
  gMoments.push_back(bench::TClock::now());
  HWND firstTurn = PostForFirstTurn();
  ui::Application->Run();
  ui::Application->Finalize();
  if (firstTurn) DestroyWindow(firstTurn);
  if (argc > 1) bench::WriteStamps(argv[1], gMoments);
  return 0;
}
