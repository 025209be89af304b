// SPDX-License-Identifier: MIT
#include "QtDisplay.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace ui::qt {
namespace {

// What Qt says while it looks for a platform is held back until it is known whether one opened:
// its failure ends in an abort after several lines that send the user looking in the wrong place.
struct HeldMessage {
  QtMsgType type;
  std::string file, function, category;
  int line;
  QString text;
};

QtMessageHandler gPrevious = nullptr;
std::vector<HeldMessage>* gHeld = nullptr;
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
  if (type == QtFatalMsg && QGuiApplication::platformName().isEmpty()) NoDisplay();
  if (type == QtFatalMsg) return gPrevious(type, context, text);
  std::unique_lock lock(gHeldLock);
  if (!gHeld) {  // the application was made meanwhile
    lock.unlock();
    return gPrevious(type, context, text);
  }
  gHeld->push_back({type, context.file ? context.file : "",
                    context.function ? context.function : "",
                    context.category ? context.category : "", context.line, text});
}

}  // namespace

std::unique_ptr<QApplication> OpenApplication(int& argc, char** argv) {
  std::vector<HeldMessage> held;
  gHeld = &held;
  gPrevious = qInstallMessageHandler(&Hold);
  auto application = std::make_unique<QApplication>(argc, argv);
  qInstallMessageHandler(gPrevious);
  {
    const std::lock_guard lock(gHeldLock);
    gHeld = nullptr;
  }
  for (const HeldMessage& m : held) {
    const QMessageLogContext context(m.file.empty() ? nullptr : m.file.c_str(), m.line,
                                     m.function.empty() ? nullptr : m.function.c_str(),
                                     m.category.empty() ? nullptr : m.category.c_str());
    qt_message_output(m.type, context, m.text);
  }
  return application;
}

}  // namespace ui::qt
