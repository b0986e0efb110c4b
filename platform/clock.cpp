/*
 * Supplies milliseconds since start and sleeping from the monotonic clock, unless SetClock has
 * installed another object, of which only the pointer is kept, so it must outlive its use.
 */
#include "platform/clock.h"

#include <atomic>
#include <cerrno>
#include <ctime>

namespace plat {
namespace {

uint64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t StartNs() {
  static const uint64_t start = MonotonicNs();
  return start;
}

// Takes the start time while the program starts, not at the first query.
[[maybe_unused]] const uint64_t g_startAtLoad = StartNs();

class SystemClock final : public IClock {
 public:
  uint32_t Now() override {
    // Truncation wraps the count: 2^32 + 5 elapsed milliseconds read as 5.
    return static_cast<uint32_t>((MonotonicNs() - StartNs()) / 1000000u);
  }
  void Sleep(uint32_t ms) override {
    timespec req{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // A signal cuts nanosleep short; resuming with the remainder keeps the full duration.
    timespec rem{};
    while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
  }
};

SystemClock g_systemClock;
std::atomic<IClock*> g_clock{nullptr};

}  // namespace

IClock& Clock() {
  IClock* c = g_clock.load(std::memory_order_acquire);
  return c ? *c : g_systemClock;
}

void SetClock(IClock* clock) { g_clock.store(clock, std::memory_order_release); }

}  // namespace plat
