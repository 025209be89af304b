// SPDX-License-Identifier: MIT
#pragma once

// For tests that drive the real widgets (keys, focus): the Qt widget behind a control or a form.

#include "Qt.h"
#include "QtForm.h"
#include "ui/Controls.h"
#include "ui/Form.h"

namespace ui::qt {

inline QWidget* WidgetOf(const TControl& control) {
  return dynamic_cast<const WidgetPeer&>(control.Peer()).Widget();
}

inline QWidget* WindowOf(const TForm& form) {
  return dynamic_cast<const QtForm&>(form.Peer()).Window();
}

}  // namespace ui::qt
