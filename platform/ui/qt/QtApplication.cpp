#include <QApplication>
#include <QDirIterator>
#include <QEvent>
#include <QIcon>
#include <atomic>
#include <cerrno>
#include <exception>

#include "QtAccessibility.h"
#include "QtDisplay.h"
#include "QtForm.h"
#include "QtScale.h"
#include "rtl/CallQueue.h"
#include "rtl/Sanitizer.h"
#include "ui/Backend.h"

namespace ui::backend {
namespace {

// Runs the UI-thread call queue from the Qt loop. Every append posts one event here (unless one
// is already on its way), so a queued call shows even when nothing else happens in the window.
class QueueWaker final : public QObject {
 public:
  static inline const QEvent::Type kWake = static_cast<QEvent::Type>(QEvent::registerEventType());

  static void Wake() {
    QueueWaker* waker = Instance().load();
    if (waker && !waker->FPosted.exchange(true)) {
      auto* wake = new QEvent(kWake);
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
    FPosted.store(false);  // before running: a call appended meanwhile posts again
    try {
      rtl::CheckSynchronize();
    } catch (...) {
      // Nothing may unwind through Qt's loop: stop it and let RunLoop() re-throw.
      failure = std::current_exception();
      QCoreApplication::exit(1);
    }
    return true;
  }

 private:
  std::atomic<bool> FPosted{false};
};

// The program reads no command line: Qt gets only the program's name.
int gArgc = 1;
char* gArgv[] = {program_invocation_short_name, nullptr};

QApplication* gApplication = nullptr;
QueueWaker* gWaker = nullptr;
bool gQuitRequested = false;

}  // namespace

void Initialize() {
  qt::UseWholeDevicePixelRatios();
  gApplication = qt::OpenApplication(gArgc, gArgv);
  qt::InstallAccessibility();
  QApplication::setQuitOnLastWindowClosed(false);  // the main form's close ends the loop
  // The program's icon, in whatever sizes the program put under this resource name.
  QIcon icon;
  for (QDirIterator image(QStringLiteral(":/MAINICON")); image.hasNext();)
    icon.addFile(image.next());
  QApplication::setWindowIcon(icon);
  gWaker = new QueueWaker;
  QueueWaker::Instance().store(gWaker);
  rtl::SetWakeMainThread(&QueueWaker::Wake);
}

void SetDesktopId(const std::string& id) {
  // A Wayland compositor knows a window's entry only by this (the window's app ID).
  QGuiApplication::setDesktopFileName(QString::fromStdString(id));
}

std::unique_ptr<FormPeer> CreateForm() {
  return std::make_unique<qt::QtForm>();
}

void RunLoop() {
  if (gQuitRequested) {
    gQuitRequested = false;
    return;
  }
  QApplication::exec();
  gQuitRequested = false;
  if (gWaker && gWaker->failure) std::rethrow_exception(std::exchange(gWaker->failure, nullptr));
}

void Quit() {
  gQuitRequested = true;
  QCoreApplication::quit();
}

void Finalize() {
  rtl::SetWakeMainThread(nullptr);
  QueueWaker::Instance().store(nullptr);
  delete gWaker;
  gWaker = nullptr;
  delete gApplication;
  gApplication = nullptr;
}

}  // namespace ui::backend
