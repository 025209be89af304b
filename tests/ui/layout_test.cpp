// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <string>
#include <vector>

#include "FormTest.h"
#include "ui/Layout.h"

using testing::ContainsRegex;
using testing::ElementsAre;
using testing::HasSubstr;
using testsupport::MainWindow;
using testsupport::TLogForm;
using testsupport::WidgetOf;
using testsupport::WindowOf;

namespace {

// Checks layouts from both ends: that a good one reaches the window, and that a bad one is refused
// with a useful message. The first test compares the main window with literal layout values twice,
// in the form's own objects and in the Qt widgets behind them. The bad layouts are table rows with
// inline sources; one suite passes them to ResolveLayout alone, the other has a TLogForm load
// them, and both match the ELayoutError text against the same row fields. The last test parses and
// resolves the layouts built into the program.
struct ControlRow {
  const char* name;
  ui::TBounds bounds;
  int tabOrder;
};

// Found by ordinary lookup from the tests below, but not from inside GoogleTest's own templates,
// which is why bounds are compared with EXPECT_TRUE(a == b) and not EXPECT_EQ.
bool operator==(const ui::TBounds& a, const ui::TBounds& b) {
  return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

TEST_F(MainWindow, HasTheValuesOfItsLayoutAndOfTheOneItBuildsOn) {
  const ui::TFormProperties& p = FrmMain->Properties();
  EXPECT_EQ(p.caption, u"FrmMain");
  EXPECT_EQ(p.clientWidth, 350);
  EXPECT_EQ(p.clientHeight, 325);
  EXPECT_EQ(p.color, ui::TSystemColor::ButtonFace);
  EXPECT_EQ(p.font.name, u"Tahoma");
  // The form keeps the height with its sign, -11, while the widget's font below has a pixel size
  // of 11.
  EXPECT_EQ(p.font.height, -11);

  // The window keeps the client size, not the outer one.
  QWidget* window = WindowOf(*FrmMain);
  EXPECT_EQ(window->windowTitle().toStdString(), "FrmMain");
  EXPECT_EQ(window->size(), QSize(350, 325));
  EXPECT_EQ(window->font().family().toStdString(), "Tahoma");
  EXPECT_EQ(window->font().pixelSize(), 11);
  // Compared with the running application's palette and not with a fixed colour, so the check
  // holds under any theme.
  EXPECT_EQ(window->palette().color(QPalette::Window),
            QApplication::palette().color(QPalette::Button));

  // The exact count makes an extra control fail here, since the loop below only looks up the names
  // it knows.
  ASSERT_EQ(FrmMain->Controls().size(), 3u);
  // Bounds are left, top, width, height. The memo ends at 8 + 334 = 342 across and 128 + 193 = 321
  // down, inside the 350 by 325 client area. Tab order is not screen order: edtNum stands highest,
  // at top 24, yet comes last.
  for (const ControlRow& row :
       {ControlRow{"memMsg", {8, 128, 334, 193}, 0}, ControlRow{"btnCount", {200, 40, 75, 25}, 1},
        ControlRow{"edtNum", {24, 24, 121, 21}, 2}}) {
    const ui::TControl* control = FrmMain->FindControl(row.name);
    // Must be an ASSERT: the pointer is dereferenced next, and a missing control ends the whole
    // test.
    ASSERT_NE(control, nullptr) << row.name;
    EXPECT_TRUE(control->Bounds() == row.bounds) << row.name;
    EXPECT_EQ(control->TabOrder(), row.tabOrder) << row.name;
    // geometry() is relative to the parent widget, so it equals the layout's numbers while the
    // controls sit directly in a window without an offset.
    const QRect& geometry = WidgetOf(*control)->geometry();
    EXPECT_EQ(geometry, QRect(row.bounds.left, row.bounds.top, row.bounds.width, row.bounds.height))
        << row.name;
  }

  EXPECT_EQ(FrmMain->btnCount->Caption(), u"Count");
  // The static_cast is unchecked and relies on this control's widget being a QPushButton; the
  // memo's cast below relies on a QPlainTextEdit in the same way.
  EXPECT_EQ(static_cast<QPushButton*>(WidgetOf(*FrmMain->btnCount))->text().toStdString(), "Count");
  EXPECT_EQ(FrmMain->edtNum->Text(), u"100");
  EXPECT_TRUE(FrmMain->btnCount->Enabled());

  const ui::TMemo& memo = *FrmMain->memMsg;
  EXPECT_THAT(Lines(), ElementsAre("memMsg"));
  // Count() counts displayed lines, Lines() the added ones; they agree here because "memMsg" is
  // too short to wrap.
  EXPECT_EQ(memo.Lines().Count(), 1);
  EXPECT_EQ(memo.ScrollBars(), ui::TScrollStyle::ssVertical);
  EXPECT_TRUE(memo.WordWrap());
  EXPECT_FALSE(memo.ReadOnly());
  auto* edit = static_cast<QPlainTextEdit*>(WidgetOf(memo));
  EXPECT_EQ(edit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(edit->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(edit->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_FALSE(edit->isReadOnly());
}

// A file of a layout given inline, numbered from line 1.
struct Source {
  const char* file;
  const char* text;
};

// One row serves either suite. The label becomes part of the test's name through ByLabel, so it
// must be unique within its suite and hold only letters, digits and underscores.
struct ErrorRow {
  const char* label;
  std::vector<Source> sources;
  const char* form;   // the one to resolve or load
  const char* where;  // a pattern for "file:line: "
  const char* name;   // what the message must name
};

std::vector<ui::TLayoutSource> SourcesOf(const ErrorRow& row) {
  std::vector<ui::TLayoutSource> sources;
  for (const Source& source : row.sources) sources.push_back({source.file, source.text});
  return sources;
}

// GoogleTest finds this by the argument's type and prints the label where it would otherwise dump
// the row's bytes.
void PrintTo(const ErrorRow& row, std::ostream* out) {
  *out << row.label;
}

// Needs no FormTest: resolving works on text alone, with no application started or form made.
class LayoutError : public testing::TestWithParam<ErrorRow> {};

TEST_P(LayoutError, NamesTheFileTheLineAndWhatIsWrong) {
  const ErrorRow& row = GetParam();
  try {
    ui::ResolveLayout(row.form, SourcesOf(row));
    // FAIL() records the failure and returns; it throws nothing, so the handler below sees only
    // errors from the layout code. An exception of another type escapes and fails the test.
    FAIL() << "the layout was accepted";
  } catch (const ui::ELayoutError& error) {
    EXPECT_THAT(error.what(), ContainsRegex(row.where));
    EXPECT_THAT(error.what(), HasSubstr(row.name));
  }
}

INSTANTIATE_TEST_SUITE_P(
    ParsedOrResolved, LayoutError,
    testing::Values(
        ErrorRow{"ControlWithoutEnd",
                 {{"a.layout", "form A\n  memMsg: TMemo\n    Left = 8\n"}},
                 "A",
                 "^a\\.layout:[0-9]+: ",
                 "'memMsg'"},
        ErrorRow{"FormWithoutEnd",
                 {{"a.layout", "form A\n  memMsg: TMemo\n  end\n"}},
                 "A",
                 "^a\\.layout:[0-9]+: ",
                 "'A'"},
        ErrorRow{"ControlGivenTwice",
                 {{"a.layout", "form A\n  memMsg: TMemo\n  end\n  memMsg: TMemo\n  end\nend\n"}},
                 "A",
                 "^a\\.layout:4: ",
                 "'memMsg'"},
        ErrorRow{"BaseNotFound",
                 {{"a.layout", "# builds on nothing there is\nform A: Missing\nend\n"}},
                 "A",
                 "^a\\.layout:2: ",
                 "'Missing'"},
        ErrorRow{
            "BuildsOnItself", {{"a.layout", "form A: A\nend\n"}}, "A", "^a\\.layout:1: ", "'A'"},
        ErrorRow{"BuildsOnItselfThroughAnother",
                 {{"a.layout", "form A: B\nend\n"}, {"b.layout", "form B: A\nend\n"}},
                 "A",
                 "^[ab]\\.layout:1: ",
                 "builds on itself"}),
    testsupport::ByLabel());

// FormTest starts the application that a real form needs. It already derives from testing::Test,
// so the parameter comes through WithParamInterface; TestWithParam would bring in a second Test
// base.
class LoadedLayoutError : public testsupport::FormTest,
                          public testing::WithParamInterface<ErrorRow> {};

// These are found only as the form is built, when the kinds, properties and handlers are known.
TEST_P(LoadedLayoutError, NamesTheFileTheLineAndWhatIsWrong) {
  const ErrorRow& row = GetParam();
  // The name given here picks the form to load, so it must match the "form" line in the row's
  // sources. Being local, the form is gone before TearDown runs.
  TLogForm form(row.form);
  try {
    form.Load(SourcesOf(row));
    FAIL() << "the layout was accepted";
  } catch (const ui::ELayoutError& error) {
    EXPECT_THAT(error.what(), ContainsRegex(row.where));
    EXPECT_THAT(error.what(), HasSubstr(row.name));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Built, LoadedLayoutError,
    testing::Values(
        ErrorRow{"UnknownKind",
                 {{"p.layout", "form P\n  memMsg: TMemo\n  end\n  knbGo: TKnob\n  end\nend\n"}},
                 "P",
                 "^p\\.layout:4: ",
                 "'TKnob'"},
        ErrorRow{"UnknownControlProperty",
                 {{"p.layout", "form P\n  memMsg: TMemo\n    Colour = 1\n  end\nend\n"}},
                 "P",
                 "^p\\.layout:3: ",
                 "'Colour'"},
        ErrorRow{"UnknownFormProperty",
                 {{"p.layout", "form P\n  Colour = 1\n  memMsg: TMemo\n  end\nend\n"}},
                 "P",
                 "^p\\.layout:2: ",
                 "'Colour'"},
        ErrorRow{
            "UnknownHandler",
            {{"p.layout", "form P\n  OnCreate = NoSuchHandler\n  memMsg: TMemo\n  end\nend\n"}},
            "P",
            "^p\\.layout:2: ",
            "'NoSuchHandler'"},
        ErrorRow{"NumberAsText",
                 {{"p.layout", "form P\n  memMsg: TMemo\n    Left = \"8\"\n  end\nend\n"}},
                 "P",
                 "^p\\.layout:3: ",
                 "Left"},
        ErrorRow{"TextAsNumber",
                 {{"p.layout", "form P\n  Caption = 5\n  memMsg: TMemo\n  end\nend\n"}},
                 "P",
                 "^p\\.layout:2: ",
                 "Caption"},
        ErrorRow{"UnknownChoice",
                 {{"p.layout", "form P\n  memMsg: TMemo\n    WordWrap = Yes\n  end\nend\n"}},
                 "P",
                 "^p\\.layout:3: ",
                 "WordWrap"},
        // Values of the layout format that the window could only ignore.
        ErrorRow{"AnotherDpi",
                 {{"p.layout", "form P\n  PixelsPerInch = 120\n  memMsg: TMemo\n  end\nend\n"}},
                 "P",
                 "^p\\.layout:2: ",
                 "96 pixels per inch"},
        ErrorRow{"DesignedPlace",
                 {{"p.layout", "form P\n  Position = poDesigned\n  memMsg: TMemo\n  end\nend\n"}},
                 "P",
                 "^p\\.layout:2: ",
                 "poDefaultPosOnly"},
        ErrorRow{"FontColour",
                 {{"p.layout", "form P\n  Font.Color = clWindow\n  memMsg: TMemo\n  end\nend\n"}},
                 "P",
                 "^p\\.layout:2: ",
                 "clWindowText"},
        ErrorRow{"OldCreateOrder",
                 {{"p.layout", "form P\n  OldCreateOrder = True\n  memMsg: TMemo\n  end\nend\n"}},
                 "P",
                 "^p\\.layout:2: ",
                 "create order"}),
    testsupport::ByLabel());

TEST(EmbeddedLayouts, EveryOneResolves) {
  std::vector<std::string> names;
  for (const ui::TLayoutSource& source : ui::EmbeddedLayouts()) {
    // The form's name comes from the parsed text, not from the file name. This call stands outside
    // EXPECT_NO_THROW, so a layout that does not parse ends the test, while one that does not
    // resolve is reported and the loop goes on.
    const std::string name = ui::ParseLayout(source.file, source.text).name;
    // The whole set is passed each time, so that a layout can find the one it builds on.
    EXPECT_NO_THROW(ui::ResolveLayout(name, ui::EmbeddedLayouts())) << source.file;
    names.push_back(name);
  }
  // The order of embedding is free, but the set is exact: a new layout has to be added here, and a
  // name given twice fails.
  EXPECT_THAT(names, testing::UnorderedElementsAre("FrmBase", "FrmMain"));
}

}  // namespace
