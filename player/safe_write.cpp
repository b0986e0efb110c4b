/*
 * Replaces one file by way of a hidden temporary file in the same folder, and the rename is
 * reached only when every step before it succeeded.
 */
#include "player/safe_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/paths.h"

bool ReplaceFileContents(const std::string& sjisPath, std::string_view data) {
  const std::string native = plat::NativePath(sjisPath);
  const size_t slash = native.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : native.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? native : native.substr(slash + 1);
  if (base.empty()) return false;
  std::string tmpl = dir + "." + base + ".XXXXXX";
  const int fd = mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // mkostemp creates the file readable by its owner alone, so the usual mode is set before it
  // takes the old name.
  bool ok = fchmod(fd, 0644) == 0 && plat::WriteAll(fd, data);
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (ok && std::rename(tmpl.c_str(), native.c_str()) != 0) ok = false;
  if (!ok) unlink(tmpl.c_str());
  return ok;
}
