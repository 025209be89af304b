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
#include <string>
#include <thread>

#include "../support/Watchdog.h"
#include "rtl/Thread.h"
#include "ui/Application.h"
#include "ui/win32/Win32.h"

namespace {

using rtl::UnicodeString;
using testing::ElementsAre;
using ui::win32::HandleOf;

// A form of the test's own layout, made as the program makes its forms.
class TLayerForm final : public ui::TForm {
 public:
  TLayerForm() : TForm("Win32WindowLayer") {}

  ui::TMemo* memMsg = nullptr;
  ui::TEdit* edtNum = nullptr;
  ui::TButton* btnCount = nullptr;

 protected:
  void BindMembers(ui::TFormBinder& binder) override {
    if (FindControl("memMsg")) binder.Control("memMsg", memMsg);
    if (FindControl("edtNum")) binder.Control("edtNum", edtNum);
    if (FindControl("btnCount")) binder.Control("btnCount", btnCount);
  }
};

TLayerForm* gForm = nullptr;
std::string gLayout;  // the layout the next form is made from

}  // namespace

// The program's layouts are not linked in: the forms made here take the test's.
const std::vector<ui::TLayoutSource>& ui::EmbeddedLayouts() {
  static std::vector<TLayoutSource> sources(1);
  sources[0] = {"window_layer_test.layout", gLayout};
  return sources;
}

namespace {

ui::TApplication::Impl& Toolkit() {
  return ui::Application->Toolkit();
}

// Runs the real loop over what is posted so far: a call queued from another thread after it
// posts the wake message behind everything already posted, and ends the loop.
void RunPosted() {
  std::thread([] { rtl::TThread::Queue(nullptr, [] { Toolkit().Quit(); }); }).join();
  testsupport::Watchdog watchdog("the loop over posted messages");
  Toolkit().RunLoop();
}

// A control of the test's layout, in layout pixels.
std::string Control(const std::string& header, const ui::TBounds& b, int tabOrder,
                    const std::string& more) {
  return "  " + header + "\n    Left = " + std::to_string(b.left) +
         "\n    Top = " + std::to_string(b.top) + "\n    Width = " + std::to_string(b.width) +
         "\n    Height = " + std::to_string(b.height) +
         "\n    TabOrder = " + std::to_string(tabOrder) + "\n" + more + "  end\n";
}

// The controls where the tests put them, made in this order, tabbed through in another: the
// memo, the button, the number box. The memo has its vertical scroll bar.
std::string Memo(int width = 334, int height = 193, const std::string& more = "") {
  return Control("memMsg: TMemo", {8, 128, width, height}, 0,
                 "    ScrollBars = ssVertical\n" + more);
}

std::string Edit(const ui::TBounds& bounds = {24, 24, 121, 21}, const std::string& more = "") {
  return Control("edtNum: TEdit", bounds, 2, more);
}

std::string Button(const std::string& more = "") {
  return Control("btnCount: TButton", {200, 40, 75, 25}, 1, more);
}

// Counts a button's presses; `then` runs after each.
struct TPresses final : ui::TObject {
  int count = 0;
  std::function<void()> then;
  void Pressed(ui::TObject*) {
    ++count;
    if (then) then();
  }
};

class Win32WindowLayer : public testing::Test {
 protected:
  static void SetUpTestSuite() { ui::Application->Initialize(); }
  static void TearDownTestSuite() { ui::Application->Finalize(); }
  void TearDown() override { ui::Application->DestroyForms(); }

  // The test's form with these controls, made in the order given.
  static TLayerForm& MakeForm(const std::string& controls) {
    gLayout =
        "form Win32WindowLayer\n  Caption = \"Win32WindowLayer\"\n  ClientWidth = 350\n"
        "  ClientHeight = 325\n  Font.Name = \"Tahoma\"\n  Font.Height = -11\n" +
        controls + "end\n";
    ui::Application->CreateForm(gForm);
    return *gForm;
  }
};

TEST_F(Win32WindowLayer, MemoGivesBackItsLinesAsAddedAndCountsNoEmptyLastLine) {
  ui::TMemo& memo = *MakeForm(Memo()).memMsg;
  EXPECT_EQ(memo.Lines().Count(), 0);
  EXPECT_TRUE(memo.Lines().Strings().empty());

  memo.Lines().Add(u"memMsg");
  memo.Lines().Add(u"线程启动...");
  memo.Lines().Add(u"");
  memo.Lines().Add(u"one\ntwo\r\nthree\rfour");  // any break becomes a line break
  EXPECT_THAT(memo.Lines().Strings(),
              ElementsAre(u"memMsg", u"线程启动...", u"", u"one", u"two", u"three", u"four"));
  EXPECT_EQ(memo.Lines().Count(), 7);
  EXPECT_EQ(ui::win32::WindowText(HandleOf(memo)).substr(0, 10), L"memMsg\r\n线程");

  memo.Clear();
  EXPECT_EQ(memo.Lines().Count(), 0);
  memo.Lines().Add(u"again");
  EXPECT_THAT(memo.Lines().Strings(), ElementsAre(u"again"));

  // Set in one go, as a layout sets them: read back as if added, the caret after them.
  memo.Lines().SetStrings({u"memMsg", u"two\nthree", u""});
  EXPECT_THAT(memo.Lines().Strings(), ElementsAre(u"memMsg", u"two", u"three", u""));
  EXPECT_EQ(memo.Lines().Count(), 4);
  DWORD caret = 0;
  SendMessageW(HandleOf(memo), EM_GETSEL, reinterpret_cast<WPARAM>(&caret), 0);
  EXPECT_EQ(caret, static_cast<DWORD>(GetWindowTextLengthW(HandleOf(memo))));
}

TEST_F(Win32WindowLayer, MemoCountsAWrappedLineOncePerDisplayedLine) {
  ui::TMemo& memo = *MakeForm(Memo(120, 193)).memMsg;
  const UnicodeString longLine(200, u'x');
  memo.Lines().Add(u"short");
  memo.Lines().Add(longLine);
  EXPECT_THAT(memo.Lines().Strings(), ElementsAre(u"short", longLine));
  EXPECT_GT(memo.Lines().Count(), 3);
}

TEST_F(Win32WindowLayer, MemoAppendsAtTheEndWhereverTheCaretIsAndKeepsEverything) {
  ui::TMemo& memo = *MakeForm(Memo()).memMsg;

  memo.Lines().Add(u"first");
  SendMessageW(HandleOf(memo), EM_SETSEL, 0, 2);  // a user's selection at the start
  memo.Lines().Add(u"second");
  memo.Lines().Add(u"third");
  // Far past the default limit of an EDIT control (30,000 characters).
  const UnicodeString line(99, u'y');
  for (int i = 0; i < 500; ++i) memo.Lines().Add(line);
  const auto lines = memo.Lines().Strings();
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
TEST_F(Win32WindowLayer, AMemoOfALayoutIsMadeOnceWithItsScrollBarsAndWrapping) {
  TLayoutForm form;
  const int made = EditControlsMadeDuring([&] {
    form.Load({{"p.layout",
                "form P\n  memMsg: TMemo\n    Lines = \"memMsg\"\n    ScrollBars = ssVertical\n"
                "    WordWrap = False\n  end\nend\n"}});
  });
  EXPECT_EQ(made, 1);
  const auto style = GetWindowLongW(HandleOf(*form.FindControl("memMsg")), GWL_STYLE);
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

TEST_F(Win32WindowLayer, TypedTextAndEnterInTheMemoMakeLinesOfTheirOwn) {
  TLayerForm& form = MakeForm(Memo());
  ui::TMemo& memo = *form.memMsg;
  form.Show();
  RunPosted();
  ASSERT_EQ(GetFocus(), HandleOf(memo));
  memo.Lines().Add(u"memMsg");
  Type(L"hello");
  // A line added after text typed past the last break starts a line of its own.
  memo.Lines().Add(u"线程启动...");
  EXPECT_THAT(memo.Lines().Strings(), ElementsAre(u"memMsg", u"hello", u"线程启动..."));
  EXPECT_EQ(memo.Lines().Count(), 3);
  // Enter in the memo breaks the line where the caret is, as in any multi-line box.
  Type(L"one");
  PressKey(VK_RETURN);
  Type(L"two");
  EXPECT_THAT(memo.Lines().Strings(),
              ElementsAre(u"memMsg", u"hello", u"线程启动...", u"one", u"two"));
  EXPECT_EQ(memo.Lines().Count(), 5);
  memo.Lines().Add(u"Num:3");
  EXPECT_THAT(memo.Lines().Strings(),
              ElementsAre(u"memMsg", u"hello", u"线程启动...", u"one", u"two", u"Num:3"));
  EXPECT_EQ(memo.Lines().Count(), 6);
}

TEST_F(Win32WindowLayer, TabFollowsTheTabOrderAndEnterOrSpacePressTheFocusedButton) {
  // Made in another order than the tab order.
  TLayerForm& form = MakeForm(Memo() + Edit() + Button());
  ui::TMemo& memo = *form.memMsg;
  ui::TEdit& edit = *form.edtNum;
  ui::TButton& button = *form.btnCount;
  TPresses presses;
  button.SetOnClick({&presses, &TPresses::Pressed});
  form.Show();
  RunPosted();
  ASSERT_EQ(GetFocus(), HandleOf(memo)) << "the first control in tab order starts with focus";

  PressKey(VK_TAB);
  EXPECT_EQ(GetFocus(), HandleOf(button));
  PressKey(VK_RETURN);
  EXPECT_EQ(presses.count, 1);
  PressKey(VK_SPACE);
  EXPECT_EQ(presses.count, 2);
  PressKey(VK_TAB);
  EXPECT_EQ(GetFocus(), HandleOf(edit));
  PressKey(VK_RETURN);  // Enter elsewhere presses nothing
  EXPECT_EQ(presses.count, 2);
  PressKey(VK_TAB);
  EXPECT_EQ(GetFocus(), HandleOf(memo));
  EXPECT_TRUE(memo.Lines().Strings().empty()) << "Tab typed into the memo";
  // Focus from a click, not from Tab, which also makes the button the default one.
  SetFocus(HandleOf(button));
  PressKey(VK_RETURN);
  EXPECT_EQ(presses.count, 3);

  button.SetEnabled(false);
  button.Click();
  EXPECT_EQ(presses.count, 3);
}

struct TSelection {
  DWORD start = 0;
  DWORD stop = 0;
  bool operator==(const TSelection&) const = default;
};

TSelection SelectionOf(const ui::TMemo& memo) {
  TSelection selection;
  SendMessageW(HandleOf(memo), EM_GETSEL, reinterpret_cast<WPARAM>(&selection.start),
               reinterpret_cast<LPARAM>(&selection.stop));
  return selection;
}

DWORD EndOf(const ui::TMemo& memo) {
  return static_cast<DWORD>(GetWindowTextLengthW(HandleOf(memo)));
}

// Whether the memo's caret is drawn just before its character `index`.
bool CaretBefore(const ui::TMemo& memo, DWORD index) {
  POINT caret{};
  if (!GetCaretPos(&caret)) return false;
  const LRESULT place = SendMessageW(HandleOf(memo), EM_POSFROMCHAR, index, 0);
  return caret.x == static_cast<short>(LOWORD(place)) &&
         caret.y == static_cast<short>(HIWORD(place));
}

// The dialog keys would select the whole log as Tab enters it, and the next key would replace it.
TEST_F(Win32WindowLayer, TabIntoTheMemoSelectsNothingSoTheNextKeyAddsToIt) {
  TLayerForm& form = MakeForm(Memo() + Edit() + Button());
  ui::TMemo& memo = *form.memMsg;
  form.Show();
  RunPosted();
  memo.Lines().Add(u"memMsg");
  memo.Lines().Add(u"Num:3");
  SetFocus(HandleOf(*form.edtNum));
  PressKey(VK_TAB);
  ASSERT_EQ(GetFocus(), HandleOf(memo));
  EXPECT_EQ(SelectionOf(memo), (TSelection{EndOf(memo), EndOf(memo)}));
  Type(L"x");
  EXPECT_THAT(memo.Lines().Strings(), ElementsAre(u"memMsg", u"Num:3", u"x"));
}

// A line added is still the last, but the user's selection, caret and view stay where they were,
// unless the caret was at the end: then it and the view follow the end.
TEST_F(Win32WindowLayer, ALineAddedLeavesTheUsersPlaceInTheMemo) {
  TLayerForm& form = MakeForm(Memo());
  ui::TMemo& memo = *form.memMsg;
  form.Show();
  RunPosted();
  ASSERT_EQ(GetFocus(), HandleOf(memo));
  for (int line = 0; line < 300; ++line) memo.Lines().Add(u"line");
  HWND handle = HandleOf(memo);

  SendMessageW(handle, EM_SETSEL, 5, 9);  // the second line, selected
  SendMessageW(handle, EM_SCROLLCARET, 0, 0);
  SendMessageW(handle, EM_LINESCROLL, 0, 20);
  const LRESULT reading = SendMessageW(handle, EM_GETFIRSTVISIBLELINE, 0, 0);
  ASSERT_GT(reading, 0);
  for (int line = 0; line < 20; ++line) memo.Lines().Add(u"more");
  EXPECT_EQ(SelectionOf(memo), (TSelection{5, 9}));
  EXPECT_EQ(SendMessageW(handle, EM_GETFIRSTVISIBLELINE, 0, 0), reading);
  EXPECT_EQ(memo.Lines().Strings().back(), u"more");
  // Made backwards, the caret at its start: Shift and an arrow go on moving that end.
  SendMessageW(handle, EM_SETSEL, 9, 5);
  ASSERT_TRUE(CaretBefore(memo, 5));
  memo.Lines().Add(u"more");
  EXPECT_EQ(SelectionOf(memo), (TSelection{5, 9}));
  EXPECT_TRUE(CaretBefore(memo, 5));

  // Typed with the keyboard at the top, during lines arriving: it goes on at the top.
  SendMessageW(handle, EM_SETSEL, 0, 0);
  Type(L"A");
  memo.Lines().Add(u"Num:3");
  Type(L"B");
  EXPECT_EQ(memo.Lines().Strings().front(), u"ABline");
  // Ctrl+Z takes back only what was typed since the last line came in.
  Type(L"\x1a");
  EXPECT_EQ(memo.Lines().Strings().front(), u"Aline");
  EXPECT_EQ(memo.Lines().Strings().back(), u"Num:3");

  SendMessageW(handle, EM_SETSEL, EndOf(memo), static_cast<LPARAM>(EndOf(memo)));
  SendMessageW(handle, EM_SCROLLCARET, 0, 0);
  const LRESULT atEnd = SendMessageW(handle, EM_GETFIRSTVISIBLELINE, 0, 0);
  for (int line = 0; line < 20; ++line) memo.Lines().Add(u"newest");
  EXPECT_EQ(SelectionOf(memo), (TSelection{EndOf(memo), EndOf(memo)}));
  // Scrolled on with the lines, give or take the one a scroll to the caret may leave.
  EXPECT_NEAR(SendMessageW(handle, EM_GETFIRSTVISIBLELINE, 0, 0), atEnd + 20, 1);
}

TEST_F(Win32WindowLayer, AFocusedButtonDisabledLeavesTheFocusWithTheFormAndGetsItBackWhenEnabled) {
  TLayerForm& form = MakeForm(Memo() + Edit({24, 24, 121, 21}, "    Text = \"100\"\n") + Button());
  ui::TMemo& memo = *form.memMsg;
  ui::TEdit& edit = *form.edtNum;
  ui::TButton& button = *form.btnCount;
  TPresses presses;
  presses.then = [&button] { button.SetEnabled(false); };  // as Count does while a run goes
  button.SetOnClick({&presses, &TPresses::Pressed});
  form.Show();
  RunPosted();
  HWND window = HandleOf(form);

  PressKey(VK_TAB);
  ASSERT_EQ(GetFocus(), HandleOf(button));
  PressKey(VK_SPACE);
  ASSERT_EQ(presses.count, 1);
  EXPECT_EQ(GetFocus(), window) << "while the button is disabled the form itself holds the focus";
  PressKey(VK_SPACE);
  PressKey(VK_RETURN);
  PressKey('7');
  EXPECT_EQ(presses.count, 1);
  EXPECT_EQ(edit.Text(), u"100");
  EXPECT_THAT(memo.Lines().Strings(), ElementsAre());
  button.SetEnabled(true);
  EXPECT_EQ(GetFocus(), HandleOf(button));
  PressKey(VK_RETURN);
  EXPECT_EQ(presses.count, 2);

  // Away from the window and back while the button is disabled: it still gets the focus back.
  HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100,
                               100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(other);
  SetActiveWindow(other);
  button.SetEnabled(true);
  EXPECT_EQ(GetActiveWindow(), other) << "enabling the button took the activation";
  SetActiveWindow(window);
  EXPECT_EQ(GetFocus(), HandleOf(button));
  DestroyWindow(other);

  // The user moved the focus meanwhile: enabling the button leaves it where the user put it.
  PressKey(VK_SPACE);
  ASSERT_EQ(presses.count, 3);
  PressKey(VK_TAB);
  EXPECT_EQ(GetFocus(), HandleOf(memo));
  button.SetEnabled(true);
  EXPECT_EQ(GetFocus(), HandleOf(memo));
}

TEST_F(Win32WindowLayer, FormHasItsCaptionAndClientSizeAndClosingHidesItAndEndsTheLoop) {
  ui::Application->SetMainFormOnTaskBar(true);
  TLayerForm& form = MakeForm("");
  ui::Application->SetMainFormOnTaskBar(false);
  ASSERT_EQ(ui::Application->MainForm(), &form);
  form.Show();
  HWND window = HandleOf(form);
  EXPECT_EQ(FindWindowW(nullptr, L"Win32WindowLayer"), window);
  EXPECT_NE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
  HDC screen = GetDC(nullptr);
  const int dpiX = GetDeviceCaps(screen, LOGPIXELSX), dpiY = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  RECT client;
  GetClientRect(window, &client);
  EXPECT_EQ(client.right - client.left, MulDiv(350, dpiX, 96));
  EXPECT_EQ(client.bottom - client.top, MulDiv(325, dpiY, 96));

  form.Close();
  EXPECT_FALSE(form.Visible());
  EXPECT_TRUE(IsWindow(window));
  EXPECT_TRUE(Toolkit().quitRequested) << "the main form's close did not end the loop";
  testsupport::Watchdog watchdog("a loop its main form's close ended");
  Toolkit().RunLoop();  // returns at once
}

RECT BoundsInParent(HWND control) {
  RECT bounds;
  GetWindowRect(control, &bounds);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&bounds), 2);
  return bounds;
}

TEST_F(Win32WindowLayer,
       OnAMonitorOfAnotherScaleTheFormTakesTheSuggestedPlaceAndRescalesItsControls) {
  // The number box meets the button's left edge: at 120 dpi sizes scaled on their own would
  // overlap by a pixel.
  TLayerForm& made = MakeForm(Memo() + Button() + Edit({10, 40, 190, 25}));
  made.Show();
  HWND form = HandleOf(made);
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
    for (const auto& [control, at96] : {std::pair{HandleOf(*made.memMsg), RECT{8, 128, 342, 321}},
                                        std::pair{HandleOf(*made.btnCount), RECT{200, 40, 275, 65}},
                                        std::pair{HandleOf(*made.edtNum), RECT{10, 40, 200, 65}}}) {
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

TEST_F(Win32WindowLayer, ControlsAreNamedByLabelsNeverShownThatStandJustBeforeThemInZOrder) {
  TLayerForm& form = MakeForm(Memo(334, 193, "    AccessibleName = \"Log\"\n") +
                              Edit({24, 24, 121, 21}, "    AccessibleName = \"Number\"\n") +
                              Button("    Caption = \"Count\"\n"));
  HWND memo = HandleOf(*form.memMsg), edit = HandleOf(*form.edtNum),
       button = HandleOf(*form.btnCount);
  form.Show();
  RunPosted();

  // Wine's accessibility layer, like the system's, names a control by the label before it.
  EXPECT_EQ(AccessibleName(memo), L"Log");
  EXPECT_EQ(AccessibleName(edit), L"Number");
  EXPECT_EQ(AccessibleName(button), L"Count");
  // Tab still walks the controls only.
  SetFocus(memo);
  PressKey(VK_TAB);
  EXPECT_EQ(GetFocus(), button);
  PressKey(VK_TAB);
  EXPECT_EQ(GetFocus(), edit);
  // Nothing of it is seen: every other window shown on the form has no size.
  for (HWND child = GetWindow(HandleOf(form), GW_CHILD); child;
       child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child) || child == memo || child == edit || child == button) continue;
    RECT bounds;
    GetWindowRect(child, &bounds);
    EXPECT_TRUE(IsRectEmpty(&bounds))
        << "a window of class " << testing::PrintToString(ClassOf(child)) << " is shown";
  }
}

TEST_F(Win32WindowLayer, QueuedCallsRunFromTheLoopInOrderAndAFailureEndsIt) {
  std::vector<int> ran;
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) rtl::TThread::Queue(nullptr, [&ran, i] { ran.push_back(i); });
    rtl::TThread::Queue(nullptr, [] { throw std::runtime_error("from a queued call"); });
    rtl::TThread::Queue(nullptr, [&ran] { ran.push_back(100); });
  });
  worker.join();
  {
    testsupport::Watchdog watchdog("a loop ended by a failing call");
    EXPECT_THROW(Toolkit().RunLoop(), std::runtime_error);
  }
  // The calls behind the failing one still ran, in their place.
  ASSERT_EQ(ran.size(), 101u);
  for (int i = 0; i <= 100; ++i) EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);

  Toolkit().Quit();  // before the loop: it returns at once, and only that loop
  Toolkit().RunLoop();
  RunPosted();
}

}  // namespace
