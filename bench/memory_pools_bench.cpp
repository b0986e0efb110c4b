// Memory pools against the C library's allocator on the same request pattern:
// batches of small requests of mixed sizes, freed in a scrambled order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "player/memory_pools.h"

namespace {

struct Pattern {
  std::vector<size_t> sizes;
  std::vector<size_t> freeOrder;
};

const Pattern& SmallPattern() {
  static const Pattern p = [] {
    Pattern out;
    std::mt19937 rng(7);
    for (int i = 0; i < 4096; ++i) out.sizes.push_back(rng() % 200 + 1);
    for (size_t i = 0; i < out.sizes.size(); ++i) out.freeOrder.push_back(i);
    std::shuffle(out.freeOrder.begin(), out.freeOrder.end(), rng);
    return out;
  }();
  return p;
}

// Started before either benchmark runs, so that both meet the C heap in the
// state the pools leave it in.
TMemoryPools& Pools() {
  static TMemoryPools pools;
  return pools;
}
const bool kPoolsStarted = Pools().StartPools();

void BM_CHeap(benchmark::State& state) {
  const Pattern& pat = SmallPattern();
  std::vector<void*> live(pat.sizes.size());
  for (auto _ : state) {
    for (size_t i = 0; i < pat.sizes.size(); ++i) live[i] = std::malloc(pat.sizes[i]);
    for (size_t i : pat.freeOrder) std::free(live[i]);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CHeap);

void BM_Pools(benchmark::State& state) {
  const Pattern& pat = SmallPattern();
  TMemoryPools& pools = Pools();
  std::vector<void*> live(pat.sizes.size());
  for (auto _ : state) {
    for (size_t i = 0; i < pat.sizes.size(); ++i) live[i] = pools.PoolGetMem(pat.sizes[i]);
    for (size_t i : pat.freeOrder) pools.PoolFreeMem(live[i]);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Pools);

}  // namespace
