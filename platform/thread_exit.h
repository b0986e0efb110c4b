// Work left for exit(): a program that the toolkit ends with exit() (as Qt
// does when the display connection breaks) never runs its own shutdown.
#pragma once
#include <functional>

namespace plat {

// Runs `work` when the calling thread ends or calls exit(), the last
// registered first, while the thread's text converters still exist.
void AtThreadExit(std::function<void()> work);

}  // namespace plat
