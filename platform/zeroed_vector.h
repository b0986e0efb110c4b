// Vectors of numbers whose memory comes zeroed from the system: a large
// buffer takes no memory until it is written. Made with a size, its
// elements are zero without being written; grown later, new elements are
// whatever the allocation held, so size them once (or assign a new one).
#pragma once
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace plat {

template <class T>
struct ZeroedAllocator {
  static_assert(std::is_arithmetic_v<T>, "numbers only");
  using value_type = T;
  ZeroedAllocator() = default;
  template <class U>
  ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    void* p = std::calloc(n ? n : 1, sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) noexcept { std::free(p); }
  // Value initialisation leaves the zero the allocation came with.
  template <class U>
  void construct(U*) noexcept {}
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const ZeroedAllocator<U>&) const noexcept { return true; }
};

template <class T>
using ZeroedVector = std::vector<T, ZeroedAllocator<T>>;

}  // namespace plat
