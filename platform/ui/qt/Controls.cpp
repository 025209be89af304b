// SPDX-License-Identifier: MIT
#include "Qt.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>

#include "QtText.h"

namespace ui::qt {

QtMemo::QtMemo(QWidget* parent, Announcer& announcer)
    : FEdit(new QPlainTextEdit(parent)), FAnnouncer(announcer) {
  // Tab moves on to the next control rather than typing a tab into the log.
  FEdit->setTabChangesFocus(true);
  FEdit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // The widget is the connection's context: the connection goes with it, before this peer.
  QObject::connect(FEdit->document(), &QTextDocument::contentsChanged, FEdit.get(), [this] {
    if (!FAppending) FStale = true;
  });
}

void QtMemo::SetBounds(const backend::Bounds& b) {
  FEdit->setGeometry(Scaled(b, LayoutScale(*FEdit)));
}

void QtMemo::SetAccessibleName(const UnicodeString& name) {
  FEdit->setAccessibleName(ToQString(name));
}

void QtMemo::SetWordWrap(bool wrap) {
  FEdit->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  FStale = true;
}

void QtMemo::SetVerticalScrollBar(bool shown) {
  FEdit->setVerticalScrollBarPolicy(shown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void QtMemo::SetHorizontalScrollBar(bool shown) {
  FEdit->setHorizontalScrollBarPolicy(shown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void QtMemo::AppendLine(const UnicodeString& line) {
  // Counted with whatever the user typed, which is shown as a line too.
  const int before = DisplayedLineCount();
  QString text = ToQString(line) + QLatin1Char('\n');
  // Text typed after the last break stays a line of its own: the message starts the next one.
  if (!FEdit->document()->lastBlock().text().isEmpty()) text.prepend(QLatin1Char('\n'));
  FAppending = true;
  QTextCursor end(FEdit->document());
  end.movePosition(QTextCursor::End);
  end.insertText(text);
  FAppending = false;
  // Like an edit control taking a line at its end: the caret follows, and the view with it.
  FEdit->setTextCursor(end);
  FEdit->ensureCursorVisible();
  FDisplayed = before + DisplayedLinesOf(FEdit->document()->lastBlock().previous());
  // Counted afresh instead when the line brought breaks of its own and so became several blocks.
  if (line.find_first_of(u"\r\n\u2028\u2029") != UnicodeString::npos) FStale = true;
  FAnnouncer.Say(ToQString(line));
}

void QtMemo::Clear() {
  FEdit->clear();
  FDisplayed = 0;
  FStale = false;
}

int QtMemo::DisplayedLinesOf(const QTextBlock& block) const {
  if (!block.isValid()) return 0;
  // Asking for the block's rectangle makes the plain-text layout lay it out.
  FEdit->document()->documentLayout()->blockBoundingRect(block);
  return std::max(1, block.layout()->lineCount());
}

void QtMemo::Recount() {
  FDisplayed = 0;
  const QTextBlock last = FEdit->document()->lastBlock();
  for (QTextBlock block = FEdit->document()->firstBlock(); block.isValid(); block = block.next()) {
    if (block == last && block.text().isEmpty()) break;  // the empty line after the last break
    FDisplayed += DisplayedLinesOf(block);
  }
  FStale = false;
}

int QtMemo::DisplayedLineCount() {
  // The view wraps at the viewport's width.
  const int width = FEdit->viewport()->width();
  if (FStale || width != FCountedAtWidth) {
    FCountedAtWidth = width;
    Recount();
  }
  return FDisplayed;
}

std::vector<UnicodeString> QtMemo::Lines() const {
  std::vector<UnicodeString> lines;
  for (const QString& line : FEdit->toPlainText().split(QLatin1Char('\n'))) {
    lines.push_back(FromQString(line));
  }
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

void QtEdit::SetAccessibleName(const UnicodeString& name) {
  FEdit->setAccessibleName(ToQString(name));
}

UnicodeString QtEdit::Text() const {
  return FromQString(FEdit->text());
}

void QtEdit::SetText(const UnicodeString& text) {
  FEdit->setText(ToQString(text));
}

QtButton::QtButton(QWidget* parent) : FButton(new QPushButton(parent)) {
  // Enter presses the focused button, as Space does.
  FButton->setAutoDefault(true);
  QObject::connect(FButton.get(), &QPushButton::clicked, FButton.get(), [this] {
    if (FOnClick) FOnClick();
  });
}

void QtButton::SetAccessibleName(const UnicodeString& name) {
  FButton->setAccessibleName(ToQString(name));
}

void QtButton::SetEnabled(bool enabled) {
  QWidget* window = FButton->window();
  if (!enabled && window->focusWidget() == FButton.get()) {
    // Qt would hand focus to the next control, the number box with its text selected, where the
    // next key replaces the number. The window itself takes no keys: focus waits there.
    window->setFocus(Qt::OtherFocusReason);
    FFocusParked = true;
  }
  FButton->setEnabled(enabled);
  if (enabled && FFocusParked) {
    FFocusParked = false;
    // Back on the button, unless the user has put focus somewhere else meanwhile.
    if (window->focusWidget() == window) FButton->setFocus(Qt::OtherFocusReason);
  }
}

void QtButton::SetCaption(const UnicodeString& caption) {
  FButton->setText(ToQString(caption));
}

}  // namespace ui::qt
