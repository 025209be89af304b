# SPDX-License-Identifier: MIT
# Script mode: writes OUTPUT, a C++ file that holds every layout in INPUTS (a ;-list of paths)
# as text, so the program reads no file at run time. INPUTS is a |-separated list of paths.
#   cmake -DOUTPUT=out.cpp -DINPUTS="a.layout|b.layout" -P EmbedLayouts.cmake
string(REPLACE "|" ";" INPUTS "${INPUTS}")
set(entries "")
foreach(input IN LISTS INPUTS)
  file(READ "${input}" text)
  if(text MATCHES "\\)layout\"")
    message(FATAL_ERROR "${input} contains the raw-string terminator )layout\"")
  endif()
  get_filename_component(name "${input}" NAME)
  string(APPEND entries "      {\"${name}\", R\"layout(${text})layout\"},\n")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Generated from the layout files; edit those instead.
#include \"ui/Layout.h\"

namespace ui {

const std::vector<TLayoutSource>& EmbeddedLayouts() {
  static const std::vector<TLayoutSource> layouts = {
${entries}  };
  return layouts;
}

}  // namespace ui
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
