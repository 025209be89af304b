// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include "rtl/UnicodeString.h"

namespace ui::qt {

// QString is UTF-16 too: the conversion is a copy, never a re-encoding.
inline QString ToQString(const rtl::UnicodeString& text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

inline rtl::UnicodeString FromQString(const QString& text) {
  return rtl::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()),
                            static_cast<std::size_t>(text.size()));
}

}  // namespace ui::qt
