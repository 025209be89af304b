// SPDX-License-Identifier: MIT
// The Qt half of the application: opening the display, the call queue's wake, the loop, the
// program's icon, the screen's scale, and what assistive tools are told our widgets are.
#include <sys/eventfd.h>
#include <unistd.h>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPixmap>
#include <QPluginLoader>
#include <QResource>
#include <QScreen>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "Qt.h"
#include "rtl/CallQueue.h"

namespace ui {
namespace qt {
namespace {

// While a wait outside the loop serves the toolkit: that wait runs the queue itself.
bool gServingWait = false;

}  // namespace

// Runs the UI-thread call queue from the Qt loop. The wake is a counter in the kernel that the
// loop watches like any file: an append adds to it, so the appending thread calls nothing of the
// toolkit's and allocates nothing. Only the first append after a run adds (the queue is run as a
// whole), and the UI thread takes the wake back before it runs the queue, so a call appended
// meanwhile wakes it again.
class TQueueWaker final : public QObject {
 public:
  TQueueWaker() : FCounter(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (FCounter < 0) throw std::system_error(errno, std::system_category(), "eventfd");
    FWatch = std::make_unique<QSocketNotifier>(FCounter, QSocketNotifier::Read);
    connect(FWatch.get(), &QSocketNotifier::activated, this, &TQueueWaker::RunQueue);
  }
  // Only once the hook is removed: no append can be adding to the counter any more.
  ~TQueueWaker() override {
    FWatch.reset();
    ::close(FCounter);
  }
  TQueueWaker(const TQueueWaker&) = delete;
  TQueueWaker& operator=(const TQueueWaker&) = delete;

  static void Wake() {
    TQueueWaker* waker = Instance().load();
    if (!waker || waker->FWoken.exchange(true)) return;
    const std::uint64_t one = 1;
    while (::write(waker->FCounter, &one, sizeof one) < 0 && errno == EINTR) {
    }
  }

  static std::atomic<TQueueWaker*>& Instance() {
    static std::atomic<TQueueWaker*> instance{nullptr};
    return instance;
  }

  std::exception_ptr failure;

 private:
  void RunQueue() {
    std::uint64_t count = 0;
    while (::read(FCounter, &count, sizeof count) < 0 && errno == EINTR) {
    }
    FWoken.store(false);  // before running: a call appended meanwhile wakes again
    // The wake only ends the wait's serving; the wait keeps what a call throws for the loop.
    if (gServingWait) return;
    try {
      rtl::CheckSynchronize();
    } catch (...) {
      // Nothing may unwind through Qt's loop: stop it and let RunLoop() re-throw.
      if (!failure) failure = std::current_exception();  // the first is the one to report
      QCoreApplication::exit(1);
    }
  }

  const int FCounter;
  std::unique_ptr<QSocketNotifier> FWatch;
  std::atomic<bool> FWoken{false};  // the counter was added to since the last run
};

namespace {

// A closing window that waits for its threads still answers a screen reader, which would
// otherwise hang on every question until the run is over. The user's input stays queued.
void ServeToolkitWhileWaiting() {
  gServingWait = true;
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                  QEventLoop::WaitForMoreEvents);
  gServingWait = false;
}

// The program reads no command line: Qt gets only the program's name.
int gArgc = 1;
char* gArgv[] = {program_invocation_short_name, nullptr};

// A factor Qt is given by hand it takes as it is, fractions too: it gets the whole part (.75 and
// up rounds up) and the rest is left for LayoutScale.
struct TSplitFactor {
  double whole, rest;
};

TSplitFactor SplitFactor(double factor) {
  const double whole = std::max(1.0, std::floor(factor + 0.25));
  return {whole, factor / whole};
}

// The part of a factor given in QT_SCALE_FACTOR that Qt is not given.
double gFactorLeft = 1.0;

// The same for each entry of QT_SCREEN_SCALE_FACTORS, which is either a list in the screens'
// order ("1.5;2") or one by the screens' names ("DP-1=1.5;HDMI-1=2").
struct TScreenFactorLeft {
  QString name;  // empty: the entry is for the screen at its place in the list
  double rest;
};
std::vector<TScreenFactorLeft> gScreenFactorsLeft;

// Rewrites QT_SCREEN_SCALE_FACTORS with whole factors. An entry that is no factor stays as it
// is, for Qt to skip as it would have, and takes no place in the list.
void SplitScreenFactors() {
  const QString given = qEnvironmentVariable("QT_SCREEN_SCALE_FACTORS");
  if (given.isEmpty()) return;
  QStringList entries;
  for (const QString& entry : given.split(u';')) {
    const qsizetype equals = entry.lastIndexOf(u'=');
    const QString name = equals < 0 ? QString() : entry.left(equals);
    bool ok = false;
    const double factor = entry.mid(equals + 1).toDouble(&ok);
    if (!ok || factor <= 0) {
      entries.append(entry);
      continue;
    }
    const TSplitFactor split = SplitFactor(factor);
    gScreenFactorsLeft.push_back({name, split.rest});
    const QString whole = QString::number(split.whole);
    entries.append(equals < 0 ? whole : name + u'=' + whole);
  }
  qputenv("QT_SCREEN_SCALE_FACTORS", entries.join(u';').toUtf8());
}

double ScreenFactorLeft(const QScreen& screen) {
  for (const TScreenFactorLeft& entry : gScreenFactorsLeft) {
    if (!entry.name.isEmpty() && entry.name == screen.name()) return entry.rest;
  }
  const qsizetype place = QGuiApplication::screens().indexOf(&screen);
  if (place >= 0 && place < static_cast<qsizetype>(gScreenFactorsLeft.size())) {
    const TScreenFactorLeft& entry = gScreenFactorsLeft[static_cast<std::size_t>(place)];
    if (entry.name.isEmpty()) return entry.rest;
  }
  return 1.0;
}

// Before the application object is made: Qt is to scale by whole device-pixel ratios only, and
// the rest is kept for LayoutScale.
void UseWholeDevicePixelRatios() {
  // The screen's scale: Qt keeps the whole part and reports the rest in the logical dpi.
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
      Qt::HighDpiScaleFactorRoundingPolicy::RoundPreferFloor);
  SplitScreenFactors();
  bool ok = false;
  const double factor = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
  if (!ok || factor <= 0) return;
  const TSplitFactor split = SplitFactor(factor);
  gFactorLeft = split.rest;
  qputenv("QT_SCALE_FACTOR", QByteArray::number(split.whole));
}

// What Qt says while it looks for a platform is held back until it is known whether one opened:
// its failure ends in an abort after several lines that send the user looking in the wrong place.
struct THeldMessage {
  QtMsgType type;
  std::string file, function, category;
  int line;
  QString text;
};

QtMessageHandler gPrevious = nullptr;
std::vector<THeldMessage>* gHeld = nullptr;
std::mutex gHeldLock;  // Qt's own threads may speak while the application is made

std::string Described(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::string(name) + " not set";
  return std::string(name) + "=\"" + value + "\"";
}

// Qt's Wayland platform is a package of its own, which a system may lack; a Wayland-only session
// then has no display Qt can open, whatever the compositor offers.
bool HasWaylandPlatform() {
  for (const QString& folder : QCoreApplication::libraryPaths()) {
    const QDir platforms(folder + QStringLiteral("/platforms"));
    for (const QString& file : platforms.entryList(QDir::Files)) {
      const QJsonArray keys = QPluginLoader(platforms.filePath(file))
                                  .metaData()
                                  .value(QStringLiteral("MetaData"))
                                  .toObject()
                                  .value(QStringLiteral("Keys"))
                                  .toArray();
      for (const auto& key : keys) {
        if (key.toString().startsWith(QStringLiteral("wayland"))) return true;
      }
    }
  }
  return false;
}

[[noreturn]] void NoDisplay() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const std::string missing = wayland && *wayland && !HasWaylandPlatform()
                                  ? ": Qt's Wayland support is missing: install qt6-wayland"
                                  : "";
  const std::string line = std::string(program_invocation_short_name) +
                           ": no display could be opened (" + Described("DISPLAY") + ", " +
                           Described("WAYLAND_DISPLAY") + ", " + Described("QT_QPA_PLATFORM") +
                           ")" + missing + "\n";
  std::fputs(line.c_str(), stderr);
  // Half-made, the application object cannot be unwound: leave at once.
  std::_Exit(1);
}

void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  std::unique_lock lock(gHeldLock);
  // A fatal while the application is made is a display that cannot be opened: no platform found,
  // or one found that then cannot start (eglfs without a DRM device).
  if (type == QtFatalMsg && gHeld) NoDisplay();
  if (!gHeld) {  // the application was made meanwhile
    lock.unlock();
    return gPrevious(type, context, text);
  }
  gHeld->push_back({type, context.file ? context.file : "",
                    context.function ? context.function : "",
                    context.category ? context.category : "", context.line, text});
}

// Makes the application object, which opens the display. Where no display can be opened the
// process ends with one line on stderr saying what was looked for, and status 1.
std::unique_ptr<QApplication> OpenApplication() {
  std::vector<THeldMessage> held;
  gHeld = &held;
  gPrevious = qInstallMessageHandler(&Hold);
  auto application = std::make_unique<QApplication>(gArgc, gArgv);
  qInstallMessageHandler(gPrevious);
  {
    const std::lock_guard lock(gHeldLock);
    gHeld = nullptr;
  }
  for (const THeldMessage& m : held) {
    const QMessageLogContext context(m.file.empty() ? nullptr : m.file.c_str(), m.line,
                                     m.function.empty() ? nullptr : m.function.c_str(),
                                     m.category.empty() ? nullptr : m.category.c_str());
    qt_message_output(m.type, context, m.text);
  }
  return application;
}

// Tells assistive tools what our widgets are where Qt's own guess is wrong: a form's window is a
// frame, not a filler. Qt keeps what a factory makes, and deletes it with the object it stands
// for.
QAccessibleInterface* AccessibleFor(const QString&, QObject* object) {
  if (auto* window = dynamic_cast<TFormWindow*>(object)) {
    return new QAccessibleWidget(window, QAccessible::Window);
  }
  if (auto* label = dynamic_cast<TNotificationLabel*>(object)) {
    return new QAccessibleWidget(label, QAccessible::Notification);
  }
  return nullptr;
}

// The program's icon: the very .ico the Windows build carries, under the same name. Its small
// sizes are 32-bit bitmaps, read here as they lie, where a PNG would bring its decoder and zlib
// into the program's memory for four tiny images. Any other entry (the large size is a PNG) is
// the launchers' business: they take the installed icons.
QIcon ProgramIcon() {
  // A 32-bit bitmap's rows hold each pixel as the little-endian word Format_ARGB32 is.
  static_assert(std::endian::native == std::endian::little);
  const QResource resource(QStringLiteral(":/MAINICON"));
  const uchar* const file = resource.data();
  const qint64 size = resource.size();
  const auto fits = [size](qint64 offset, qint64 length) {
    return offset >= 0 && length >= 0 && offset <= size && length <= size - offset;
  };
  QIcon icon;
  if (!file || resource.compressionAlgorithm() != QResource::NoCompression || !fits(0, 6))
    return icon;
  constexpr qint64 kEntryBytes = 16, kHeaderBytes = 40, kBytesPerPixel = 4;
  const int entries = qFromLittleEndian<quint16>(file + 4);
  for (int e = 0; e < entries && fits(6 + e * kEntryBytes, kEntryBytes); ++e) {
    const uchar* const entry = file + 6 + e * kEntryBytes;
    const qint64 length = qFromLittleEndian<quint32>(entry + 8);
    const qint64 offset = qFromLittleEndian<quint32>(entry + 12);
    if (!fits(offset, length) || length < kHeaderBytes) continue;
    const uchar* const bitmap = file + offset;
    const qint32 width = qFromLittleEndian<qint32>(bitmap + 4);
    const qint32 height = qFromLittleEndian<qint32>(bitmap + 8) / 2;  // with its mask's rows
    const bool plain32 = qFromLittleEndian<quint32>(bitmap) == kHeaderBytes &&
                         qFromLittleEndian<quint16>(bitmap + 14) == 32 &&
                         qFromLittleEndian<quint32>(bitmap + 16) == 0;  // uncompressed
    if (!plain32 || width <= 0 || width > 256 || height != width ||
        length - kHeaderBytes < qint64{width} * height * kBytesPerPixel)
      continue;
    const QImage bottomUp(bitmap + kHeaderBytes, width, height, width * kBytesPerPixel,
                          QImage::Format_ARGB32);
    icon.addPixmap(QPixmap::fromImage(bottomUp.mirrored()));
  }
  return icon;
}

// Gives the program's windows their icon once the first of them has put a frame on the screen:
// reading the images and handing them to the window system costs milliseconds a window need not
// wait for. It watches every event until the first paint of a window; the frame is on its way
// once the loop has finished that paint, so the icon follows from a zero timer. Then it goes.
class TFirstFrameIcon final : public QObject {
 public:
  explicit TFirstFrameIcon(QObject* parent) : QObject(parent) {
    FAfterFrame.setSingleShot(true);
    connect(&FAfterFrame, &QTimer::timeout, this, &TFirstFrameIcon::SetIcon);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || FDone) return false;
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !widget->isWindow()) return false;
    FDone = true;
    FAfterFrame.start(0);
    return false;
  }

 private:
  void SetIcon() {
    QApplication::setWindowIcon(ProgramIcon());
    qApp->removeEventFilter(this);
    deleteLater();
  }

  QTimer FAfterFrame;
  bool FDone = false;
};

}  // namespace

double LayoutScale(const QWidget& widget) {
  const QScreen* screen = widget.screen();
  if (!screen) return gFactorLeft;
  return gFactorLeft * ScreenFactorLeft(*screen) * screen->logicalDotsPerInch() / 96.0;
}

}  // namespace qt

TApplication::Impl::Impl(const std::string& desktopId) {
  qt::UseWholeDevicePixelRatios();
  application = qt::OpenApplication();
  QAccessible::installFactory(&qt::AccessibleFor);
  QApplication::setQuitOnLastWindowClosed(false);  // the main form's close ends the loop
  // A Wayland compositor knows a window's entry only by this (the window's app ID).
  QGuiApplication::setDesktopFileName(QString::fromStdString(desktopId));
  qApp->installEventFilter(new qt::TFirstFrameIcon(qApp));  // owned by the application
  waker = std::make_unique<qt::TQueueWaker>();
  qt::TQueueWaker::Instance().store(waker.get());
  rtl::SetWakeMainThread(&qt::TQueueWaker::Wake);
  rtl::SetToolkitWait(&qt::ServeToolkitWhileWaiting);
}

TApplication::Impl::~Impl() {
  rtl::SetToolkitWait(nullptr);
  rtl::SetWakeMainThread(nullptr);
  qt::TQueueWaker::Instance().store(nullptr);
  waker.reset();
  application.reset();
}

void TApplication::Impl::RunLoop() {
  if (std::exchange(quitRequested, false)) return;
  QApplication::exec();
  quitRequested = false;
  if (waker->failure) std::rethrow_exception(std::exchange(waker->failure, nullptr));
}

void TApplication::Impl::Quit() {
  quitRequested = true;
  QCoreApplication::quit();
}

void TApplication::Initialize() {
  if (!FImpl) FImpl.Make(FDesktopId);
}

void TApplication::Run() {
  if (!FMainForm) return;
  FMainForm->Show();
  FImpl->RunLoop();
}

}  // namespace ui
