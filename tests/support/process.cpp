#include "support/process.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace testing_support {

namespace {

// The process has a handler of its own for `sig` (its caught-signal mask).
bool CatchesSignal(pid_t pid, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("SigCgt:", 0) == 0)
      return (std::strtoull(line.c_str() + 7, nullptr, 16) >> (sig - 1)) & 1;
  return false;
}

}  // namespace

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status_, 0);
  }
}

bool ChildProcess::Start(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& env) {
  if (argv.empty()) return false;
  pid_ = ::fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  reaped_ = false;
  return true;
}

bool ChildProcess::Running() {
  if (pid_ <= 0 || reaped_) return false;
  if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
    reaped_ = true;
    return false;
  }
  return true;
}

void ChildProcess::Signal(int sig) {
  if (pid_ > 0 && !reaped_) ::kill(pid_, sig);
}

int ChildProcess::Wait(int ms) {
  using namespace std::chrono;
  const auto end = steady_clock::now() + milliseconds(ms);
  while (Running()) {
    if (steady_clock::now() > end) return -1;
    std::this_thread::sleep_for(milliseconds(20));
  }
  if (pid_ <= 0) return -1;
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

bool StartGameProgram(ChildProcess& p, const std::string& bin, const std::string& display,
                      const std::string& appDir, const std::map<std::string, std::string>& env) {
  const std::string runtime = appDir + "/run";
  std::error_code ec;
  std::filesystem::create_directories(runtime, ec);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all, ec);
  std::map<std::string, std::string> all = {{"DISPLAY", display},
                                            {"QT_QPA_PLATFORM", "xcb"},
                                            {"XDG_RUNTIME_DIR", runtime},
                                            {"SDL_AUDIODRIVER", "dummy"},
                                            {"TESSARIN_APPDIR", appDir}};
  for (const auto& [k, v] : env) all[k] = v;
  return p.Start({bin}, all);
}

int RunAndTerminate(const std::string& bin, const std::string& display,
                    const std::string& appDir, int ms) {
  ChildProcess p;
  if (!StartGameProgram(p, bin, display, appDir)) return -2;
  // However slowly a busy machine starts the program, the signal goes only
  // once the program handles it.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (p.Running() && !CatchesSignal(p.pid(), SIGTERM) &&
         std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  if (!p.Running()) return -3;
  p.Signal(SIGTERM);
  return p.Wait(15000);
}

bool HaveProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= p.size()) {
    const size_t end = p.find(':', start);
    const std::string dir = p.substr(start, end == std::string::npos ? std::string::npos
                                                                     : end - start);
    if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

namespace {

std::mutex serversLock;
std::map<std::string, std::string> framebuffers;  // display -> screen file

}  // namespace

std::string XvfbServer::FramebufferOf(const std::string& display) {
  std::lock_guard<std::mutex> hold(serversLock);
  const auto it = framebuffers.find(display);
  return it == framebuffers.end() ? std::string() : it->second;
}

XvfbServer::XvfbServer() {
  if (!HaveProgram("Xvfb")) return;
  // The screen lives in a file: asking the server for the root window's
  // image leaves a window that lies wholly over another one black. No
  // pointer is drawn into it.
  std::string dir = (std::filesystem::temp_directory_path() / "tessarin_fb_XXXXXX").string();
  if (!::mkdtemp(dir.data())) return;
  fbDir_ = dir;
  // The server picks a free display itself and writes its number to the
  // pipe, so parallel tests never share or race for a display. It never
  // resets: a reset when the last client leaves (a test's X tool) drops a
  // client still connecting (the program as it starts).
  int fds[2];
  if (::pipe(fds) != 0) return;
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  const bool started = server_.Start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen",
                                      "0", "1024x768x24", "-nolisten", "tcp", "-fbdir", fbDir_,
                                      "-nocursor", "-noreset"});
  ::close(fds[1]);
  if (!started) {
    ::close(fds[0]);
    return;
  }
  std::string number;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    pollfd pfd{fds[0], POLLIN, 0};
    if (::poll(&pfd, 1, 100) <= 0) {
      if (!server_.Running()) break;
      continue;
    }
    char c;
    const ssize_t n = ::read(fds[0], &c, 1);
    if (n <= 0) break;
    if (c == '\n') {
      ok_ = !number.empty();
      break;
    }
    number += c;
  }
  ::close(fds[0]);
  if (ok_) {
    display_ = ":" + number;
    std::lock_guard<std::mutex> hold(serversLock);
    framebuffers[display_] = fbDir_ + "/Xvfb_screen0";
  } else {
    server_.Signal(SIGKILL);
    server_.Wait(2000);
  }
}

XvfbServer::~XvfbServer() {
  if (ok_) {
    std::lock_guard<std::mutex> hold(serversLock);
    framebuffers.erase(display_);
  }
  server_.Signal(SIGTERM);
  server_.Wait(3000);
  std::error_code ec;
  if (!fbDir_.empty()) std::filesystem::remove_all(fbDir_, ec);
}

}  // namespace testing_support
