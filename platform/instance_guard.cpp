#include "platform/instance_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace plat {

InstanceGuard::InstanceGuard(const std::string& name) : name_(name), path_(LockPath(name)) {}

InstanceGuard::~InstanceGuard() { Release(); }

std::string InstanceGuard::LockPath(const std::string& name) {
  // A runtime folder the user cannot write to (gone, or someone else's)
  // would refuse every start as a second one: /tmp stands in.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st;
  if (runtime && runtime[0] == '/' && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) &&
      access(runtime, W_OK | X_OK) == 0)
    return std::string(runtime) + "/" + name + ".lock";
  return TmpLockPath(name);
}

std::string InstanceGuard::TmpLockPath(const std::string& name) {
  return "/tmp/" + name + "-" + std::to_string(getuid()) + ".lock";
}

bool InstanceGuard::Acquire() {
  if (fd_ >= 0) return true;
  // O_NOFOLLOW: a link planted under that name in /tmp is not followed.
  auto openLock = [](const std::string& path) {
    return open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  };
  int fd = openLock(path_);
  // A lock file that cannot be opened at all (one left by the program run
  // as another user with this runtime folder, through sudo -E, say) tells
  // nothing of a holder: the lock in /tmp stands in, as it does for every
  // program of this user that meets the same file.
  if (fd < 0 && path_ != TmpLockPath(name_)) {
    fd = openLock(TmpLockPath(name_));
    if (fd >= 0) path_ = TmpLockPath(name_);
  }
  if (fd < 0) return false;
  int r;
  do {
    r = flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void InstanceGuard::Release() {
  if (fd_ < 0) return;
  // Unlock explicitly: a forked child may still share this descriptor.
  // The file stays, so that a later holder locks the same file.
  flock(fd_, LOCK_UN);
  close(fd_);
  fd_ = -1;
}

}  // namespace plat
