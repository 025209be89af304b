// SPDX-License-Identifier: MIT
#pragma once

// What the Qt half's sources share: the halves of the application, the form and what every
// control has, the text conversion, the layout's scale, and the announcer a form speaks through.
// Nothing above the window layer includes it, but tests that drive the real widgets.

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cmath>
#include <exception>
#include <memory>
#include <string>

#include "ui/Application.h"

namespace ui {
namespace qt {

// QString is UTF-16 too: the conversion is a copy, never a re-encoding.
inline QString ToQString(const rtl::UnicodeString& text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

inline rtl::UnicodeString FromQString(const QString& text) {
  return rtl::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()),
                            static_cast<std::size_t>(text.size()));
}

// Layouts are drawn at 96 dpi. Qt scales windows by whole device-pixel ratios only: at a
// fractional ratio a one-pixel border falls between device pixels, where a neighbour paints over
// it or nobody paints it. What a whole ratio leaves of the scale (the half of 1.5x) is applied
// to the layout here, in whole pixels: LayoutScale is what the layout is multiplied by on the
// widget's screen, beyond Qt's whole ratio.
double LayoutScale(const QWidget& widget);

inline int Scaled(int pixels, double scale) {
  return static_cast<int>(std::lround(pixels * scale));
}

// Edges are scaled, not sizes, so controls that meet at 96 dpi still meet.
inline QRect Scaled(const TBounds& b, double scale) {
  const int left = Scaled(b.left, scale), top = Scaled(b.top, scale);
  return QRect(left, top, Scaled(b.left + b.width, scale) - left,
               Scaled(b.top + b.height, scale) - top);
}

// A label that assistive tools are told is a notification.
class TNotificationLabel final : public QLabel {
 public:
  using QLabel::QLabel;
};

// Says messages to assistive tools as they come, without taking focus: a label of no size whose
// role is notification, shown per utterance (a screen reader speaks a notification when it
// appears). Nothing of it is visible. One per window.
//
// Messages that come in quick succession (a press, the first lines of its run) ride in one
// utterance: each utterance costs the listener the role's name and a pause, and a voice that
// is still speaking the previous one keeps the rest waiting.
class TAnnouncer final : public QObject {
 public:
  explicit TAnnouncer(QWidget* window);
  void Say(const QString& message);
  // Says so whenever the button becomes unavailable and available again: a screen reader is
  // silent about both, and Qt takes a disabled button out of the tab order, so it cannot be
  // found and heard as such.
  void WatchAvailability(QAbstractButton& button);

  // How long a message waits for others to join it: long enough for lines queued together,
  // short against the time any of them takes to say.
  static constexpr int kGatherMs = 50;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SayGathered();

  // A screen reader that falls behind keeps only the latest appearance of each object, so
  // utterances in quick succession take turns.
  std::array<std::unique_ptr<TNotificationLabel>, 4> FLabels;
  std::size_t FLast = 0;
  QStringList FGathered;
  QTimer FGather;
};

// The top-level window of a form. Closing it hides it (the form lives on until the application
// destroys it); the main form's close ends the message loop.
class TFormWindow final : public QWidget {
 public:
  explicit TFormWindow(const TForm& form) : FForm(form) {}

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  const TForm& FForm;
};

class TQueueWaker;

}  // namespace qt

struct TApplication::Impl {
  // Opens the display (or ends the process with one line saying none could be opened) and
  // installs the call queue's wake hook, so queued calls run from Qt's loop.
  explicit Impl(const std::string& desktopId);
  // Removes the hook, then closes the toolkit (after every form is gone).
  ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // Runs the loop until Quit(), and throws what a queued call threw there; returns at once if
  // Quit() came first.
  void RunLoop();
  void Quit();

  std::unique_ptr<QApplication> application;
  std::unique_ptr<qt::TQueueWaker> waker;  // made after the application, and ended before it
  bool quitRequested = false;
};

struct TForm::Impl {
  explicit Impl(const TForm& form) : window(form), announcer(&window) {}

  // Its children are the controls' widgets, which their controls own and destroy before the
  // form, and the announcer's labels, which it owns: declared after the window, it goes first.
  qt::TFormWindow window;
  qt::TAnnouncer announcer;
};

// A control owns its widget: the widget is a child of the form's window for layout and focus,
// but goes with its control, which the form always destroys before its window.
struct TControl::Impl {
  // Takes the widget made for `control` on its form's window, and puts it in the control's place.
  Impl(const TControl& control, QWidget* made);
  std::unique_ptr<QWidget> widget;
  // Set while the control is disabled after having had focus: focus rests on no control until
  // it is back, and returns to it then unless the user moved it meanwhile, which the watch notes.
  std::unique_ptr<QObject> focusWatch;
  bool focusMovedByUser = false;
};

namespace qt {

// For tests and benchmarks that drive the real widgets: the widget behind a control or a form.
inline QWidget* WidgetOf(const TControl& control) {
  return control.Toolkit().widget.get();
}

inline QWidget* WindowOf(const TForm& form) {
  return &form.Toolkit().window;
}

}  // namespace qt
}  // namespace ui
