#include "platform/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "platform/sjis.h"

namespace plat {
namespace {

bool Exists(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

// A stray byte stands for itself, outside the range of characters.
char32_t Malformed(unsigned char c, size_t& i) {
  ++i;
  return 0x110000 + c;
}

// Decodes one UTF-8 character; malformed bytes are taken one by one.
char32_t NextChar(std::string_view s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = 0;
  char32_t cp = c;
  if (c >= 0xC2 && c <= 0xDF) { n = 1; cp = c & 0x1F; }
  else if (c >= 0xE0 && c <= 0xEF) { n = 2; cp = c & 0x0F; }
  else if (c >= 0xF0 && c <= 0xF4) { n = 3; cp = c & 0x07; }
  if (c < 0x80) {
    ++i;
    return c;
  }
  if (n == 0 || i + n >= s.size()) return Malformed(c, i);
  for (size_t k = 1; k <= n; ++k) {
    unsigned char t = static_cast<unsigned char>(s[i + k]);
    if ((t & 0xC0) != 0x80) return Malformed(c, i);
    cp = (cp << 6) | (t & 0x3F);
  }
  i += n + 1;
  return cp;
}

locale_t Utf8Locale() {
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return loc;
}

char32_t Fold(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
  locale_t loc = Utf8Locale();
  if (loc == static_cast<locale_t>(0) || c > 0x10FFFF) return c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc));
}

// Compares two UTF-8 names without regard to case.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (Fold(NextChar(a, i)) != Fold(NextChar(b, j))) return false;
  }
  return i == a.size() && j == b.size();
}

// The entry of `dir` that matches `name` without regard to case; empty when
// there is none. Several candidates give the first in byte order.
std::string FindIgnoringCase(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.c_str());
  if (!d) return {};
  std::string best;
  while (dirent* e = readdir(d)) {
    std::string_view entry(e->d_name);
    if (entry == "." || entry == "..") continue;
    if (SameNameIgnoringCase(entry, name) && (best.empty() || entry < best))
      best.assign(entry);
  }
  closedir(d);
  return best;
}

std::string ToSlashes(std::string_view sjisPath) {
  std::string p = SjisToUtf8(sjisPath);
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

}  // namespace

std::string NativePath(std::string_view sjisPath) {
  std::string path = ToSlashes(sjisPath);
  if (path.empty() || Exists(path)) return path;

  const bool absolute = path[0] == '/';
  // Walk the components; `resolved` is what is returned, `probe` is where
  // the walk looks (the working directory for a relative path).
  std::string resolved = absolute ? "/" : "";
  bool searching = true;
  size_t pos = absolute ? 1 : 0;
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    std::string comp = path.substr(pos, end - pos);
    const bool last = end == path.size();
    if (!comp.empty()) {
      std::string probeDir = resolved.empty() ? "." : resolved;
      std::string candidate = resolved + comp;
      if (searching && comp != "." && comp != ".." && !Exists(candidate)) {
        std::string match = FindIgnoringCase(probeDir, comp);
        if (match.empty()) searching = false;  // later parts cannot exist
        else candidate = resolved + match;
      }
      resolved = candidate;
      if (!last) resolved += '/';
    }
    pos = end + 1;
  }
  // Keep a trailing separator of a folder string.
  if (path.back() == '/' && (resolved.empty() || resolved.back() != '/')) resolved += '/';
  return resolved;
}

bool FileExists(std::string_view sjisPath) {
  struct stat st;
  return stat(NativePath(sjisPath).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(std::string_view sjisPath) {
  struct stat st;
  return stat(NativePath(sjisPath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateDir(std::string_view sjisPath) {
  return mkdir(NativePath(sjisPath).c_str(), 0777) == 0;
}

bool ReadWholeFile(std::string_view sjisPath, std::string& out) {
  out.clear();
  int fd = open(NativePath(sjisPath).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      close(fd);
      out.clear();
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

bool WriteAll(int fd, std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool ReplaceNativeFile(const std::string& native, std::string_view data, int mode) {
  const size_t slash = native.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : native.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? native : native.substr(slash + 1);
  if (base.empty()) return false;
  std::string tmpl = dir + "." + base + ".XXXXXX";
  const int fd = mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  const mode_t m = mode >= 0                                ? mode_t(mode)
                   : stat(native.c_str(), &st) == 0 ? (st.st_mode & 07777)
                                                            : 0644;
  bool ok = fchmod(fd, m) == 0 && WriteAll(fd, data);
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (ok && rename(tmpl.c_str(), native.c_str()) != 0) ok = false;
  if (!ok) unlink(tmpl.c_str());
  return ok;
}

bool ReplaceWholeFile(std::string_view sjisPath, std::string_view data) {
  return ReplaceNativeFile(NativePath(sjisPath), data);
}

bool WriteWholeFile(std::string_view sjisPath, std::string_view data) {
  int fd = open(NativePath(sjisPath).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, data);
  if (close(fd) != 0) ok = false;
  return ok;
}

std::string ProgramDir() {
  std::vector<char> buf(PATH_MAX + 1);
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  std::string exe;
  if (n > 0) exe.assign(buf.data(), static_cast<size_t>(n));
  size_t slash = exe.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : exe.substr(0, slash);
  return Utf8ToSjis(dir) + "\\";
}

}  // namespace plat
