// The game program's allocation operators: every operator new and delete of
// the program goes through the memory pools. Linked into the program only.
//
// TESSARIN_POOL_STATS=<file> appends one line of pool figures to <file>
// when the pools are finalised at the end of the run.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "player/memory_pools.h"

namespace {

constexpr size_t kDefaultAlign = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

void* Allocate(size_t n) {
  if (n == 0) n = 1;
  for (;;) {
    if (void* p = ProgramPools().PoolGetMem(n)) return p;
    std::new_handler h = std::get_new_handler();
    if (!h) throw std::bad_alloc();
    h();
  }
}

void* AllocateNoThrow(size_t n) noexcept {
  try {
    return Allocate(n);
  } catch (...) {
    return nullptr;
  }
}

void Free(void* p) noexcept {
  if (p && ProgramPools().PoolFreeMem(p) != 0) std::abort();  // invalid pointer
}

// Over-aligned requests bypass the pools.
void* AllocateAligned(size_t n, std::align_val_t al) {
  const size_t a = size_t(al);
  if (a <= kDefaultAlign) return Allocate(n);
  if (n == 0) n = 1;
  const size_t rounded = (n + a - 1) / a * a;
  for (;;) {
    if (void* p = std::aligned_alloc(a, rounded)) return p;
    std::new_handler h = std::get_new_handler();
    if (!h) throw std::bad_alloc();
    h();
  }
}

void* AllocateAlignedNoThrow(size_t n, std::align_val_t al) noexcept {
  try {
    return AllocateAligned(n, al);
  } catch (...) {
    return nullptr;
  }
}

void FreeAligned(void* p, std::align_val_t al) noexcept {
  if (size_t(al) <= kDefaultAlign)
    Free(p);
  else
    std::free(p);
}

void WriteStats() {
  const char* path = std::getenv("TESSARIN_POOL_STATS");
  if (!path || !*path) return;
  const TMemoryPools::Stats s = ProgramPools().GetStats();
  char line[200];
  const int len = std::snprintf(line, sizeof line,
                                "pools started=%d finalized=%d gone=%d requests=%llu chunks=%u "
                                "bytesInUse=%zu\n",
                                s.started, s.finalized, s.gone,
                                static_cast<unsigned long long>(s.requests), s.chunks,
                                s.bytesInUse);
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (len > 0 && ::write(fd, line, size_t(len)) < 0) {
    // Nothing to do about it at this point.
  }
  ::close(fd);
}

void PrepareFork() { ProgramPools().LockForFork(); }
void AfterFork() { ProgramPools().UnlockAfterFork(); }

// Runs before the program's other code: the pools hold their lock across
// fork so that a child never inherits it taken.
__attribute__((constructor(101))) void InstallPools() {
  pthread_atfork(PrepareFork, AfterFork, AfterFork);
}

// Runs after main's and the program's static destructors; the manager
// stays for the frees that come later still.
__attribute__((destructor(101))) void FinalizePools() {
  ProgramPools().Finalize();
  WriteStats();
}

}  // namespace

void* operator new(size_t n) { return Allocate(n); }
void* operator new[](size_t n) { return Allocate(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return AllocateNoThrow(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return AllocateNoThrow(n); }

void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, size_t) noexcept { Free(p); }
void operator delete[](void* p, size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }

void* operator new(size_t n, std::align_val_t al) { return AllocateAligned(n, al); }
void* operator new[](size_t n, std::align_val_t al) { return AllocateAligned(n, al); }
void* operator new(size_t n, std::align_val_t al, const std::nothrow_t&) noexcept {
  return AllocateAlignedNoThrow(n, al);
}
void* operator new[](size_t n, std::align_val_t al, const std::nothrow_t&) noexcept {
  return AllocateAlignedNoThrow(n, al);
}

void operator delete(void* p, std::align_val_t al) noexcept { FreeAligned(p, al); }
void operator delete[](void* p, std::align_val_t al) noexcept { FreeAligned(p, al); }
void operator delete(void* p, size_t, std::align_val_t al) noexcept { FreeAligned(p, al); }
void operator delete[](void* p, size_t, std::align_val_t al) noexcept { FreeAligned(p, al); }
void operator delete(void* p, std::align_val_t al, const std::nothrow_t&) noexcept {
  FreeAligned(p, al);
}
void operator delete[](void* p, std::align_val_t al, const std::nothrow_t&) noexcept {
  FreeAligned(p, al);
}
