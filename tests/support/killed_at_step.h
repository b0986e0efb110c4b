// Runs a file-writing action in a child process that dies before one of its
// file steps, as a program killed in the middle of a write would.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <functional>
#include <string>

#include "platform/paths.h"

namespace testing_support {

// The exit status of a child that died before its step.
inline constexpr int KilledStatus = 9;

// Runs `action` in a child process whose file steps (those `counts` takes,
// or all) are numbered from 0; the child exits with KilledStatus just before
// step `n`, or with what `action` returns. Returns the child's exit status,
// or -1 when it could not start or did not exit.
inline int RunKilledBeforeStep(std::size_t n, const std::function<int()>& action,
                               const std::function<bool(const std::string&)>& counts = {}) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    std::size_t seen = 0;
    plat::SetFileFaultHook([&](plat::FileStep, const std::string& file) {
      if ((!counts || counts(file)) && seen++ == n) _exit(KilledStatus);
      return false;
    });
    _exit(action());
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace testing_support
