// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>
#include <memory>

namespace ui::qt {

// Makes the application object, which opens the display. Where no display can be opened the
// process ends with one line on stderr saying what was looked for, and status 1.
std::unique_ptr<QApplication> OpenApplication(int& argc, char** argv);

}  // namespace ui::qt
