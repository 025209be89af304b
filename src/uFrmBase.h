// SPDX-License-Identifier: MIT
#pragma once

#include "rtl/UnicodeString.h"
#include "ui/Form.h"

// A window with a log that takes lines from any thread. The log holds at most 5001 displayed
// lines: the line that arrives while more than 5000 are shown empties it first.
class TFrmBase : public ui::TForm {
 public:
  ui::TMemo* memMsg = nullptr;

 protected:
  explicit TFrmBase(std::string layoutName = "FrmBase") : TForm(std::move(layoutName)) {}
  void BindMembers(ui::TFormBinder& binder) override;

  // Shows a line in the log. From the UI thread the line is shown before this returns; from any
  // other thread it is queued for the UI thread and this returns at once. Its shape fits a
  // worker's message callback.
  void OnThreadDispMsg(rtl::UnicodeString AMsg);

 private:
  void DispMsg(const rtl::UnicodeString& AMsg);
};
