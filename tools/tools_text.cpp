/*
 * Splits, checks and completes paths held as Shift-JIS bytes. A double-byte character may end in
 * the byte of '\', so the scans step over whole characters; LastSeparator does this for the
 * splitting helpers and for WithBackslash. FolderString chains BackslashPath and WithBackslash to
 * give the form that callers can append a file name to.
 */
#include "tools/tools_text.h"

#include <stdlib.h>
#include <unistd.h>

#include "platform/paths.h"
#include "platform/shell_ops.h"

namespace tools {
namespace {

// Index of the last separator, stepping over Shift-JIS double-byte
// characters whose second byte may equal '\'.
size_t LastSeparator(std::string_view p) {
  size_t last = std::string_view::npos;
  for (size_t i = 0; i < p.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    // A lead byte at the very end has no partner and is treated as a single byte.
    if (plat::IsSjisLead(c) && i + 1 < p.size()) {
      ++i;
      continue;
    }
    if (c == '\\' || c == '/') last = i;
  }
  return last;
}

}  // namespace

bool IsContainedRelativePath(std::string_view path) {
  if (path.empty() || path.find(':') != std::string_view::npos) return false;
  size_t start = 0;
  // Runs one step past the end so that the last component is checked as well. In "a\..\b" the
  // separator at index 4 closes the component ".." and the path is refused; "a\" fails on its
  // empty last component.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size()) {
      unsigned char c = static_cast<unsigned char>(path[i]);
      if (plat::IsSjisLead(c) && i + 1 < path.size()) {
        ++i;
        continue;
      }
      if (c == 0) return false;
      if (c != '\\' && c != '/') continue;
    }
    std::string_view comp = path.substr(start, i - start);
    if (comp.empty() || comp == "." || comp == "..") return false;
    start = i + 1;
  }
  return true;
}

bool IsPlainFileName(std::string_view name) {
  return IsContainedRelativePath(name) && LastSeparator(name) == std::string_view::npos;
}

std::string WithBackslash(std::string path) {
  // A name ending in "表" (bytes 95 5C) ends in the byte of '\' but has no separator there, so one
  // is added.
  if (path.empty() || LastSeparator(path) != path.size() - 1) path += '\\';
  return path;
}

std::string BackslashPath(std::string path) {
  // '/' is never the second byte of a Shift-JIS character.
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

std::string FolderString(std::string path) { return WithBackslash(BackslashPath(std::move(path))); }

std::string ExpandHome(std::string path, bool* fits) {
  if (fits) *fits = true;
  // "~name" is not expanded; only "~" alone or before a separator stands for the home folder.
  if (path.empty() || path[0] != '~' || (path.size() > 1 && path[1] != '/' && path[1] != '\\'))
    return path;
  std::string home = plat::HomeFolder();
  if (home.empty()) return path;
  while (!home.empty() && home.back() == '/') home.pop_back();  // "/" becomes ""
  bool ok = true;
  plat::Utf8ToSjis(home, &ok);
  // The expanded path is returned even when this is false, so the caller has to test it.
  if (fits) *fits = ok;
  const std::string expanded = BackslashPath(plat::SjisPathFromNative(home)) + path.substr(1);
  // With the root as home folder and "~" alone, both parts can be empty; the root is returned
  // then.
  return expanded.empty() ? "\\" : expanded;
}

std::string Shown(std::string_view path) { return plat::ShownPath(path); }

std::string OpenFailedText(std::string_view file) { return plat::OpenFailedText(file); }

std::string FileNamePart(std::string_view path) {
  size_t s = LastSeparator(path);
  return std::string(s == std::string_view::npos ? path : path.substr(s + 1));
}

std::string FolderPart(std::string_view path) {
  size_t s = LastSeparator(path);
  // Cuts at the same byte as FileNamePart, so the two results joined give the path again.
  return s == std::string_view::npos ? std::string() : std::string(path.substr(0, s + 1));
}

}  // namespace tools
