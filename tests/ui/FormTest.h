// SPDX-License-Identifier: MIT
#pragma once

// Fixtures for tests of the real forms on Qt: the application is started once per process, each
// test gets its forms fresh and shown as the program shows them, and they are destroyed the way
// the program ends.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QtTest/QTest>

#include <string>
#include <vector>

#include "rtl/UnicodeString.h"
#include "uFrmBase.h"
#include "uFrmMain.h"
#include "ui/Application.h"
#include "ui/qt/Qt.h"

namespace testsupport {

using ui::qt::WidgetOf;
using ui::qt::WindowOf;

constexpr const char* kStarted = "线程启动...";

// The lines of a memo as added, in UTF-8 so that failures print them.
inline std::vector<std::string> LinesOf(const ui::TMemo& memo) {
  std::vector<std::string> lines;
  for (const rtl::UnicodeString& line : memo.Lines().Strings()) lines.push_back(rtl::ToUtf8(line));
  return lines;
}

// Names each case of a table by its row's label.
struct ByLabel {
  template <class Row>
  std::string operator()(const testing::TestParamInfo<Row>& row) const {
    return row.param.label;
  }
};

class FormTest : public testing::Test {
 protected:
  void SetUp() override { ui::Application->Initialize(); }
  void TearDown() override { ui::Application->DestroyForms(); }

  static void ShowAndWait(ui::TForm& form) {
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(WindowOf(form)));
  }
};

class MainWindow : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    ui::Application->CreateForm(FrmMain);
    ShowAndWait(*FrmMain);
  }

  std::vector<std::string> Lines() const { return LinesOf(*FrmMain->memMsg); }
  bool CountEnabled() const { return FrmMain->btnCount->Enabled(); }
};

// The log window on its own, with its way in for lines open to the test.
class TLogForm final : public TFrmBase {
 public:
  explicit TLogForm(std::string layoutName = "FrmBase") : TFrmBase(std::move(layoutName)) {}
  using TFrmBase::OnThreadDispMsg;
};

class LogWindow : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    ui::Application->CreateForm(form);
    ShowAndWait(*form);
  }

  std::vector<std::string> Lines() const { return LinesOf(*form->memMsg); }
  int Count() const { return form->memMsg->Lines().Count(); }

  TLogForm* form = nullptr;
};

}  // namespace testsupport
