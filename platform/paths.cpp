#include "platform/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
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

bool IsUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();)
    if (NextChar(s, i) >= 0x110000) return false;
  return true;
}

// Whether the entry `entry` of a folder is `name` (UTF-8) without regard to
// case. An entry that is no UTF-8 is read as Shift-JIS, the names of a game
// unpacked from an archive made on Windows.
bool EntryIsName(std::string_view entry, const std::string& name) {
  if (SameNameIgnoringCase(entry, name)) return true;
  if (IsUtf8(entry)) return false;
  bool ok = true;
  const std::string utf8 = SjisToUtf8(entry, &ok);
  return ok && SameNameIgnoringCase(utf8, name);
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
    if (EntryIsName(entry, name) && (best.empty() || entry < best)) best.assign(entry);
  }
  closedir(d);
  return best;
}

// The user-defined characters that stand for the bytes of a native
// character Shift-JIS lacks: U+E000 + byte - 0x80, in UTF-8 EE 80 80 .. EE 81 BF.
constexpr char32_t kByteCharBase = 0xE000;

bool IsByteChar(std::string_view s, size_t i) {
  return i + 2 < s.size() && static_cast<unsigned char>(s[i]) == 0xEE &&
         (static_cast<unsigned char>(s[i + 1]) & 0xFE) == 0x80 &&
         (static_cast<unsigned char>(s[i + 2]) & 0xC0) == 0x80;
}

unsigned char ByteOfChar(std::string_view s, size_t i) {
  const char32_t cp = ((s[i] & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
  return static_cast<unsigned char>(cp - kByteCharBase + 0x80);
}

// Turns runs of byte characters back into the native characters they
// carry; a byte character that carries no whole character stays as it is.
std::string RestoreNativeChars(std::string utf8) {
  if (utf8.find('\xEE') == std::string::npos) return utf8;
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    if (!IsByteChar(utf8, i)) {
      out += utf8[i++];
      continue;
    }
    std::string bytes;
    size_t j = i;
    for (; IsByteChar(utf8, j); j += 3) bytes += static_cast<char>(ByteOfChar(utf8, j));
    size_t k = 0;
    while (k < bytes.size()) {
      size_t at = k;
      const char32_t c = NextChar(bytes, at);
      if (c < 0x110000 && at - k >= 2) {
        out.append(bytes, k, at - k);
      } else {
        out.append(utf8, i + 3 * k, 3);
        at = k + 1;
      }
      k = at;
    }
    i = j;
  }
  return out;
}

std::string ToSlashes(std::string_view sjisPath) {
  std::string p = RestoreNativeChars(SjisToUtf8(sjisPath));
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

std::string ShownPath(std::string_view sjisPath) {
  bool ok = true;
  const std::string native = NativePath(sjisPath);
  std::string shown = Utf8ToSjis(native, &ok);
  return ok ? shown : SjisPathFromNative(native);
}

std::string SjisToShownUtf8(std::string_view sjis) { return RestoreNativeChars(SjisToUtf8(sjis)); }

bool FileExists(std::string_view sjisPath) {
  struct stat st;
  return stat(NativePath(sjisPath).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool GetFileStamp(std::string_view sjisPath, TFileStamp& stamp) {
  struct stat st;
  if (stat(NativePath(sjisPath).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  stamp.Size = int64_t(st.st_size);
  stamp.ModifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.Inode = uint64_t(st.st_ino);
  return true;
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

namespace {

FileFaultHook& FaultHook() {
  static FileFaultHook hook;
  return hook;
}

bool Fails(FileStep step, const std::string& native) {
  const FileFaultHook& hook = FaultHook();
  return hook && hook(step, native);
}

struct DirAndBase {
  std::string dir;  // ends in '/' unless empty
  std::string base;
};

DirAndBase Split(const std::string& native) {
  const size_t slash = native.rfind('/');
  if (slash == std::string::npos) return {std::string(), native};
  return {native.substr(0, slash + 1), native.substr(slash + 1)};
}

// Writes `data` to a new temporary file ".base.XXXXXX" beside `native` and
// flushes it; its path goes to `tmp`. Nothing is left behind on failure.
bool WriteTemp(const std::string& native, std::string_view data, int mode, std::string& tmp) {
  const DirAndBase p = Split(native);
  if (p.base.empty() || Fails(FileStep::Write, native)) return false;
  tmp = p.dir + "." + p.base + ".XXXXXX";
  const int fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  const mode_t m = mode >= 0                           ? mode_t(mode)
                   : stat(native.c_str(), &st) == 0 ? (st.st_mode & 07777)
                                                       : 0644;
  // A file system without Unix modes (FAT, exFAT, some shares) refuses the
  // change; the file then has the mode that file system gives every file.
  (void)fchmod(fd, m);
  bool ok = WriteAll(fd, data);
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (!ok) unlink(tmp.c_str());
  return ok;
}

// Flushes a folder's entries, so renames in it reach the disk in order.
void SyncDir(const std::string& dir) {
  const int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// The marks of a file in a change: its old content kept aside, or the
// note that it did not exist.
std::string KeptOld(const std::string& native) {
  const DirAndBase p = Split(native);
  return p.dir + "." + p.base + ".old";
}
std::string WasAbsent(const std::string& native) {
  const DirAndBase p = Split(native);
  return p.dir + "." + p.base + ".new";
}

bool Present(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Where a symbolic link at `native` leads, followed through further links
// (at most 16); `native` itself when it is no link. The last name need not
// exist: a file of a change may be renamed aside while its link stays.
std::string LinkedFile(const std::string& native) {
  std::string path = native;
  for (int hops = 0; hops < 16; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    char buf[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
    if (n <= 0) break;
    std::string target(buf, size_t(n));
    if (target[0] != '/') target = Split(path).dir + target;
    const DirAndBase t = Split(target);
    if (t.base.empty() || t.base == "." || t.base == "..") break;
    char* dir = realpath(t.dir.empty() ? "." : t.dir.c_str(), nullptr);
    if (!dir) break;
    path = std::string(dir) + (std::string(dir) == "/" ? "" : "/") + t.base;
    free(dir);
  }
  return path;
}

// A file that its owner made read-only (no write permission for anyone),
// or that this process may not write, is kept as it is: a rename would
// replace it whatever its permissions say.
bool WriteProtected(const std::string& native) {
  struct stat st;
  if (stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return (st.st_mode & 0222) == 0 || access(native.c_str(), W_OK) != 0;
}

// Gives each target its content from before the change: a file kept aside
// goes back, a file that was absent is removed; then its mark goes. A mark
// stays while its target could not be settled.
bool RestoreOld(const std::vector<std::string>& targets) {
  bool ok = true;
  for (const std::string& t : targets) {
    const std::string old = KeptOld(t);
    const std::string absent = WasAbsent(t);
    if (Present(old)) {
      if (rename(old.c_str(), t.c_str()) != 0) ok = false;
    } else if (Present(absent)) {
      if (unlink(t.c_str()) != 0 && errno != ENOENT) {
        ok = false;
        continue;
      }
      if (unlink(absent.c_str()) != 0) ok = false;
    }
  }
  return ok;
}

// Removes the marks of a change that stands.
bool DropMarks(const std::vector<std::string>& targets, bool hooked) {
  bool ok = true;
  for (const std::string& t : targets) {
    for (const std::string& mark : {KeptOld(t), WasAbsent(t)}) {
      if (!Present(mark)) continue;
      if ((hooked && Fails(FileStep::Remove, t)) || unlink(mark.c_str()) != 0) ok = false;
    }
  }
  return ok;
}

void RemoveAll(const std::vector<std::string>& paths) {
  for (const std::string& p : paths) unlink(p.c_str());
}

}  // namespace

void SetFileFaultHook(FileFaultHook hook) { FaultHook() = std::move(hook); }

bool ReplaceNativeFile(const std::string& file, std::string_view data, int mode) {
  std::string native = file;
  if (mode < 0) {
    // A symbolic link the user put in place of the file stays: the file it
    // leads to is replaced.
    native = LinkedFile(file);
    if (WriteProtected(native)) return false;
  }
  std::string tmp;
  if (!WriteTemp(native, data, mode, tmp)) return false;
  if (Fails(FileStep::Rename, native) || rename(tmp.c_str(), native.c_str()) != 0) {
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

int ReplaceNativeFiles(const std::vector<FileContent>& files) {
  std::vector<std::string> targets, temps;
  // A symbolic link stays: the file it leads to takes part in the change,
  // with its temporary file and marks beside it.
  for (const FileContent& f : files) targets.push_back(LinkedFile(f.native));
  std::vector<std::string> dirs;
  for (const std::string& t : targets)
    if (std::find(dirs.begin(), dirs.end(), Split(t).dir) == dirs.end()) dirs.push_back(Split(t).dir);
  for (size_t i = 0; i < files.size(); ++i)
    if (WriteProtected(targets[i])) return int(i);
  // 1. Every new content in a temporary file. While one is left, a
  // recovery takes the change back.
  for (size_t i = 0; i < files.size(); ++i) {
    std::string tmp;
    if (!WriteTemp(targets[i], files[i].data, -1, tmp)) {
      RemoveAll(temps);
      return int(i);
    }
    temps.push_back(std::move(tmp));
  }
  // 2. Every old file aside, or a mark that there was none.
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& t = targets[i];
    struct stat st;
    bool ok;
    if (lstat(t.c_str(), &st) == 0) {
      // A folder or anything else where the file should go fails the change.
      ok = S_ISREG(st.st_mode) && !Fails(FileStep::Rename, t) &&
           rename(t.c_str(), KeptOld(t).c_str()) == 0;
    } else {
      int fd = -1;
      ok = errno == ENOENT && !Fails(FileStep::Write, t) &&
           (fd = open(WasAbsent(t).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) >= 0;
      if (fd >= 0 && close(fd) != 0) ok = false;
    }
    if (!ok) {
      RestoreOld(targets);
      RemoveAll(temps);
      return int(i);
    }
  }
  for (const std::string& d : dirs) SyncDir(d);
  // 3. The new files into place.
  for (size_t i = 0; i < files.size(); ++i) {
    if (Fails(FileStep::Rename, targets[i]) || rename(temps[i].c_str(), targets[i].c_str()) != 0) {
      RestoreOld(targets);
      RemoveAll(temps);
      return int(i);
    }
  }
  // 4. The change stands once the last temporary file is gone; the marks
  // follow (a recovery removes any that stay).
  for (const std::string& d : dirs) SyncDir(d);
  DropMarks(targets, true);
  return -1;
}

bool RecoverReplacements(const std::string& nativeDir,
                         const std::function<bool(const std::string& name)>& ours) {
  std::string dir = nativeDir;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  std::vector<std::string> marked, temps;
  std::vector<std::string> tempOf;  // the file each temporary file is for
  std::vector<std::string> dirs;
  // Collects the marks and temporary files in `folder` of the names that
  // `accept` takes; `links` receives the files that links of those names
  // lead to.
  auto scan = [&](const std::string& folder, const std::function<bool(const std::string&)>& accept,
                  std::vector<std::string>* links) {
    DIR* d = opendir(folder.empty() ? "." : folder.c_str());
    if (!d) return;
    if (std::find(dirs.begin(), dirs.end(), folder) == dirs.end()) dirs.push_back(folder);
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (links && !name.empty() && name[0] != '.' && accept(name)) {
        const std::string target = LinkedFile(folder + name);
        if (target != folder + name) links->push_back(target);
        continue;
      }
      const size_t dot = name.rfind('.');
      if (name.size() < 3 || name[0] != '.' || dot == 0 || dot == std::string::npos) continue;
      const std::string file = name.substr(1, dot - 1);
      const std::string suffix = name.substr(dot + 1);
      if (file.empty() || !accept(file)) continue;
      if (suffix == "old" || suffix == "new") {
        if (std::find(marked.begin(), marked.end(), folder + file) == marked.end())
          marked.push_back(folder + file);
      } else if (suffix.size() == 6 &&
                 std::all_of(suffix.begin(), suffix.end(), [](char c) {
                   return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                          (c >= 'A' && c <= 'Z');
                 })) {
        if (std::find(temps.begin(), temps.end(), folder + name) != temps.end()) continue;
        temps.push_back(folder + name);
        tempOf.push_back(folder + file);
      }
    }
    closedir(d);
  };
  std::vector<std::string> links;
  scan(dir, ours, &links);
  // The files that links of these names lead to took part in the same
  // changes: their marks and temporary files lie beside them.
  for (const std::string& target : links) {
    const DirAndBase t = Split(target);
    scan(t.dir, [&t](const std::string& name) { return name == t.base; }, nullptr);
  }
  const bool unfinished = std::any_of(tempOf.begin(), tempOf.end(), [&](const std::string& f) {
    return std::find(marked.begin(), marked.end(), f) != marked.end();
  });
  // The temporary files go last: while one is left, the change counts as
  // unfinished, so a recovery cut short is finished the same way next time.
  bool ok = unfinished ? RestoreOld(marked) : DropMarks(marked, false);
  for (const std::string& d : dirs) SyncDir(d);
  if (!ok) return false;
  for (const std::string& t : temps)
    if (unlink(t.c_str()) != 0 && errno != ENOENT) ok = false;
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

std::string SjisPathFromNative(std::string_view native) {
  bool ok = true;
  std::string sjis = Utf8ToSjis(native, &ok);
  if (ok) return sjis;
  sjis.clear();
  size_t i = 0;
  while (i < native.size()) {
    const size_t start = i;
    NextChar(native, i);
    const std::string_view ch = native.substr(start, i - start);
    std::string one = Utf8ToSjis(ch, &ok);
    if (ok && !one.empty()) {
      sjis += one;
      continue;
    }
    for (unsigned char b : ch) {
      if (b < 0x80) {
        sjis += static_cast<char>(b);
        continue;
      }
      const size_t k = b - 0x80;  // U+E000 + k is F0 40.. in Shift-JIS
      sjis += '\xF0';
      sjis += static_cast<char>(k < 0x3F ? 0x40 + k : 0x80 + (k - 0x3F));
    }
  }
  return sjis;
}

std::string ProgramDir() {
  std::vector<char> buf(PATH_MAX + 1);
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  std::string exe;
  if (n > 0) exe.assign(buf.data(), static_cast<size_t>(n));
  size_t slash = exe.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : exe.substr(0, slash);
  return SjisPathFromNative(dir) + "\\";
}

std::string HomeFolder() {
  std::string home;
  if (const char* h = std::getenv("HOME"); h && h[0] == '/') {
    home = h;
  } else {
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
      home = found->pw_dir;
  }
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  return home;
}

}  // namespace plat
