// Child processes for end-to-end tests: a private X server and the program.
#pragma once
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace testing_support {

// Starts a program with extra environment variables; Wait collects it.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  bool Start(const std::vector<std::string>& argv,
             const std::map<std::string, std::string>& env = {});
  bool Running();
  void Signal(int sig);
  // Waits up to `ms` for the exit; returns the exit code, or -1 (timed out
  // or killed by a signal).
  int Wait(int ms);
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  bool reaped_ = false;
};

// An Xvfb server on a free display number, stopped on destruction.
class XvfbServer {
 public:
  XvfbServer();
  ~XvfbServer();
  bool Available() const { return ok_; }
  // ":N"
  std::string Display() const { return display_; }
  // The XWD file the server keeps its screen in; empty for a display that
  // is not one of these servers.
  static std::string FramebufferOf(const std::string& display);

 private:
  ChildProcess server_;
  std::string display_;
  std::string fbDir_;
  bool ok_ = false;
};

// Starts the game program `bin` on the X display with `appDir` as its
// install folder, a private runtime folder inside it, silent sound and any
// further environment variables of `env`.
bool StartGameProgram(ChildProcess& p, const std::string& bin, const std::string& display,
                      const std::string& appDir,
                      const std::map<std::string, std::string>& env = {});

// Starts the game program as above, lets it run for `ms`, then sends
// SIGTERM; returns its exit code, -2 when it could not start and -3 when it
// had already ended before the signal.
int RunAndTerminate(const std::string& bin, const std::string& display,
                    const std::string& appDir, int ms = 1500);

// Whether an executable is on PATH.
bool HaveProgram(const std::string& name);

}  // namespace testing_support
