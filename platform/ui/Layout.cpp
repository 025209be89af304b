// SPDX-License-Identifier: MIT
#include "ui/Layout.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace ui {
namespace {

// Turns layout text into form descriptions and merges a form with the ones it builds on. Parser
// goes through one source line by line, tracking whether it is before the form, in it, in one of
// its controls or past its end. ResolveLayout parses every source first, then Resolve follows the
// base names down to a form without one and lays each derived form over the result. Errors are
// thrown as ELayoutError, with file and line where there is a line to point at.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// The dot lets a key such as Font.Name be one name. The cast matters because isalnum is undefined
// for negative values, which bytes of non-ASCII text can be where char is signed.
bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}

bool IsName(std::string_view s) {
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s.front()))) return false;
  for (char c : s) {
    if (!IsNameChar(c)) return false;
  }
  return true;
}

// Good for one Parse, as FPos only moves forward. The text is viewed, not copied, so it must
// outlive the parser.
class Parser {
 public:
  Parser(std::string_view file, std::string_view text) : FFile(file), FText(text) {}

  TFormLayout Parse() {
    TFormLayout form;
    form.file = FFile;
    // The control whose block is open, or null while lines belong to the form itself.
    TControlLayout* control = nullptr;
    bool inForm = false;
    bool ended = false;
    while (NextLine()) {
      std::string_view line = Trim(FLine);
      // Tested first, so blank lines and comments may also follow the form's end. A # later in a
      // line is not a comment but part of that line.
      if (line.empty() || line.front() == '#') continue;
      if (ended) Fail("text after the form's end");
      if (!inForm) {
        ParseFormHeader(line, form);
        inForm = true;
      } else if (line == "end") {
        // Closes the innermost open block: the control if there is one, otherwise the form.
        if (control) {
          control = nullptr;
        } else {
          ended = true;
        }
      } else if (const auto eq = line.find('='); eq != std::string_view::npos) {
        // The first '=' splits the line and is looked for before ':', so Caption = "a: b = c" is a
        // property with its whole string intact.
        const std::string key(Trim(line.substr(0, eq)));
        if (!IsName(key)) Fail("'" + key + "' is not a property name");
        auto& properties = control ? control->properties : form.properties;
        // Refused only within one block; a derived form may give the key again to override its
        // base.
        if (properties.count(key)) Fail("property '" + key + "' is given twice");
        properties[key] = ParseValue(Trim(line.substr(eq + 1)));
      } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        if (control) Fail("a control cannot hold another control");
        TControlLayout next;
        next.name = std::string(Trim(line.substr(0, colon)));
        next.kind = std::string(Trim(line.substr(colon + 1)));
        next.where = Where();
        if (!IsName(next.name) || !IsName(next.kind)) Fail("expected 'name: Kind'");
        for (const auto& other : form.controls) {
          if (other.name == next.name) Fail("control '" + next.name + "' is given twice");
        }
        form.controls.push_back(std::move(next));
        // Taken after push_back, which may move the vector's elements. No older pointer can be
        // left dangling, since a control is added only when none is open.
        control = &form.controls.back();
      } else {
        Fail("expected 'Property = value', 'name: Kind' or 'end'");
      }
    }
    if (!inForm) Fail("no form in the file");
    if (!ended)
      Fail(control ? "control '" + control->name + "' has no 'end'"
                   : "form '" + form.name + "' has no 'end'");
    return form;
  }

 private:
  bool NextLine() {
    // FPos equal to the size still yields a line, the possibly empty one after the last newline;
    // size + 1 marks the end. "a\n" gives "a", then "", then stops.
    if (FPos > FText.size()) return false;
    const auto end = FText.find('\n', FPos);
    FLine = FText.substr(FPos, end == std::string_view::npos ? std::string_view::npos : end - FPos);
    FPos = end == std::string_view::npos ? FText.size() + 1 : end + 1;
    ++FLineNumber;
    return true;
  }

  std::string Where() const { return FFile + ":" + std::to_string(FLineNumber); }

  [[noreturn]] void Fail(const std::string& what) const {
    throw ELayoutError(Where() + ": " + what);
  }

  void ParseFormHeader(std::string_view line, TFormLayout& form) {
    form.where = Where();
    // The line is already trimmed, so a bare "form" lacks the space and fails here. The 5 below is
    // the length of "form ".
    if (!line.starts_with("form ")) Fail("expected 'form Name' or 'form Name: Base'");
    line = Trim(line.substr(5));
    const auto colon = line.find(':');
    form.name = std::string(Trim(line.substr(0, colon)));
    if (colon != std::string_view::npos) form.base = std::string(Trim(line.substr(colon + 1)));
    // An empty base means no base to Resolve, so a colon with nothing after it has to be refused
    // here.
    if (!IsName(form.name) || (colon != std::string_view::npos && !IsName(form.base))) {
      Fail("expected 'form Name' or 'form Name: Base'");
    }
  }

  TLayoutValue ParseValue(std::string_view text) {
    TLayoutValue value;
    value.where = Where();
    if (text.empty()) Fail("a property needs a value");
    // The first character settles the kind, so "-abc" is reported as a bad number and never tried
    // as a name.
    if (text.front() == '"') {
      value.kind = TLayoutValue::TKind::String;
      value.string = ParseString(text);
    } else if (text.front() == '-' || std::isdigit(static_cast<unsigned char>(text.front()))) {
      value.kind = TLayoutValue::TKind::Integer;
      value.integer = ParseInteger(text);
    } else if (IsName(text)) {
      value.kind = TLayoutValue::TKind::Name;
      value.name = std::string(text);
    } else {
      Fail("'" + std::string(text) + "' is not a number, a string or a name");
    }
    return value;
  }

  long long ParseInteger(std::string_view text) {
    const bool negative = text.front() == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    const bool allDigits = std::all_of(digits.begin(), digits.end(), [](char c) {
      return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
    // Nine digits at most, leading zeros included, which rules out overflow below and lets AsInt
    // narrow the result. A lone '-' leaves no digits and fails too.
    if (digits.empty() || digits.size() > 9 || !allDigits) {
      std::string message = "'";
      message += text;
      message += "' is not a number";
      Fail(message);
    }
    long long n = 0;
    // For "-12", n goes 1, then 1 * 10 + 2 = 12, and is negated at the end.
    for (char c : digits) n = n * 10 + (c - '0');
    return negative ? -n : n;
  }

  // Works byte by byte on UTF-8, where no byte of a multi-byte character can equal a quote or
  // backslash. The index starts at 1, past the opening quote.
  rtl::UnicodeString ParseString(std::string_view text) {
    std::string utf8;
    std::size_t i = 1;
    for (;; ++i) {
      if (i >= text.size()) Fail("the string has no closing quote");
      const char c = text[i];
      if (c == '"') break;
      if (c != '\\') {
        utf8.push_back(c);
        continue;
      }
      if (++i >= text.size()) Fail("the string has no closing quote");
      switch (text[i]) {
        case '"':
          utf8.push_back('"');
          break;
        case '\\':
          utf8.push_back('\\');
          break;
        case 'n':
          utf8.push_back('\n');
          break;
        case 'u':
          utf8 += EscapedCharacter(text, i);
          break;
        default:
          Fail(std::string("unknown escape '\\") + text[i] + "'");
      }
    }
    // The value came in trimmed, so anything left here is real text, such as a second string or a
    // # remark.
    if (i + 1 != text.size()) Fail("text after the string's closing quote");
    return rtl::FromUtf8(utf8);
  }

  // \uXXXX, with `i` on the 'u'; leaves `i` on the last hex digit.
  std::string EscapedCharacter(std::string_view text, std::size_t& i) {
    // The digits sit at i + 1 to i + 4, so i + 4 must still be inside the text.
    if (i + 4 >= text.size()) Fail("\\u needs four hexadecimal digits");
    char16_t unit = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[++i];
      if (!std::isxdigit(static_cast<unsigned char>(c))) Fail("\\u needs four hexadecimal digits");
      // Each digit shifts the earlier ones up by 16: 0041 gives 0, 0, 4, then 4 * 16 + 1 = 65, the
      // letter A.
      unit = static_cast<char16_t>(unit * 16 + (std::isdigit(static_cast<unsigned char>(c))
                                                    ? c - '0'
                                                    : std::tolower(c) - 'a' + 10));
    }
    return rtl::ToUtf8(std::u16string_view(&unit, 1));
  }

  std::string FFile;
  std::string_view FText;
  std::string_view FLine;
  std::size_t FPos = 0;
  int FLineNumber = 0;
};

}  // namespace

TFormLayout ParseLayout(std::string_view file, std::string_view text) {
  return Parser(file, text).Parse();
}

namespace {

// The chain holds the forms passed on the way down from the requested one. If two layouts share a
// name, the first in the list is used.
TFormLayout Resolve(std::string_view formName, const std::vector<TFormLayout>& parsed,
                    std::vector<std::string>& chain) {
  const auto own = std::find_if(parsed.begin(), parsed.end(),
                                [&](const TFormLayout& layout) { return layout.name == formName; });
  if (own == parsed.end()) throw ELayoutError("no layout for form '" + std::string(formName) + "'");
  if (own->base.empty()) return *own;
  chain.push_back(own->name);
  // Without this a cycle would recurse for ever. If A builds on B and B on A, the second call has
  // A and B in the chain and finds its base A there. A form naming itself is caught at once.
  if (std::find(chain.begin(), chain.end(), own->base) != chain.end()) {
    throw ELayoutError(own->where + ": form '" + own->name + "' builds on itself, through '" +
                       own->base + "'");
  }
  // The recursive call would fail as well, but without saying which form, and where, asked for the
  // missing base.
  const bool baseExists = std::any_of(parsed.begin(), parsed.end(),
                                      [&](const TFormLayout& l) { return l.name == own->base; });
  if (!baseExists) {
    throw ELayoutError(own->where + ": form '" + own->name + "' builds on '" + own->base +
                       "', which has no layout");
  }
  // The base comes back fully merged with its own bases, so what is laid over it below wins.
  TFormLayout merged = Resolve(own->base, parsed, chain);
  merged.name = own->name;
  merged.base = own->base;
  merged.file = own->file;
  // Replaces the whole value, including its place, so a later error points at the layout that gave
  // it.
  for (const auto& [key, value] : own->properties) merged.properties[key] = value;
  for (const auto& control : own->controls) {
    auto inherited = std::find_if(merged.controls.begin(), merged.controls.end(),
                                  [&](const TControlLayout& c) { return c.name == control.name; });
    if (inherited == merged.controls.end()) {
      // New controls go after the inherited ones, and the form creates them in that order.
      merged.controls.push_back(control);
      continue;
    }
    if (inherited->kind != control.kind) {
      throw ELayoutError(control.where + ": control '" + control.name + "' is a " +
                         inherited->kind + " in the base layout");
    }
    // Keys not repeated keep the base's values: Left 8 and Width 75 with a derived Left of 20 give
    // Left 20, Width 75.
    for (const auto& [key, value] : control.properties) inherited->properties[key] = value;
  }
  return merged;
}

}  // namespace

TFormLayout ResolveLayout(std::string_view formName, const std::vector<TLayoutSource>& sources) {
  std::vector<TFormLayout> parsed;
  // Every source is parsed, whichever form is wanted, so a syntax error in an unrelated layout
  // also throws here.
  for (const auto& source : sources) parsed.push_back(ParseLayout(source.file, source.text));
  std::vector<std::string> chain;
  return Resolve(formName, parsed, chain);
}

}  // namespace ui
