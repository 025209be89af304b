// SPDX-License-Identifier: MIT
#pragma once

// What a child's working set holds of shared read-only views of files (Wine's NLS tables and
// its theme file, which every program of the session maps), read under Wine from the Linux side:
// the working set Wine reports is the Linux process's resident set, and the kernel counts such a
// view by whole 2 MB pages when it happens to start on a 2 MB boundary: the page cache holds the
// file in 2 MB folios, and a view lined up with them gets each folio mapped whole at its first
// touch (FilePmdMapped in smaps). A 7 MB theme file then counts 6 MB, against 0.4 MB in a process
// whose view is not aligned. Where the view lands moves with nothing but the sizes of what was
// mapped before it, the program's own image first. Windows counts the pages a process touched.
//
// The child is found by a token on its command line, which Wine keeps as the Linux process's
// arguments; Z: is Wine's drive for the Linux root. On Windows there is no such drive.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>

namespace bench {

inline std::string FileText(const std::string& path) {
  std::string text;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
      text.append(buffer, got);
    std::fclose(file);
  }
  return text;
}

inline bool LinuxProcessesReadable() {
  return GetFileAttributesA("Z:\\proc\\self") != INVALID_FILE_ATTRIBUTES;
}

// The Linux pid of the process whose arguments include `token`, if there is one.
inline std::optional<std::string> LinuxPidWithArgument(const std::string& token) {
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA("Z:\\proc\\*", &entry);
  if (search == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<std::string> found;
  do {
    const std::string name = entry.cFileName;
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string arguments = FileText("Z:\\proc\\" + name + "\\cmdline");
    for (std::size_t at = 0; at < arguments.size(); at += std::strlen(arguments.c_str() + at) + 1) {
      if (std::strcmp(arguments.c_str() + at, token.c_str()) == 0) found = name;
    }
  } while (!found && FindNextFileA(search, &entry));
  FindClose(search);
  return found;
}

// The process's resident set in shared read-only views of files, and the largest of them: the
// one whose count moves by megabytes with where it lands.
struct TSharedFileViews {
  double kb = 0;
  std::string largest;  // its file's name, without the folder
  double largestKb = 0;
  bool largestOn2MbBoundary = false;
};

// What the process named by `token` holds in such views, if it can be read.
inline std::optional<TSharedFileViews> SharedFileViewsOf(const std::string& token) {
  const std::optional<std::string> pid = LinuxPidWithArgument(token);
  if (!pid) return std::nullopt;
  std::istringstream maps(FileText("Z:\\proc\\" + *pid + "\\smaps"));
  TSharedFileViews views;
  bool counting = false;
  bool read = false;
  std::string path;
  unsigned long long start = 0;
  for (std::string line; std::getline(maps, line);) {
    std::istringstream fields(line);
    std::string first, second, offset, device, inode;
    fields >> first >> second;
    if (!first.empty() && first.back() == ':') {
      if (!counting || first != "Rss:") continue;
      const double kb = std::stod(second);
      views.kb += kb;
      if (kb > views.largestKb) {
        views.largest = path.substr(path.find_last_of('/') + 1);
        views.largestKb = kb;
        views.largestOn2MbBoundary = start % (2ULL << 20) == 0;
      }
      continue;
    }
    // A mapping's header: range, permissions, offset, device, inode, path.
    path.clear();
    fields >> offset >> device >> inode >> path;
    start = std::stoull(first, nullptr, 16);
    counting = second == "r--s" && !path.empty();
    read = true;
  }
  if (!read) return std::nullopt;
  return views;
}

}  // namespace bench
