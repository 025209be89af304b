// SPDX-License-Identifier: MIT
// The Win32 half of the controls: EDIT controls for the memo (multi-line, text limit lifted) and
// the number box, a BUTTON for the button.
#include <windows.h>
// After <windows.h>, whose types it uses.
#include <commctrl.h>

#include <system_error>
#include <utility>

#include "Win32.h"

namespace ui {

// A multi-line EDIT control. Its text ends in a line break, as it does when lines are added one
// by one: each line is "text\r\n", and the empty line after the last break is not a line. The
// user may type after the last break; a line added then starts on a line of its own. Word wrap and
// the scroll bars are fixed when an EDIT control is made: the memo is made with them.
struct TMemo::Impl final : TControl::Impl {
  Impl(const TMemo& memo, TForm::Impl& form, const TMemoStyle& style);

  void AppendLine(const UnicodeString& line);
  void SetLines(const std::vector<UnicodeString>& lines);
  // Lines as the control shows them: a wrapped line counts once per displayed line.
  int DisplayedLineCount() const;
  std::vector<UnicodeString> Lines() const;
  // Whether the text ends in a line break (or is empty): typed text may have left it otherwise.
  bool EndsWithBreak() const;
  // Whether the caret stands before the character at `index`. EM_GETSEL gives a selection's ends
  // in order; only the caret, shown while the control has the focus, says which end moves.
  bool CaretAt(DWORD index) const;

  TForm::Impl& parent;  // the form, which speaks each line as it comes in
};

// A single-line EDIT control.
struct TEdit::Impl final : TControl::Impl {
  Impl(const TEdit& edit, TForm::Impl& form)
      : TControl::Impl(edit, form, L"EDIT", ES_AUTOHSCROLL, WS_EX_CLIENTEDGE) {}
};

namespace win32 {
namespace {

constexpr DWORD kChildStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
constexpr wchar_t kChildProperty[] = L"QuorlinChild";
constexpr wchar_t kButtonProperty[] = L"QuorlinButton";

// Edges are scaled, not sizes: controls that meet in the layout meet on the screen at any scale.
RECT ScaledRect(const TBounds& bounds, int dpi) {
  return RECT{Scaled(bounds.left, dpi), Scaled(bounds.top, dpi),
              Scaled(bounds.left + bounds.width, dpi), Scaled(bounds.top + bounds.height, dpi)};
}

DWORD MemoStyle(const TMemoStyle& style) {
  DWORD bits = ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
  // An EDIT control wraps exactly when it neither scrolls nor has a horizontal scroll bar.
  if (!style.wordWrap) bits |= ES_AUTOHSCROLL;
  if (style.VerticalScrollBar()) bits |= WS_VSCROLL;
  if (style.HorizontalScrollBar()) bits |= WS_HSCROLL;
  return bits;
}

// Tab moves on to the next control rather than typing a tab into the log; Enter stays with the
// log and breaks the line (with ES_WANTRETURN: without it an EDIT control inside a dialog's
// keyboard handling drops the Enter).
LRESULT CALLBACK DialogKeys(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                            DWORD_PTR) {
  if (message == WM_GETDLGCODE) {
    LRESULT code = DefSubclassProc(window, message, wParam, lParam);
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_TAB)
      code &= ~static_cast<LRESULT>(DLGC_WANTALLKEYS | DLGC_WANTTAB);
    else if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN)
      code |= DLGC_WANTMESSAGE;
    // Otherwise the dialog keys select the whole log as Tab enters it, and the next key typed
    // would replace it: the caret stays where it was.
    return code & ~static_cast<LRESULT>(DLGC_HASSETSEL);
  }
  if (message == WM_NCDESTROY) RemoveWindowSubclass(window, DialogKeys, 0);
  return DefSubclassProc(window, message, wParam, lParam);
}

// Every break in a line becomes CRLF, the only break an EDIT control shows as one.
std::wstring WithCrlfBreaks(const UnicodeString& line) {
  std::wstring text;
  text.reserve(line.size() + 2);
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char16_t c = line[i];
    if (c == u'\r' || c == u'\n') {
      text += L"\r\n";
      if (c == u'\r' && i + 1 < line.size() && line[i + 1] == u'\n') ++i;
    } else {
      text += static_cast<wchar_t>(c);
    }
  }
  return text;
}

}  // namespace

std::wstring WindowText(HWND window) {
  std::wstring buffer(256, L'\0');
  for (;;) {
    const auto copied = static_cast<std::size_t>(
        SendMessageW(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data())));
    // A full buffer may have cut the text short.
    if (copied + 1 < buffer.size()) {
      buffer.resize(copied);
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace win32

TControl::Impl::Impl(const TControl& control, TForm::Impl& form, const wchar_t* className,
                     DWORD style, DWORD exStyle)
    : owner(control) {
  const RECT rect = win32::ScaledRect(control.Bounds(), form.dpi);
  handle.Reset(CreateWindowExW(exStyle, className, L"", win32::kChildStyle | style, rect.left,
                               rect.top, rect.right - rect.left, rect.bottom - rect.top,
                               form.Handle(),
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(form.nextControlId++)),
                               GetModuleHandleW(nullptr), nullptr));
  if (!handle) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "cannot create a control window");
  }
  SetPropW(Handle(), win32::kChildProperty, this);
  if (form.font)
    SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(form.font.Get()), FALSE);
}

TControl::Impl::~Impl() {
  RemovePropW(Handle(), win32::kChildProperty);
}

TControl::Impl* TControl::Impl::FromHandle(HWND window) {
  return static_cast<Impl*>(GetPropW(window, win32::kChildProperty));
}

void TControl::Impl::Place() const {
  const TForm::Impl* form = TForm::Impl::FromHandle(GetParent(Handle()));
  const RECT rect =
      win32::ScaledRect(owner.Bounds(), form ? form->dpi : win32::WindowDpi(Handle()));
  SetWindowPos(Handle(), nullptr, rect.left, rect.top, rect.right - rect.left,
               rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TControl::Impl::SetLabel(const std::wstring& text) {
  if (label) {
    SetWindowTextW(label.Get(), text.c_str());
    return;
  }
  label.Reset(CreateWindowExW(0, L"STATIC", text.c_str(), WS_CHILD | SS_NOPREFIX, 0, 0, 0, 0,
                              GetParent(Handle()), nullptr, GetModuleHandleW(nullptr), nullptr));
  PlaceLabel();
}

void TControl::Impl::PlaceLabel() const {
  if (!label) return;
  HWND before = GetWindow(Handle(), GW_HWNDPREV);
  if (before == label.Get()) return;
  SetWindowPos(label.Get(), before ? before : HWND_TOP, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TControl::Impl::PlaceAfter(HWND previous) const {
  HWND next =
      previous ? GetWindow(previous, GW_HWNDNEXT) : GetWindow(GetParent(Handle()), GW_CHILD);
  if (next && next == label.Get()) next = GetWindow(next, GW_HWNDNEXT);
  if (next != Handle()) {
    SetWindowPos(Handle(), previous ? previous : HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  PlaceLabel();
}

void TControl::SetBounds(const TBounds& value) {
  FBounds = value;
  Toolkit().Place();
}

bool TControl::Enabled() const {
  return IsWindowEnabled(Toolkit().Handle()) != FALSE;
}

void TControl::SetEnabled(bool value) {
  TForm::Impl::EnableControl(Toolkit().Handle(), value);
}

void TControl::SetAccessibleName(const UnicodeString& value) {
  FAccessibleName = value;
  Impl& impl = Toolkit();
  if (!impl.namedByItsText) impl.SetLabel(win32::ToWide(value));
}

TMemo::Impl::Impl(const TMemo& memo, TForm::Impl& form, const TMemoStyle& style)
    : TControl::Impl(memo, form, L"EDIT", win32::MemoStyle(style), WS_EX_CLIENTEDGE), parent(form) {
  // The default limit (30,000 characters) would silently cut off appended lines.
  SendMessageW(Handle(), EM_SETLIMITTEXT, 0, 0);
  SetWindowSubclass(Handle(), win32::DialogKeys, 0, 0);
}

bool TMemo::Impl::EndsWithBreak() const {
  const auto lines = static_cast<int>(SendMessageW(Handle(), EM_GETLINECOUNT, 0, 0));
  const LRESULT lastLineStart =
      SendMessageW(Handle(), EM_LINEINDEX, static_cast<WPARAM>(lines - 1), 0);
  return lastLineStart == SendMessageW(Handle(), WM_GETTEXTLENGTH, 0, 0);
}

bool TMemo::Impl::CaretAt(DWORD index) const {
  POINT caret{};
  if (GetFocus() != Handle() || !GetCaretPos(&caret)) return false;
  const LRESULT place = SendMessageW(Handle(), EM_POSFROMCHAR, index, 0);
  return place != -1 && caret.x == static_cast<short>(LOWORD(place)) &&
         caret.y == static_cast<short>(HIWORD(place));
}

void TMemo::Impl::AppendLine(const UnicodeString& line) {
  // Text the user typed after the last break stays a line of its own.
  const std::wstring text =
      (EndsWithBreak() ? L"" : L"\r\n") + win32::WithCrlfBreaks(line) + L"\r\n";
  // The user's place: a caret at the end follows the line, as in a terminal; any other caret or
  // selection, and the view, stay where the user left them.
  DWORD start = 0;
  DWORD stop = 0;
  SendMessageW(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
               reinterpret_cast<LPARAM>(&stop));
  const bool backwards = start != stop && CaretAt(start);
  const auto firstVisible = SendMessageW(Handle(), EM_GETFIRSTVISIBLELINE, 0, 0);
  const LRESULT end = SendMessageW(Handle(), WM_GETTEXTLENGTH, 0, 0);
  const bool following = start == stop && static_cast<LRESULT>(stop) == end;
  // The line goes in where the caret is, so the caret goes to the end first. Without undo: the
  // user's typing is theirs to undo, the program's lines are not.
  SendMessageW(Handle(), EM_SETSEL, static_cast<WPARAM>(end), end);
  SendMessageW(Handle(), EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  if (!following) {
    if (backwards) std::swap(start, stop);
    SendMessageW(Handle(), EM_SETSEL, start, static_cast<LPARAM>(stop));
    const auto scrolled = SendMessageW(Handle(), EM_GETFIRSTVISIBLELINE, 0, 0);
    SendMessageW(Handle(), EM_LINESCROLL, 0, firstVisible - scrolled);
  }
  parent.Announce(win32::ToWide(line));
}

void TMemo::Impl::SetLines(const std::vector<UnicodeString>& lines) {
  std::wstring text;
  for (const UnicodeString& line : lines) text += win32::WithCrlfBreaks(line) + L"\r\n";
  SetWindowTextW(Handle(), text.c_str());
  // The caret after the last line, as appending them would leave it.
  const LRESULT end = SendMessageW(Handle(), WM_GETTEXTLENGTH, 0, 0);
  SendMessageW(Handle(), EM_SETSEL, static_cast<WPARAM>(end), end);
  SendMessageW(Handle(), EM_SCROLLCARET, 0, 0);
  for (const UnicodeString& line : lines) parent.Announce(win32::ToWide(line));
}

int TMemo::Impl::DisplayedLineCount() const {
  const auto lines = static_cast<int>(SendMessageW(Handle(), EM_GETLINECOUNT, 0, 0));
  // The empty line after the last break (or of an empty control) is not a line.
  return EndsWithBreak() ? lines - 1 : lines;
}

std::vector<UnicodeString> TMemo::Impl::Lines() const {
  const std::wstring text = win32::WindowText(Handle());
  std::vector<UnicodeString> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(L"\r\n", start);
    if (end == std::wstring::npos) {
      if (start < text.size())
        lines.push_back(win32::FromWide(text.data() + start, text.size() - start));
      return lines;
    }
    lines.push_back(win32::FromWide(text.data() + start, end - start));
    start = end + 2;
  }
}

TMemo::TMemo(std::string name, TForm& form, const TBounds& bounds, TMemoStyle style)
    : TControl(std::move(name), bounds), FStyle(style) {
  FImpl.Make(*this, form.Toolkit(), style);
}

TControl::Impl& TMemo::Toolkit() const {
  return *FImpl;
}

void TMemo::Clear() {
  SetWindowTextW(FImpl->Handle(), L"");
}

void TMemo::SetReadOnly(bool value) {
  if (value == FReadOnly) return;
  FReadOnly = value;
  SendMessageW(FImpl->Handle(), EM_SETREADONLY, value, 0);
}

int TMemoLines::Count() const {
  return FMemo.FImpl->DisplayedLineCount();
}

void TMemoLines::Add(const UnicodeString& line) {
  FMemo.FImpl->AppendLine(line);
}

std::vector<UnicodeString> TMemoLines::Strings() const {
  return FMemo.FImpl->Lines();
}

void TMemoLines::SetStrings(const std::vector<UnicodeString>& lines) {
  FMemo.FImpl->SetLines(lines);
}

TEdit::TEdit(std::string name, TForm& form, const TBounds& bounds)
    : TControl(std::move(name), bounds) {
  FImpl.Make(*this, form.Toolkit());
}

TControl::Impl& TEdit::Toolkit() const {
  return *FImpl;
}

UnicodeString TEdit::Text() const {
  const std::wstring text = win32::WindowText(FImpl->Handle());
  return win32::FromWide(text.data(), text.size());
}

void TEdit::SetText(const UnicodeString& value) {
  SetWindowTextW(FImpl->Handle(), win32::ToWide(value).c_str());
}

TButton::Impl::Impl(TButton& control, TForm::Impl& form)
    : TControl::Impl(control, form, L"BUTTON", BS_PUSHBUTTON, 0), button(control) {
  namedByItsText = true;
  SetPropW(Handle(), win32::kButtonProperty, this);
}

TButton::Impl::~Impl() {
  RemovePropW(Handle(), win32::kButtonProperty);
}

TButton::Impl* TButton::Impl::FromHandle(HWND window) {
  return static_cast<Impl*>(GetPropW(window, win32::kButtonProperty));
}

void TButton::Impl::Clicked() const {
  if (button.FOnClick.Assigned()) button.FOnClick(&button);
}

TButton::TButton(std::string name, TForm& form, const TBounds& bounds)
    : TControl(std::move(name), bounds) {
  FImpl.Make(*this, form.Toolkit());
}

TControl::Impl& TButton::Toolkit() const {
  return *FImpl;
}

void TButton::SetCaption(const UnicodeString& value) {
  FCaption = value;
  SetWindowTextW(FImpl->Handle(), win32::ToWide(value).c_str());
}

void TButton::Click() {
  // A disabled button takes no press, as none reaches it from the mouse or the keyboard.
  if (Enabled()) SendMessageW(FImpl->Handle(), BM_CLICK, 0, 0);
}

}  // namespace ui
