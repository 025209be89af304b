// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QEvent>
#include <atomic>
#include <cerrno>
#include <exception>
#include <memory>

#include "QtAccessibility.h"
#include "QtDisplay.h"
#include "QtForm.h"
#include "QtProgramIcon.h"
#include "QtScale.h"
#include "rtl/CallQueue.h"
#include "rtl/Sanitizer.h"
#include "ui/Backend.h"

namespace ui::backend {
namespace {

// Runs the UI-thread call queue from the Qt loop. The wake is one event made ahead of time on
// the UI thread: an append takes it and posts it, so the appending thread neither allocates nor
// locks anything of ours, and while it is on its way the next appends find none to post (the
// queue is run as a whole when it arrives). The UI thread puts out the next one before it runs
// the queue, so a call appended meanwhile posts again; it is made after the run, while nobody
// waits.
class QueueWaker final : public QObject {
 public:
  static inline const QEvent::Type kWake = static_cast<QEvent::Type>(QEvent::registerEventType());

  QueueWaker() : FSpare(std::make_unique<QEvent>(kWake)) { Arm(); }
  // Only once the hook is removed: no append can be taking the event any more.
  ~QueueWaker() override { delete FReady.exchange(nullptr); }
  QueueWaker(const QueueWaker&) = delete;
  QueueWaker& operator=(const QueueWaker&) = delete;

  static void Wake() {
    QueueWaker* waker = Instance().load();
    if (!waker) return;
    if (QEvent* wake = waker->FReady.exchange(nullptr)) {
      // Qt orders the post before its delivery with locks ThreadSanitizer cannot see.
      rtl::SanitizerRelease(waker);
      QCoreApplication::postEvent(waker, wake);
    }
  }

  static std::atomic<QueueWaker*>& Instance() {
    static std::atomic<QueueWaker*> instance{nullptr};
    return instance;
  }

  std::exception_ptr failure;

 protected:
  bool event(QEvent* event) override {
    rtl::SanitizerAcquire(this);
    if (event->type() != kWake) return QObject::event(event);
    Arm();  // before running: a call appended meanwhile posts again
    try {
      rtl::CheckSynchronize();
    } catch (...) {
      // Nothing may unwind through Qt's loop: stop it and let RunLoop() re-throw.
      if (!failure) failure = std::current_exception();  // the first is the one to report
      QCoreApplication::exit(1);
    }
    if (!FSpare) FSpare = std::make_unique<QEvent>(kWake);
    return true;
  }

 private:
  void Arm() {
    std::unique_ptr<QEvent> wake = FSpare ? std::move(FSpare) : std::make_unique<QEvent>(kWake);
    delete FReady.exchange(wake.release());
  }

  // The wake to post, or null while one is on its way. Owned here while it waits (an atomic slot,
  // so a plain pointer): posting hands it to Qt, which deletes it once delivered.
  std::atomic<QEvent*> FReady{nullptr};
  std::unique_ptr<QEvent> FSpare;  // the next one, UI thread only
};

// The program reads no command line: Qt gets only the program's name.
int gArgc = 1;
char* gArgv[] = {program_invocation_short_name, nullptr};

// What Initialize() makes and Finalize() ends. The holder itself is never destroyed: at static
// destruction Qt's own globals may be gone already, so whatever Finalize() did not end is left to
// the end of the process.
struct Toolkit {
  std::unique_ptr<QApplication> application;
  std::unique_ptr<QueueWaker> waker;  // made after the application, and ended before it
};

Toolkit& TheToolkit() {
  static Toolkit* const toolkit = new Toolkit;
  return *toolkit;
}

bool gQuitRequested = false;

}  // namespace

void Initialize() {
  qt::UseWholeDevicePixelRatios();
  Toolkit& toolkit = TheToolkit();
  toolkit.application = qt::OpenApplication(gArgc, gArgv);
  qt::InstallAccessibility();
  QApplication::setQuitOnLastWindowClosed(false);  // the main form's close ends the loop
  qt::SetProgramIconAfterFirstFrame();
  toolkit.waker = std::make_unique<QueueWaker>();
  QueueWaker::Instance().store(toolkit.waker.get());
  rtl::SetWakeMainThread(&QueueWaker::Wake);
}

void SetDesktopId(const std::string& id) {
  // A Wayland compositor knows a window's entry only by this (the window's app ID).
  QGuiApplication::setDesktopFileName(QString::fromStdString(id));
}

std::unique_ptr<FormPeer> CreateForm(const FormShape& shape) {
  return std::make_unique<qt::QtForm>(shape);
}

void RunLoop() {
  if (gQuitRequested) {
    gQuitRequested = false;
    return;
  }
  QApplication::exec();
  gQuitRequested = false;
  const Toolkit& toolkit = TheToolkit();
  if (toolkit.waker && toolkit.waker->failure)
    std::rethrow_exception(std::exchange(toolkit.waker->failure, nullptr));
}

void Quit() {
  gQuitRequested = true;
  QCoreApplication::quit();
}

void Finalize() {
  rtl::SetWakeMainThread(nullptr);
  QueueWaker::Instance().store(nullptr);
  Toolkit& toolkit = TheToolkit();
  toolkit.waker.reset();
  toolkit.application.reset();
}

}  // namespace ui::backend
