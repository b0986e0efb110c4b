// Stand-ins for xdg-open and for the hook that posts its late answer.

// A stand-in for xdg-open, first on PATH while it lives: each call appends
// one line to a log, its working folder and arguments separated by tabs,
// and ends with the chosen status.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

class OpenerStub {
 public:
  OpenerStub(const std::filesystem::path& dir, int status = 0) : log_(dir / "xdg-open.log") {
    std::filesystem::create_directories(dir);
    const std::filesystem::path script = dir / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\n{ printf '%s' \"$PWD\"; printf '\\t%s' \"$@\"; printf '\\n'; } >> '"
                          << log_.string() << "'\nexit " << status << "\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const char* path = getenv("PATH");
    oldPath_ = path ? path : "";
    setenv("PATH", (dir.string() + ":" + oldPath_).c_str(), 1);
  }
  ~OpenerStub() { setenv("PATH", oldPath_.c_str(), 1); }

  // Each call: its working folder, then its arguments.
  std::vector<std::vector<std::string>> Calls() const {
    std::vector<std::vector<std::string>> out;
    std::ifstream in(log_);
    std::string line;
    while (std::getline(in, line)) {
      std::vector<std::string> fields;
      std::stringstream ss(line);
      std::string f;
      while (std::getline(ss, f, '\t')) fields.push_back(f);
      out.push_back(fields);
    }
    return out;
  }

 private:
  std::filesystem::path log_;
  std::string oldPath_;
};

// A stand-in for xdg-open, first on PATH while it lives, that runs until
// Release() and then ends with the chosen status: an opener still busy when
// the click returns, failing or succeeding later.
class HeldOpener {
 public:
  HeldOpener(const std::filesystem::path& dir, int status) : release_(dir / "release") {
    std::filesystem::create_directories(dir);
    std::filesystem::remove(release_);
    const std::filesystem::path script = dir / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\nwhile [ ! -e '" << release_.string()
                          << "' ]; do sleep 0.05; done\nexit " << status << "\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const char* path = getenv("PATH");
    oldPath_ = path ? path : "";
    setenv("PATH", (dir.string() + ":" + oldPath_).c_str(), 1);
  }
  ~HeldOpener() {
    Release();
    setenv("PATH", oldPath_.c_str(), 1);
  }
  void Release() { std::ofstream(release_) << ""; }

 private:
  std::filesystem::path release_;
  std::string oldPath_;
};

// Stands in for a window's hook that hands a call from another thread to
// the GUI thread: the calls wait here until the test takes and runs them.
class PostedCalls {
 public:
  std::function<void(std::function<void()>)> Hook() {
    return [this](std::function<void()> call) {
      std::lock_guard<std::mutex> lock(mu_);
      calls_.push_back(std::move(call));
    };
  }
  // The calls posted so far, after waiting a while for the first.
  std::vector<std::function<void()>> Take() {
    for (int i = 0; i < 2000 && Empty(); ++i) usleep(10000);
    std::lock_guard<std::mutex> lock(mu_);
    return std::move(calls_);
  }

 private:
  bool Empty() {
    std::lock_guard<std::mutex> lock(mu_);
    return calls_.empty();
  }
  std::mutex mu_;
  std::vector<std::function<void()>> calls_;
};

}  // namespace testing_support
