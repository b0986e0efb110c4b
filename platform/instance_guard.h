// The single-instance guard shared by the game and the updater.
#pragma once
#include <string>

namespace plat {

// A lock file taken with flock (non-blocking, exclusive) under
// $XDG_RUNTIME_DIR, or under /tmp with the user id in the name (also where
// the file in the runtime folder cannot be opened).
class InstanceGuard {
 public:
  explicit InstanceGuard(const std::string& name);
  ~InstanceGuard();
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;
  // Tests and takes the lock in one step; false when another holder has it.
  bool Acquire();
  void Release();
  bool Held() const { return fd_ >= 0; }
  static std::string LockPath(const std::string& name);

 private:
  static std::string TmpLockPath(const std::string& name);
  std::string name_;
  std::string path_;
  int fd_ = -1;
};

}  // namespace plat
