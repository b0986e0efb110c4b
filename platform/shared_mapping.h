// Whether memory is shared with another process, as pixels handed to the
// X server through shared memory are.
#pragma once
#include <cstddef>

namespace plat {

// True when all of [p, p + size) lies in shared mappings of this process;
// false for private memory (heap, stack, private maps), for unmapped
// addresses and when the process's mappings cannot be read.
bool InSharedMapping(const void* p, size_t size);

}  // namespace plat
