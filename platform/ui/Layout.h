// SPDX-License-Identifier: MIT
#pragma once

// A form's layout: a small text file beside the form's unit, embedded into the program.
//
//   # comment
//   form FrmMain: FrmBase          (": Base" when it builds on another form's layout)
//     Caption = "FrmMain"
//     OnCreate = FormCreate
//     btnCount: TButton            (a control: name and kind)
//       Left = 200
//     end
//   end
//
// A value is a whole number, a string in double quotes (escapes \" \\ \n \uXXXX) or a name.
// A derived layout lists only what it adds or changes.

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/UnicodeString.h"

namespace ui {

class ELayoutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TLayoutValue {
  enum class TKind { Integer, String, Name };
  TKind kind = TKind::Name;
  long long integer = 0;
  rtl::UnicodeString string;
  std::string name;
  std::string where;  // "file:line", for messages
};

struct TControlLayout {
  std::string name;
  std::string kind;
  std::string where;
  std::map<std::string, TLayoutValue> properties;
};

struct TFormLayout {
  std::string name;
  std::string base;  // empty when it builds on none
  std::string file;
  std::string where;  // the form's header line, "file:line"
  std::map<std::string, TLayoutValue> properties;
  std::vector<TControlLayout> controls;  // in the order written, base controls first
};

// Parses one layout file; throws ELayoutError naming the file, line and what is wrong.
TFormLayout ParseLayout(std::string_view file, std::string_view text);

// The layout of `formName` with its base layouts folded in, from the layouts embedded in the
// program (or the ones given, for tests).
struct TLayoutSource {
  std::string_view file;
  std::string_view text;
};
TFormLayout ResolveLayout(std::string_view formName, const std::vector<TLayoutSource>& sources);
const std::vector<TLayoutSource>& EmbeddedLayouts();

}  // namespace ui
