#include "platform/thread_exit.h"

#include <utility>
#include <vector>

#include "platform/sjis.h"

namespace plat {

namespace {

struct ExitWork {
  std::vector<std::function<void()>> work;
  ~ExitWork() {
    for (auto it = work.rbegin(); it != work.rend(); ++it) (*it)();
  }
};

}  // namespace

void AtThreadExit(std::function<void()> work) {
  // The text converters are made first, so they outlive the work.
  (void)Utf8ToSjis(std::string_view());
  thread_local ExitWork exitWork;
  exitWork.work.push_back(std::move(work));
}

}  // namespace plat
