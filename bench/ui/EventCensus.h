// SPDX-License-Identifier: MIT
#pragma once

// Counts the events the application delivers while switched on, by kind and receiver class, so
// that a thread's wake-ups can be put down to what woke it. For the UI thread only.

#include <QEvent>
#include <QMetaEnum>
#include <QObject>
#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

namespace bench {

class TEventCensus final : public QObject {
 public:
  // May be switched from any thread; the counts are read once the loop has ended.
  void SetCounting(bool on) { FCounting.store(on); }

  void Print(const char* indent) const {
    if (FCounts.empty()) {
      std::printf("%sno events delivered\n", indent);
      return;
    }
    for (const auto& [what, count] : FCounts)
      std::printf("%s%6ld  %s to %s\n", indent, count, what.first.c_str(), what.second.c_str());
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (FCounting.load()) {
      const char* kind = QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
      ++FCounts[{kind ? kind : std::to_string(event->type()), watched->metaObject()->className()}];
    }
    return false;
  }

 private:
  std::atomic<bool> FCounting{false};
  std::map<std::pair<std::string, std::string>, long> FCounts;
};

}  // namespace bench
