// SPDX-License-Identifier: MIT
// The Qt half of the controls: QPlainTextEdit for a memo (its append cost stays flat as it
// grows), QLineEdit, QPushButton.
#include <QAbstractTextDocumentLayout>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QValidator>
#include <algorithm>

#include "Qt.h"

namespace ui {

// A memo keeps its text ending in a line break, as an edit control does when lines are added
// one by one: each line is "text\n", and the empty line after the last break is not a line.
struct TMemo::Impl final : TControl::Impl {
  Impl(const TMemo& memo, const TForm& form, const TMemoStyle& style)
      : Impl(memo, form, new QPlainTextEdit(&form.Toolkit().window), style) {}

  void AppendLine(const UnicodeString& line);
  void Clear();
  // Lines as the control shows them: a wrapped line counts once per displayed line.
  int DisplayedLineCount();
  std::vector<UnicodeString> Lines() const;

  QPlainTextEdit& edit;

 private:
  Impl(const TMemo& memo, const TForm& form, QPlainTextEdit* made, const TMemoStyle& style);
  int DisplayedLinesOf(const QTextBlock& block) const;
  void Recount();

  qt::TAnnouncer& FAnnouncer;  // the window's: it speaks each line as it comes in
  // Displayed lines, kept up to date as lines are appended, and counted afresh after anything
  // else changed the text or the width it wraps at.
  int FDisplayed = 0;
  bool FStale = false;
  bool FAppending = false;
  int FCountedAtWidth = -1;
};

// What is put into the one-line box keeps its first line only, as a single-line edit control
// does with a paste: of "250\n" copied as a whole line the box would show 250 yet hold the
// break, and count 0. Every paste, drop or set passes here with the caret just after what it
// brought, and the box held no break before, so the first break before the caret is the
// insertion's own.
class TFirstLineOnly final : public QValidator {
 public:
  using QValidator::QValidator;

  State validate(QString& text, int& caret) const override {
    const QStringView brought = QStringView(text).first(caret);
    const auto isBreak = [](QChar c) {
      return c == u'\n' || c == u'\r' || c == QChar::LineSeparator ||
             c == QChar::ParagraphSeparator;
    };
    const auto lineEnd = std::find_if(brought.begin(), brought.end(), isBreak);
    if (lineEnd != brought.end()) {
      const auto kept = static_cast<int>(lineEnd - brought.begin());
      text.remove(kept, caret - kept);
      caret = kept;
    }
    return Acceptable;
  }
};

struct TEdit::Impl final : TControl::Impl {
  Impl(const TEdit& owner, const TForm& form)
      : Impl(owner, new QLineEdit(&form.Toolkit().window)) {}
  QLineEdit& edit;

 private:
  Impl(const TEdit& owner, QLineEdit* made) : TControl::Impl(owner, made), edit(*made) {
    edit.setValidator(new TFirstLineOnly(&edit));  // owned by the box
  }
};

struct TButton::Impl final : TControl::Impl {
  Impl(TButton& owner, const TForm& form) : Impl(owner, new QPushButton(&form.Toolkit().window)) {}
  QPushButton& button;

 private:
  Impl(TButton& owner, QPushButton* made);
};

namespace {

void Place(QWidget& widget, const TBounds& bounds) {
  widget.setGeometry(qt::Scaled(bounds, qt::LayoutScale(widget)));
}

// Notes when the user moves focus among a window's widgets, by key or pointer. A window made
// active again hands focus to its next control by itself, which is no choice of the user's.
class TUserFocusWatch final : public QObject {
 public:
  TUserFocusWatch(QWidget& window, bool& moved) : FMoved(moved) {
    for (QWidget* widget : window.findChildren<QWidget*>()) widget->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::FocusIn) {
      switch (static_cast<QFocusEvent*>(event)->reason()) {
        case Qt::MouseFocusReason:
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
          FMoved = true;
          break;
        default:
          break;
      }
    }
    return false;
  }

 private:
  bool& FMoved;
};

}  // namespace

TControl::Impl::Impl(const TControl& control, QWidget* made) : widget(made) {
  Place(*widget, control.Bounds());
}

void TControl::SetBounds(const TBounds& value) {
  FBounds = value;
  Place(*Toolkit().widget, value);
}

bool TControl::Enabled() const {
  return Toolkit().widget->isEnabled();
}

void TControl::SetEnabled(bool value) {
  Impl& impl = Toolkit();
  QWidget& widget = *impl.widget;
  QWidget* window = widget.window();
  if (!value && window->focusWidget() == &widget) {
    // Qt would hand focus to the next control, the number box with its text selected, where the
    // next key replaces the number. Focus waits on no control instead: keys go to the window,
    // whose Tab still reaches every control. Focus given to the window itself would be announced
    // as the window opening, and a screen reader would then follow the log's next line into it.
    widget.clearFocus();
    impl.focusMovedByUser = false;
    impl.focusWatch = std::make_unique<TUserFocusWatch>(*window, impl.focusMovedByUser);
  }
  widget.setEnabled(value);
  if (value && impl.focusWatch) {
    impl.focusWatch.reset();
    // Back on the control, unless the user has put focus somewhere else meanwhile.
    if (!impl.focusMovedByUser) widget.setFocus(Qt::OtherFocusReason);
  }
}

void TControl::SetAccessibleName(const UnicodeString& value) {
  FAccessibleName = value;
  Toolkit().widget->setAccessibleName(qt::ToQString(value));
}

TMemo::Impl::Impl(const TMemo& memo, const TForm& form, QPlainTextEdit* made,
                  const TMemoStyle& style)
    : TControl::Impl(memo, made), edit(*made), FAnnouncer(form.Toolkit().announcer) {
  // Tab moves on to the next control rather than typing a tab into the log.
  edit.setTabChangesFocus(true);
  edit.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  edit.setLineWrapMode(style.wordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  const auto policy = [](bool shown) {
    return shown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
  };
  edit.setVerticalScrollBarPolicy(policy(style.VerticalScrollBar()));
  edit.setHorizontalScrollBarPolicy(policy(style.HorizontalScrollBar()));
  // The widget is the connection's context: the connection goes with it.
  QObject::connect(edit.document(), &QTextDocument::contentsChanged, &edit, [this] {
    if (!FAppending) FStale = true;
  });
}

void TMemo::Impl::AppendLine(const UnicodeString& line) {
  // Counted with whatever the user typed, which is shown as a line too.
  const int before = DisplayedLineCount();
  QTextDocument& document = *edit.document();
  QString text = qt::ToQString(line) + QLatin1Char('\n');
  // Text typed after the last break stays a line of its own: the message starts the next one.
  if (!document.lastBlock().text().isEmpty()) text.prepend(QLatin1Char('\n'));
  QTextCursor end(&document);
  end.movePosition(QTextCursor::End);
  const int from = end.position();
  // The user's place. The user's cursor moves with text inserted where it stands, so a caret at
  // the end follows the line, as in a terminal; a selection reaching the end would grow over the
  // line and is put back, kept as numbers. Any other caret or selection, and the view, stay.
  const QTextCursor users = edit.textCursor();
  const bool following = !users.hasSelection() && users.position() == from;
  const bool overtaken = users.hasSelection() && std::max(users.anchor(), users.position()) == from;
  const int anchor = users.anchor();
  const int position = users.position();
  const int vertical = edit.verticalScrollBar()->value();
  const int horizontal = edit.horizontalScrollBar()->value();
  // The plain-text layout repaints the whole view for a change that does not end in the last
  // block, which a line before the closing break never does: only the blocks from the insertion
  // to the end changed, so only they are repainted, and the scroll range is adjusted.
  QAbstractTextDocumentLayout& layout = *document.documentLayout();
  FAppending = true;
  {
    const QSignalBlocker wholeViewRepaint(layout);
    end.insertText(text);
  }
  FAppending = false;
  emit layout.documentSizeChanged(layout.documentSize());
  for (QTextBlock block = document.findBlock(from); block.isValid(); block = block.next())
    emit layout.updateBlock(block);
  // Only the user's typing is theirs to undo. A line cannot be kept out of the undo stack (turning
  // undo off empties it anyway), so the stack is emptied after it, as an edit control does.
  document.clearUndoRedoStacks();
  if (following) {
    edit.ensureCursorVisible();
  } else if (overtaken) {
    QTextCursor restored(&document);
    restored.setPosition(anchor);
    restored.setPosition(position, QTextCursor::KeepAnchor);
    edit.setTextCursor(restored);  // which scrolls to it
    edit.verticalScrollBar()->setValue(vertical);
    edit.horizontalScrollBar()->setValue(horizontal);
  }
  FDisplayed = before + DisplayedLinesOf(document.lastBlock().previous());
  // Counted afresh instead when the line brought breaks of its own and so became several blocks.
  if (line.find_first_of(u"\r\n\u2028\u2029") != UnicodeString::npos) FStale = true;
  FAnnouncer.Say(qt::ToQString(line));
}

void TMemo::Impl::Clear() {
  edit.clear();
  FDisplayed = 0;
  FStale = false;
}

int TMemo::Impl::DisplayedLinesOf(const QTextBlock& block) const {
  if (!block.isValid()) return 0;
  // Asking for the block's rectangle makes the plain-text layout lay it out.
  edit.document()->documentLayout()->blockBoundingRect(block);
  return std::max(1, block.layout()->lineCount());
}

void TMemo::Impl::Recount() {
  FDisplayed = 0;
  const QTextBlock last = edit.document()->lastBlock();
  for (QTextBlock block = edit.document()->firstBlock(); block.isValid(); block = block.next()) {
    if (block == last && block.text().isEmpty()) break;  // the empty line after the last break
    FDisplayed += DisplayedLinesOf(block);
  }
  FStale = false;
}

int TMemo::Impl::DisplayedLineCount() {
  // The view wraps at the viewport's width.
  const int width = edit.viewport()->width();
  if (FStale || width != FCountedAtWidth) {
    FCountedAtWidth = width;
    Recount();
  }
  return FDisplayed;
}

std::vector<UnicodeString> TMemo::Impl::Lines() const {
  std::vector<UnicodeString> lines;
  for (const QString& line : edit.toPlainText().split(QLatin1Char('\n')))
    lines.push_back(qt::FromQString(line));
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

TMemo::TMemo(std::string name, TForm& form, const TBounds& bounds, TMemoStyle style)
    : TControl(std::move(name), bounds), FStyle(style) {
  FImpl.Make(*this, form, style);
}

TControl::Impl& TMemo::Toolkit() const {
  return *FImpl;
}

void TMemo::Clear() {
  FImpl->Clear();
}

void TMemo::SetReadOnly(bool value) {
  FReadOnly = value;
  FImpl->edit.setReadOnly(value);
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
  FMemo.FImpl->Clear();
  for (const UnicodeString& line : lines) FMemo.FImpl->AppendLine(line);
}

TEdit::TEdit(std::string name, TForm& form, const TBounds& bounds)
    : TControl(std::move(name), bounds) {
  FImpl.Make(*this, form);
}

TControl::Impl& TEdit::Toolkit() const {
  return *FImpl;
}

UnicodeString TEdit::Text() const {
  return qt::FromQString(FImpl->edit.text());
}

void TEdit::SetText(const UnicodeString& value) {
  FImpl->edit.setText(qt::ToQString(value));
}

TButton::Impl::Impl(TButton& owner, QPushButton* made)
    : TControl::Impl(owner, made), button(*made) {
  // Enter presses the focused button, as Space does.
  button.setAutoDefault(true);
  QObject::connect(&button, &QPushButton::clicked, &button, [&owner] {
    if (owner.FOnClick.Assigned()) owner.FOnClick(&owner);
  });
}

TButton::TButton(std::string name, TForm& form, const TBounds& bounds)
    : TControl(std::move(name), bounds) {
  FImpl.Make(*this, form);
  form.Toolkit().announcer.WatchAvailability(FImpl->button);
}

TControl::Impl& TButton::Toolkit() const {
  return *FImpl;
}

void TButton::SetCaption(const UnicodeString& value) {
  FCaption = value;
  FImpl->button.setText(qt::ToQString(value));
}

void TButton::Click() {
  FImpl->button.click();
}

}  // namespace ui
