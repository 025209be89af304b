// SPDX-License-Identifier: MIT
#include "Win32Memo.h"

#include <commctrl.h>

#include "Win32.h"
#include "Win32Text.h"

namespace ui::win32 {
namespace {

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
    return code;
  }
  if (message == WM_NCDESTROY) RemoveWindowSubclass(window, DialogKeys, 0);
  return DefSubclassProc(window, message, wParam, lParam);
}

void Prepare(HWND window) {
  // The default limit (30,000 characters) would silently cut off appended lines.
  SendMessageW(window, EM_SETLIMITTEXT, 0, 0);
  SetWindowSubclass(window, DialogKeys, 0, 0);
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

Win32Memo::Win32Memo(const ChildPlace& place, const backend::MemoStyle& style)
    : FWordWrap(style.wordWrap),
      FVerticalScrollBar(style.verticalScrollBar),
      FHorizontalScrollBar(style.horizontalScrollBar),
      FStyle(Style()),
      FWindow(place, L"EDIT", FStyle, WS_EX_CLIENTEDGE) {
  Prepare(FWindow.Handle());
}

DWORD Win32Memo::Style() const {
  DWORD style = ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
  // An EDIT control wraps exactly when it neither scrolls nor has a horizontal scroll bar.
  if (!FWordWrap) style |= ES_AUTOHSCROLL;
  if (FVerticalScrollBar) style |= WS_VSCROLL;
  if (FHorizontalScrollBar) style |= WS_HSCROLL;
  if (FReadOnly) style |= ES_READONLY;
  return style;
}

void Win32Memo::Restyle() {
  const DWORD style = Style();
  if (style == FStyle) return;
  FStyle = style;
  FWindow.Recreate(style, WS_EX_CLIENTEDGE, [](HWND from, HWND to) {
    Prepare(to);
    SetWindowTextW(to, WindowText(from).c_str());
    // The caret stays where it was (after the last line added), for the user who types on.
    DWORD start = 0, end = 0;
    SendMessageW(from, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    SendMessageW(to, EM_SETSEL, start, static_cast<LPARAM>(end));
  });
}

void Win32Memo::SetWordWrap(bool wrap) {
  FWordWrap = wrap;
  Restyle();
}

void Win32Memo::SetVerticalScrollBar(bool shown) {
  FVerticalScrollBar = shown;
  Restyle();
}

void Win32Memo::SetHorizontalScrollBar(bool shown) {
  FHorizontalScrollBar = shown;
  Restyle();
}

void Win32Memo::SetReadOnly(bool readOnly) {
  if (readOnly == FReadOnly) return;
  FReadOnly = readOnly;
  FStyle = Style();  // the one style the control takes after it is made
  SendMessageW(Handle(), EM_SETREADONLY, readOnly, 0);
}

bool Win32Memo::EndsWithBreak() const {
  const auto lines = static_cast<int>(SendMessageW(Handle(), EM_GETLINECOUNT, 0, 0));
  const LRESULT lastLineStart =
      SendMessageW(Handle(), EM_LINEINDEX, static_cast<WPARAM>(lines - 1), 0);
  return lastLineStart == SendMessageW(Handle(), WM_GETTEXTLENGTH, 0, 0);
}

void Win32Memo::AppendLine(const UnicodeString& line) {
  // Text the user typed after the last break stays a line of its own.
  const std::wstring text = (EndsWithBreak() ? L"" : L"\r\n") + WithCrlfBreaks(line) + L"\r\n";
  // Like a user typing at the end: the caret follows, and the view with it. (A start of -1 would
  // only drop the selection and leave the caret where it was.)
  const LRESULT end = SendMessageW(Handle(), WM_GETTEXTLENGTH, 0, 0);
  SendMessageW(Handle(), EM_SETSEL, static_cast<WPARAM>(end), end);
  SendMessageW(Handle(), EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  if (Win32Form* form = Win32Form::FromHandle(GetParent(Handle()))) form->Announce(ToWide(line));
}

void Win32Memo::Clear() {
  SetWindowTextW(Handle(), L"");
}

void Win32Memo::SetLines(const std::vector<UnicodeString>& lines) {
  std::wstring text;
  for (const UnicodeString& line : lines) text += WithCrlfBreaks(line) + L"\r\n";
  SetWindowTextW(Handle(), text.c_str());
  // The caret after the last line, as appending them would leave it.
  const LRESULT end = SendMessageW(Handle(), WM_GETTEXTLENGTH, 0, 0);
  SendMessageW(Handle(), EM_SETSEL, static_cast<WPARAM>(end), end);
  SendMessageW(Handle(), EM_SCROLLCARET, 0, 0);
  if (Win32Form* form = Win32Form::FromHandle(GetParent(Handle()))) {
    for (const UnicodeString& line : lines) form->Announce(ToWide(line));
  }
}

int Win32Memo::DisplayedLineCount() {
  const auto lines = static_cast<int>(SendMessageW(Handle(), EM_GETLINECOUNT, 0, 0));
  // The empty line after the last break (or of an empty control) is not a line.
  return EndsWithBreak() ? lines - 1 : lines;
}

std::vector<UnicodeString> Win32Memo::Lines() const {
  const std::wstring text = WindowText(Handle());
  std::vector<UnicodeString> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(L"\r\n", start);
    if (end == std::wstring::npos) {
      if (start < text.size()) lines.push_back(FromWide(text.data() + start, text.size() - start));
      return lines;
    }
    lines.push_back(FromWide(text.data() + start, end - start));
    start = end + 2;
  }
}

}  // namespace ui::win32
