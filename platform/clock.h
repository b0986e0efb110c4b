// Millisecond clock and sleep behind an interface that tests replace.
#pragma once
#include <cstdint>

namespace plat {

class IClock {
 public:
  virtual ~IClock() = default;
  // Milliseconds since process start, wrapping at 2^32.
  virtual uint32_t Now() = 0;
  virtual void Sleep(uint32_t ms) = 0;
};

// The process-wide clock: the system one unless a test installed another.
IClock& Clock();
void SetClock(IClock* clock);  // nullptr restores the system clock

inline uint32_t timeGetTime() { return Clock().Now(); }

// Elapsed milliseconds from `start` to `now`, safe across the 32-bit wrap.
constexpr uint32_t Elapsed(uint32_t start, uint32_t now) { return now - start; }

}  // namespace plat
