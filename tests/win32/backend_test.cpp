// SPDX-License-Identifier: MIT
// The Win32 window layer in process: the memo's text and line count, the dialog keys, and the
// loop woken by the call queue. Windows are real, on Wine's display-less driver.

#include <windows.h>
// After <windows.h>, whose types it uses.
#include <oleacc.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <thread>

#include "../support/Watchdog.h"
#include "rtl/Thread.h"
#include "ui/Backend.h"
#include "ui/Form.h"
#include "ui/win32/Win32Child.h"
#include "ui/win32/Win32Controls.h"
#include "ui/win32/Win32Memo.h"

namespace {

using rtl::UnicodeString;
using testing::ElementsAre;
namespace backend = ui::backend;

HWND HandleOf(const backend::ControlPeer& peer) {
  return dynamic_cast<const ui::win32::WindowPeer&>(peer).Handle();
}

HWND HandleOf(const backend::FormPeer& form) {
  return dynamic_cast<const ui::win32::WindowPeer&>(form).Handle();
}

// Runs the real loop over what is posted so far: a call queued from another thread after it
// posts the wake message behind everything already posted, and ends the loop.
void RunPosted() {
  std::thread([] { rtl::TThread::Queue(nullptr, [] { backend::Quit(); }); }).join();
  testsupport::Watchdog watchdog("the loop over posted messages");
  backend::RunLoop();
}

class Win32Backend : public testing::Test {
 protected:
  static void SetUpTestSuite() { backend::Initialize(); }
  static void TearDownTestSuite() { backend::Finalize(); }

  void SetUp() override {
    FForm = backend::CreateForm({u"Win32Backend", 350, 325});
    FForm->SetFont({u"Tahoma", -11});
  }

  std::unique_ptr<backend::MemoPeer> Memo(int width = 334, int height = 193) {
    return FForm->CreateMemo({8, 128, width, height}, {.verticalScrollBar = true});
  }

  std::unique_ptr<backend::FormPeer> FForm;
};

TEST_F(Win32Backend, MemoGivesBackItsLinesAsAddedAndCountsNoEmptyLastLine) {
  auto memo = Memo();
  EXPECT_EQ(memo->DisplayedLineCount(), 0);
  EXPECT_TRUE(memo->Lines().empty());

  memo->AppendLine(u"memMsg");
  memo->AppendLine(u"线程启动...");
  memo->AppendLine(u"");
  memo->AppendLine(u"one\ntwo\r\nthree\rfour");  // any break becomes a line break
  EXPECT_THAT(memo->Lines(),
              ElementsAre(u"memMsg", u"线程启动...", u"", u"one", u"two", u"three", u"four"));
  EXPECT_EQ(memo->DisplayedLineCount(), 7);
  EXPECT_EQ(ui::win32::WindowText(HandleOf(*memo)).substr(0, 10), L"memMsg\r\n线程");

  memo->Clear();
  EXPECT_EQ(memo->DisplayedLineCount(), 0);
  memo->AppendLine(u"again");
  EXPECT_THAT(memo->Lines(), ElementsAre(u"again"));

  // Set in one go, as a layout sets them: read back as if added, the caret after them.
  memo->SetLines({u"memMsg", u"two\nthree", u""});
  EXPECT_THAT(memo->Lines(), ElementsAre(u"memMsg", u"two", u"three", u""));
  EXPECT_EQ(memo->DisplayedLineCount(), 4);
  DWORD caret = 0;
  SendMessageW(HandleOf(*memo), EM_GETSEL, reinterpret_cast<WPARAM>(&caret), 0);
  EXPECT_EQ(caret, static_cast<DWORD>(GetWindowTextLengthW(HandleOf(*memo))));
}

TEST_F(Win32Backend, MemoCountsAWrappedLineOncePerDisplayedLine) {
  auto memo = Memo(120, 193);
  const UnicodeString longLine(200, u'x');
  memo->AppendLine(u"short");
  memo->AppendLine(longLine);
  EXPECT_THAT(memo->Lines(), ElementsAre(u"short", longLine));
  EXPECT_GT(memo->DisplayedLineCount(), 3);
}

TEST_F(Win32Backend, MemoAppendsAtTheEndWhereverTheCaretIsAndKeepsEverything) {
  auto memo = Memo();

  memo->AppendLine(u"first");
  HWND edit = HandleOf(*memo);
  SendMessageW(edit, EM_SETSEL, 0, 2);  // a user's selection at the start
  memo->AppendLine(u"second");
  // Changing a style that needs a new control keeps the text.
  memo->SetHorizontalScrollBar(true);
  memo->SetHorizontalScrollBar(false);
  EXPECT_NE(GetWindowLongW(HandleOf(*memo), GWL_STYLE) & WS_VSCROLL, 0);
  memo->AppendLine(u"third");
  // Far past the default limit of an EDIT control (30,000 characters).
  const UnicodeString line(99, u'y');
  for (int i = 0; i < 500; ++i) memo->AppendLine(line);
  const auto lines = memo->Lines();
  ASSERT_EQ(lines.size(), 503u);
  EXPECT_THAT(std::vector(lines.begin(), lines.begin() + 3),
              ElementsAre(u"first", u"second", u"third"));
  EXPECT_EQ(lines.back(), line);
}

int gEditsMade = 0;

LRESULT CALLBACK CountEdits(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) {
    const wchar_t* className = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs->lpszClass;
    if (!IS_INTRESOURCE(className) && lstrcmpiW(className, L"EDIT") == 0) ++gEditsMade;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// EDIT controls made on this thread while `body` runs.
int EditControlsMadeDuring(const std::function<void()>& body) {
  gEditsMade = 0;
  HHOOK hook = SetWindowsHookExW(WH_CBT, CountEdits, nullptr, GetCurrentThreadId());
  body();
  if (hook) UnhookWindowsHookEx(hook);
  return gEditsMade;
}

class TLayoutForm final : public ui::TForm {
 public:
  TLayoutForm() : TForm("P") {}

 protected:
  void BindMembers(ui::TFormBinder&) override {}
};

// Scroll bars and wrapping are styles an EDIT control takes only as it is made.
TEST_F(Win32Backend, AMemoOfALayoutIsMadeOnceWithItsScrollBarsAndWrapping) {
  TLayoutForm form;
  const int made = EditControlsMadeDuring([&] {
    form.Load({{"p.layout",
                "form P\n  memMsg: TMemo\n    Lines = \"memMsg\"\n    ScrollBars = ssVertical\n"
                "    WordWrap = False\n  end\nend\n"}});
  });
  EXPECT_EQ(made, 1);
  const auto style = GetWindowLongW(HandleOf(form.FindControl("memMsg")->Peer()), GWL_STYLE);
  EXPECT_NE(style & WS_VSCROLL, 0);
  EXPECT_NE(style & ES_AUTOHSCROLL, 0);  // no wrapping
  EXPECT_EQ(style & WS_HSCROLL, 0);
}

// Keys arrive as they would from the keyboard: posted to the window with the focus.
void PressKey(WPARAM key) {
  HWND focus = GetFocus();
  PostMessageW(focus, WM_KEYDOWN, key, 1);
  PostMessageW(focus, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
  RunPosted();
}

// Typed text, as the keyboard's characters reach the window with the focus.
void Type(const std::wstring& text) {
  for (const wchar_t c : text) PostMessageW(GetFocus(), WM_CHAR, c, 1);
  RunPosted();
}

TEST_F(Win32Backend, TypedTextAndEnterInTheMemoMakeLinesOfTheirOwn) {
  auto memo = Memo();
  FForm->Show();
  RunPosted();
  ASSERT_EQ(GetFocus(), HandleOf(*memo));
  memo->AppendLine(u"memMsg");
  Type(L"hello");
  // A line added after text typed past the last break starts a line of its own.
  memo->AppendLine(u"线程启动...");
  EXPECT_THAT(memo->Lines(), ElementsAre(u"memMsg", u"hello", u"线程启动..."));
  EXPECT_EQ(memo->DisplayedLineCount(), 3);
  // Enter in the memo breaks the line where the caret is, as in any multi-line box.
  Type(L"one");
  PressKey(VK_RETURN);
  Type(L"two");
  EXPECT_THAT(memo->Lines(), ElementsAre(u"memMsg", u"hello", u"线程启动...", u"one", u"two"));
  EXPECT_EQ(memo->DisplayedLineCount(), 5);
  memo->AppendLine(u"Num:3");
  EXPECT_THAT(memo->Lines(),
              ElementsAre(u"memMsg", u"hello", u"线程启动...", u"one", u"two", u"Num:3"));
  EXPECT_EQ(memo->DisplayedLineCount(), 6);
}

TEST_F(Win32Backend, TabFollowsTheTabOrderAndEnterOrSpacePressTheFocusedButton) {
  auto memo = Memo();
  auto edit = FForm->CreateEdit({24, 24, 121, 21});
  auto button = FForm->CreateButton({200, 40, 75, 25});
  int presses = 0;
  button->SetOnClick([&] { ++presses; });
  // Made in another order than the tab order.
  FForm->SetTabOrder({memo.get(), button.get(), edit.get()});
  FForm->Show();
  RunPosted();
  ASSERT_EQ(GetFocus(), HandleOf(*memo)) << "the first control in tab order starts with focus";

  PressKey(VK_TAB);
  EXPECT_EQ(GetFocus(), HandleOf(*button));
  PressKey(VK_RETURN);
  EXPECT_EQ(presses, 1);
  PressKey(VK_SPACE);
  EXPECT_EQ(presses, 2);
  PressKey(VK_TAB);
  EXPECT_EQ(GetFocus(), HandleOf(*edit));
  PressKey(VK_RETURN);  // Enter elsewhere presses nothing
  EXPECT_EQ(presses, 2);
  PressKey(VK_TAB);
  EXPECT_EQ(GetFocus(), HandleOf(*memo));
  EXPECT_TRUE(memo->Lines().empty()) << "Tab typed into the memo";
  // Focus from a click, not from Tab, which also makes the button the default one.
  SetFocus(HandleOf(*button));
  PressKey(VK_RETURN);
  EXPECT_EQ(presses, 3);

  button->SetEnabled(false);
  button->Click();
  EXPECT_EQ(presses, 3);
}

TEST_F(Win32Backend, AFocusedButtonDisabledLeavesTheFocusWithTheFormAndGetsItBackWhenEnabled) {
  auto memo = Memo();
  auto edit = FForm->CreateEdit({24, 24, 121, 21});
  edit->SetText(u"100");
  auto button = FForm->CreateButton({200, 40, 75, 25});
  int presses = 0;
  button->SetOnClick([&] {
    ++presses;
    button->SetEnabled(false);  // as Count does while a run goes
  });
  FForm->SetTabOrder({memo.get(), button.get(), edit.get()});
  FForm->Show();
  RunPosted();
  HWND form = HandleOf(*FForm);

  PressKey(VK_TAB);
  ASSERT_EQ(GetFocus(), HandleOf(*button));
  PressKey(VK_SPACE);
  ASSERT_EQ(presses, 1);
  EXPECT_EQ(GetFocus(), form) << "while the button is disabled the form itself holds the focus";
  PressKey(VK_SPACE);
  PressKey(VK_RETURN);
  PressKey('7');
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(edit->Text(), u"100");
  EXPECT_THAT(memo->Lines(), ElementsAre());
  button->SetEnabled(true);
  EXPECT_EQ(GetFocus(), HandleOf(*button));
  PressKey(VK_RETURN);
  EXPECT_EQ(presses, 2);

  // Away from the window and back while the button is disabled: it still gets the focus back.
  HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100,
                               100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(other);
  SetActiveWindow(other);
  button->SetEnabled(true);
  EXPECT_EQ(GetActiveWindow(), other) << "enabling the button took the activation";
  SetActiveWindow(form);
  EXPECT_EQ(GetFocus(), HandleOf(*button));
  DestroyWindow(other);

  // The user moved the focus meanwhile: enabling the button leaves it where the user put it.
  PressKey(VK_SPACE);
  ASSERT_EQ(presses, 3);
  PressKey(VK_TAB);
  EXPECT_EQ(GetFocus(), HandleOf(*memo));
  button->SetEnabled(true);
  EXPECT_EQ(GetFocus(), HandleOf(*memo));
}

TEST_F(Win32Backend, FormHasItsCaptionAndClientSizeAndClosingHidesItAndTellsTheForm) {
  FForm->SetOwnsTaskbarButton(true);
  int closes = 0;
  FForm->SetOnClose([&] { ++closes; });
  FForm->Show();
  HWND window = HandleOf(*FForm);
  EXPECT_EQ(FindWindowW(nullptr, L"Win32Backend"), window);
  EXPECT_NE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
  HDC screen = GetDC(nullptr);
  const int dpiX = GetDeviceCaps(screen, LOGPIXELSX), dpiY = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  RECT client;
  GetClientRect(window, &client);
  EXPECT_EQ(client.right - client.left, MulDiv(350, dpiX, 96));
  EXPECT_EQ(client.bottom - client.top, MulDiv(325, dpiY, 96));

  FForm->Close();
  EXPECT_FALSE(FForm->Visible());
  EXPECT_TRUE(IsWindow(window));
  EXPECT_EQ(closes, 1);
}

RECT BoundsInParent(HWND control) {
  RECT bounds;
  GetWindowRect(control, &bounds);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&bounds), 2);
  return bounds;
}

TEST_F(Win32Backend, OnAMonitorOfAnotherScaleTheFormTakesTheSuggestedPlaceAndRescalesItsControls) {
  auto memo = Memo();
  auto button = FForm->CreateButton({200, 40, 75, 25});
  // Meets the button's left edge: at 120 dpi sizes scaled on their own would overlap by a pixel.
  auto edit = FForm->CreateEdit({10, 40, 190, 25});
  FForm->Show();
  HWND form = HandleOf(*FForm);
  for (const int dpi : {120, 144, 192, 96}) {
    SCOPED_TRACE(testing::Message() << dpi << " dpi");
    const auto scaled = [dpi](LONG pixels) { return MulDiv(pixels, dpi, 96); };
    // As the system sends it when the window is dragged onto the other monitor.
    RECT suggested{300, 200, 300 + scaled(366), 200 + scaled(364)};
    SendMessageW(form, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    RECT window;
    GetWindowRect(form, &window);
    EXPECT_EQ(window.left, suggested.left);
    EXPECT_EQ(window.top, suggested.top);
    EXPECT_EQ(window.right, suggested.right);
    EXPECT_EQ(window.bottom, suggested.bottom);
    for (const auto& [control, at96] : {std::pair{HandleOf(*memo), RECT{8, 128, 342, 321}},
                                        std::pair{HandleOf(*button), RECT{200, 40, 275, 65}},
                                        std::pair{HandleOf(*edit), RECT{10, 40, 200, 65}}}) {
      const RECT bounds = BoundsInParent(control);
      EXPECT_EQ(bounds.left, scaled(at96.left));
      EXPECT_EQ(bounds.top, scaled(at96.top));
      EXPECT_EQ(bounds.right, scaled(at96.right));
      EXPECT_EQ(bounds.bottom, scaled(at96.bottom));
      LOGFONTW font{};
      GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font,
                 &font);
      EXPECT_EQ(font.lfHeight, scaled(-11));
    }
  }
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

// The name the system's accessibility layer gives a window, as a screen reader asks for it.
std::wstring AccessibleName(HWND window) {
  IAccessible* accessible = nullptr;
  if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                        reinterpret_cast<void**>(&accessible))))
    return L"(no accessible object)";
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  std::wstring result = L"(no name)";
  if (accessible->get_accName(self, &name) == S_OK && name) result = name;
  SysFreeString(name);
  accessible->Release();
  return result;
}

TEST_F(Win32Backend, ControlsAreNamedByLabelsNeverShownThatStandJustBeforeThemInZOrder) {
  auto memo = Memo();
  auto edit = FForm->CreateEdit({24, 24, 121, 21});
  auto button = FForm->CreateButton({200, 40, 75, 25});
  button->SetCaption(u"Count");
  dynamic_cast<ui::win32::Win32Memo&>(*memo).SetAccessibleName(u"Log");
  dynamic_cast<ui::win32::Win32Edit&>(*edit).SetAccessibleName(u"Number");
  FForm->SetTabOrder({memo.get(), button.get(), edit.get()});
  memo->SetHorizontalScrollBar(true);  // a memo made afresh keeps its label
  FForm->Show();
  RunPosted();

  // Wine's accessibility layer, like the system's, names a control by the label before it.
  EXPECT_EQ(AccessibleName(HandleOf(*memo)), L"Log");
  EXPECT_EQ(AccessibleName(HandleOf(*edit)), L"Number");
  EXPECT_EQ(AccessibleName(HandleOf(*button)), L"Count");
  // Tab still walks the controls only.
  SetFocus(HandleOf(*memo));
  PressKey(VK_TAB);
  EXPECT_EQ(GetFocus(), HandleOf(*button));
  PressKey(VK_TAB);
  EXPECT_EQ(GetFocus(), HandleOf(*edit));
  // Nothing of it is seen: every other window shown on the form has no size.
  for (HWND child = GetWindow(HandleOf(*FForm), GW_CHILD); child;
       child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child) || child == HandleOf(*memo) || child == HandleOf(*edit) ||
        child == HandleOf(*button))
      continue;
    RECT bounds;
    GetWindowRect(child, &bounds);
    EXPECT_TRUE(IsRectEmpty(&bounds))
        << "a window of class " << testing::PrintToString(ClassOf(child)) << " is shown";
  }
}

TEST_F(Win32Backend, QueuedCallsRunFromTheLoopInOrderAndAFailureEndsIt) {
  std::vector<int> ran;
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) rtl::TThread::Queue(nullptr, [&ran, i] { ran.push_back(i); });
    rtl::TThread::Queue(nullptr, [] { throw std::runtime_error("from a queued call"); });
    rtl::TThread::Queue(nullptr, [&ran] { ran.push_back(100); });
  });
  worker.join();
  {
    testsupport::Watchdog watchdog("a loop ended by a failing call");
    EXPECT_THROW(backend::RunLoop(), std::runtime_error);
  }
  // The calls behind the failing one still ran, in their place.
  ASSERT_EQ(ran.size(), 101u);
  for (int i = 0; i <= 100; ++i) EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);

  backend::Quit();  // before the loop: it returns at once, and only that loop
  backend::RunLoop();
  RunPosted();
}

}  // namespace
