// A stand-in for xdg-open, first on PATH while it lives: each call appends
// one line to a log, its working folder and arguments separated by tabs,
// and ends with the chosen status.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <fstream>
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

}  // namespace testing_support
