/*
 * Checks a memory manager that serves small requests from chunks of equal blocks and larger ones
 * straight from the system. The helpers read the header before a data area and walk the chunk
 * lists, so expectations depend on the internal layout as well as on results. Earlier tests drive
 * TMemManager directly; later ones go through TMemoryPools, which starts its manager on the first
 * request and, once finalised, keeps it until the last block is released. Call order matters: a
 * chunk hands out its last freed block first and goes back when its last block is released.
 */
#include "player/memory_pools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

bool Aligned16(const void* p) { return reinterpret_cast<uintptr_t>(p) % 16 == 0; }

// The address of the owning chunk is stored 16 bytes before a pool block's data area. The tests
// call this only on pool blocks that are still in use.
TChunk* Owner(const void* p) {
  return *reinterpret_cast<TChunk* const*>(static_cast<const char*>(p) - 16);
}

// The list is circular and its head is a sentinel, not a real chunk, so an empty list gives an
// empty vector. The order returned is the list order, which the ordering tests compare.
std::vector<TChunk*> ChunksOf(const TChunk& head) {
  std::vector<TChunk*> out;
  for (TChunk* c = head.Next; c != &head; c = c->Next) out.push_back(c);
  return out;
}

// A pool's index is its block size divided by 16, so counting starts at 1.
size_t InUseOfAllPools(const TMemManager& m) {
  size_t n = 0;
  for (size_t k = 1; k <= kPoolCount; ++k) n += m.Pools[k]->InUse;
  return n;
}

// --- Size classes and the system path ------------------------------------

TEST(MemoryPools, RequestsTakeTheirSizeClassOrTheSystemPath) {
  struct Case {
    size_t n;
    size_t stored;  // rounded size: n + 16 header bytes, to a multiple of 16
    bool pool;
  };
  // 16368 + 16 is exactly 16384, the largest pool block; one byte more gives 16385, which rounds
  // up to 16400 and goes to the system.
  const Case cases[] = {
      {1, 32, true},       {16, 32, true},         {17, 48, true},
      {100, 128, true},    {16368, 16384, true},   {16369, 16400, false},
      {65488, 65504, false}, {65489, 65520, false}, {200000, 200016, false},
  };
  TMemManager m;
  ASSERT_TRUE(m.Ready());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    void* p = m.Acquire(c.n);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(Aligned16(p));
    EXPECT_EQ(TMemManager::StoredSize(p), c.stored);
    EXPECT_EQ(m.BytesInUse, c.stored);
    EXPECT_EQ(InUseOfAllPools(m), c.pool ? 1u : 0u);
    if (c.pool) {
      // For a request of 17 bytes the stored size is 48, so the block must come from pool 3.
      EXPECT_EQ(m.Pools[c.stored / 16]->InUse, 1u);
    }
    std::memset(p, 0x5A, c.n);
    EXPECT_TRUE(m.Release(p));
    EXPECT_EQ(m.BytesInUse, 0u);
  }
  EXPECT_EQ(m.Chunks(), 0u);
}

TEST(MemoryPools, SystemAreasKeepTheirSizeAndUsePagesFromTheLimitOn) {
  // OsAlloc takes the size of the data area itself and adds no rounding to the recorded size,
  // unlike Acquire, which records n plus header, rounded.
  for (size_t n : {size_t(1), size_t(16400), kOsPageLimit - 16, kOsPageLimit, size_t(300000)}) {
    SCOPED_TRACE(n);
    char* p = static_cast<char*>(OsAlloc(n));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(Aligned16(p));
    EXPECT_EQ(TMemManager::StoredSize(p), n);
    if (n >= kOsPageLimit) {
      // The 16-byte header opens the page, so the data area starts 16 bytes into it.
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p - 16) % 4096, 0u);
    }
    std::memset(p, 1, n);
    EXPECT_TRUE(OsFree(p));
  }
}

TEST(MemoryPools, RefusedRequestsLeaveTheCountUntouched) {
  TMemManager m;
  ASSERT_TRUE(m.Ready());
  // Adding the 16 header bytes to SIZE_MAX would wrap to 15, a tiny valid size. With SIZE_MAX - 20
  // the addition still fits, but rounding up to a multiple of 16 would wrap to 0. Both must be
  // refused before any allocation.
  EXPECT_EQ(m.Acquire(SIZE_MAX), nullptr);
  EXPECT_EQ(m.Acquire(SIZE_MAX - 20), nullptr);
  EXPECT_EQ(m.Acquire(size_t(1) << 60), nullptr);  // beyond any address space
  EXPECT_EQ(m.BytesInUse, 0u);
}

// --- Chunks ----------------------------------------------------------------

TEST(MemoryPools, AnEmptiedChunkGoesBackAtOnce) {
  TMemManager m;
  ASSERT_TRUE(m.Ready());
  // 10 + 16 header bytes round up to 32, hence pool 2.
  TFixedSizePool& pool = *m.Pools[2];
  void* a = m.Acquire(10);
  void* b = m.Acquire(10);
  EXPECT_EQ(Owner(a), Owner(b));
  EXPECT_EQ(pool.ChunkCount, 1u);
  EXPECT_EQ(Owner(a)->BlockCount, 200u);
  m.Release(a);
  EXPECT_EQ(pool.ChunkCount, 1u);
  m.Release(b);
  EXPECT_EQ(pool.ChunkCount, 0u);
  EXPECT_TRUE(pool.AvailableList.Empty());
  EXPECT_TRUE(pool.RetiredList.Empty());
  void* c = m.Acquire(10);
  EXPECT_EQ(pool.ChunkCount, 1u);
  m.Release(c);
}

TEST(MemoryPools, ChunksOfLargeBlocksGrowWithUseFromThreeToSixteen) {
  TMemManager m;
  ASSERT_TRUE(m.Ready());
  TFixedSizePool& pool = *m.Pools[4096 / 16];
  // The three limits checked in this test equal 65536 divided by the block size, rounded down: 16
  // for 4096, 4 for 16384 and 20 for 3264.
  EXPECT_EQ(pool.MaxBlocks, 16u);
  std::vector<void*> blocks;
  std::vector<uint32_t> sizes;  // block counts of the chunks in creation order
  for (int i = 0; i < 300; ++i) {
    const uint32_t before = pool.ChunkCount;
    void* p = m.Acquire(4096 - 16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(TMemManager::StoredSize(p), 4096u);
    // Nothing is released in this loop, so a changed count means that p is the first block of a
    // new chunk and its owner is that chunk.
    if (pool.ChunkCount != before) sizes.push_back(Owner(p)->BlockCount);
    blocks.push_back(p);
  }
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes.front(), 3u);
  EXPECT_EQ(sizes.back(), 16u);
  for (uint32_t s : sizes) {
    EXPECT_GE(s, 3u);
    EXPECT_LE(s, 16u);
  }
  for (void* p : blocks) m.Release(p);
  EXPECT_EQ(pool.ChunkCount, 0u);
  // Once the pool is empty, growth starts over at three blocks.
  EXPECT_EQ(pool.NextCount, 3u);
  // The largest class: chunks of at most 4 blocks.
  EXPECT_EQ(m.Pools[kPoolCount]->MaxBlocks, 4u);
  EXPECT_EQ(m.Pools[3264 / 16]->MaxBlocks, 20u);
}

TEST(MemoryPools, AFullChunkReturnsWhenMoreThanATenthIsFree) {
  TMemManager m;
  ASSERT_TRUE(m.Ready());
  TFixedSizePool& pool = *m.Pools[3];
  std::vector<void*> blocks;
  for (int i = 0; i < 200; ++i) blocks.push_back(m.Acquire(32));
  TChunk* chunk = Owner(blocks[0]);
  EXPECT_EQ(chunk->Threshold, 20u);
  EXPECT_EQ(chunk->FreeCount, 0u);
  EXPECT_EQ(chunk->Retired, 1);
  EXPECT_TRUE(pool.AvailableList.Empty());
  // The threshold is 200 / 10 = 20 free blocks, and the chunk stays retired while the free count
  // only equals it. The 21st release below brings it back.
  for (int i = 0; i < 20; ++i) m.Release(blocks[i]);
  EXPECT_EQ(chunk->Retired, 1);
  EXPECT_TRUE(pool.AvailableList.Empty());
  m.Release(blocks[20]);
  EXPECT_EQ(chunk->Retired, 0);
  EXPECT_EQ(ChunksOf(pool.AvailableList), std::vector<TChunk*>{chunk});
  // The freed blocks serve again, without a new chunk.
  void* again = m.Acquire(32);
  EXPECT_EQ(Owner(again), chunk);
  EXPECT_EQ(again, blocks[20]);  // last freed, first reused
  EXPECT_EQ(pool.ChunkCount, 1u);
  m.Release(again);
  // blocks[20] was handed out again and released through the other pointer, so the loop starts at
  // 21 to avoid a double release.
  for (int i = 21; i < 200; ++i) m.Release(blocks[i]);
  EXPECT_EQ(m.BytesInUse, 0u);
  EXPECT_EQ(pool.ChunkCount, 0u);
}

TEST(MemoryPools, BlocksComeFromTheFullestAvailableChunk) {
  TMemManager m;
  ASSERT_TRUE(m.Ready());
  TFixedSizePool& pool = *m.Pools[3];
  std::vector<void*> a, b;
  for (int i = 0; i < 200; ++i) a.push_back(m.Acquire(32));  // chunk A full, retired
  for (int i = 0; i < 100; ++i) b.push_back(m.Acquire(32));  // chunk B, 100 used
  TChunk* ca = Owner(a[0]);
  TChunk* cb = Owner(b[0]);
  ASSERT_NE(ca, cb);
  // A returns with 150 in use: ahead of B.
  for (int i = 0; i < 50; ++i) m.Release(a[i]);
  // A came back at its 21st release with 179 in use against B's 100, and it still leads at 150.
  EXPECT_EQ(ChunksOf(pool.AvailableList), (std::vector<TChunk*>{ca, cb}));
  void* p = m.Acquire(32);
  EXPECT_EQ(Owner(p), ca);
  // A drains below B; only a release in B puts B in front.
  for (int i = 50; i < 110; ++i) m.Release(a[i]);
  // A holds 151 - 60 = 91 blocks against B's 100, yet keeps its place: a release can move its own
  // chunk forward but does not move it back.
  EXPECT_EQ(ChunksOf(pool.AvailableList), (std::vector<TChunk*>{ca, cb}));
  m.Release(b[0]);
  // B now has 99 in use, still more than A's 91, so this release carries it past A.
  EXPECT_EQ(ChunksOf(pool.AvailableList), (std::vector<TChunk*>{cb, ca}));
  void* q = m.Acquire(32);
  EXPECT_EQ(Owner(q), cb);
  m.Release(p);
  m.Release(q);
  // a[0] to a[109] and b[0] are already released; p and q, which took freed places in A and B,
  // went back just above.
  for (size_t i = 110; i < a.size(); ++i) m.Release(a[i]);
  for (size_t i = 1; i < b.size(); ++i) m.Release(b[i]);
  EXPECT_EQ(pool.ChunkCount, 0u);
}

TEST(MemoryPools, AReturningChunkLessFullThanTheFirstTakesSecondPlace) {
  TMemManager m;
  ASSERT_TRUE(m.Ready());
  TFixedSizePool& pool = *m.Pools[3];
  std::vector<void*> a, b, c;
  for (int i = 0; i < 200; ++i) a.push_back(m.Acquire(32));  // A full
  for (int i = 0; i < 200; ++i) b.push_back(m.Acquire(32));  // B full
  for (int i = 0; i < 150; ++i) c.push_back(m.Acquire(32));  // C, 150 used
  for (int i = 0; i < 21; ++i) m.Release(b[i]);              // B back: 179 > 150, front
  for (int i = 0; i < 100; ++i) m.Release(a[i]);             // A back: 100 < 179, second
  // A returned at its 21st release with 179 in use, a tie with B, and a tie does not take the
  // front. Its later drain to 100, below C's 150, does not move it behind C. The owners are read
  // from blocks that are still in use.
  EXPECT_EQ(ChunksOf(pool.AvailableList),
            (std::vector<TChunk*>{Owner(b[30]), Owner(a[150]), Owner(c[0])}));
  for (auto* v : {&a, &b, &c})
    for (size_t i = 0; i < v->size(); ++i)
      if (!(v == &a && i < 100) && !(v == &b && i < 21)) m.Release((*v)[i]);
  EXPECT_EQ(pool.ChunkCount, 0u);
  EXPECT_EQ(m.BytesInUse, 0u);
}

// --- The entries: resizing, end of the run --------------------------------

class PoolEntries : public ::testing::Test {
 protected:
  // Finalising first makes the frees run while the manager waits for its last block. A block that
  // a test neither frees nor lists in live keeps the manager and fails the check.
  void TearDown() override {
    pools.Finalize();
    for (void* p : live) pools.PoolFreeMem(p);
    EXPECT_TRUE(pools.ManagerGone);
  }
  void* Get(size_t n) {
    void* p = pools.PoolGetMem(n);
    live.push_back(p);
    return p;
  }
  TMemoryPools pools;
  // Blocks that TearDown frees. A pointer given to a successful resize must not stay here, or it
  // would be freed twice; the tests add the resized pointer instead.
  std::vector<void*> live;
};

TEST_F(PoolEntries, ResizingCopiesOnlyTheOldDataArea) {
  // A 16-byte request (data area 16) grown to 100 bytes: 16 bytes copied.
  char* old = static_cast<char*>(pools.PoolGetMem(16));
  std::memset(old, 0xAA, 16);
  Get(100);  // keeps the 128-byte chunk alive
  char* filler = static_cast<char*>(pools.PoolGetMem(100));
  std::memset(filler, 0xEE, 112);
  // Freed last, this block is the next one its class hands out, so the resize lands on the 0xEE
  // bytes. Those left after byte 15 show where copying stopped.
  pools.PoolFreeMem(filler);
  char* grown = static_cast<char*>(pools.PoolReallocMem(old, 100));
  ASSERT_EQ(grown, filler);
  live.push_back(grown);
  for (int i = 0; i < 112; ++i) ASSERT_EQ(uint8_t(grown[i]), i < 16 ? 0xAA : 0xEE) << i;

  // A 100-byte request shrunk to 10 bytes: 10 bytes copied.
  char* big = static_cast<char*>(pools.PoolGetMem(100));
  for (int i = 0; i < 100; ++i) big[i] = char(i);
  // Keeps the 32-byte chunk from going back when filler2 is freed, which would lose its pattern.
  Get(10);
  char* filler2 = static_cast<char*>(pools.PoolGetMem(10));
  std::memset(filler2, 0xEE, 16);
  pools.PoolFreeMem(filler2);
  char* shrunk = static_cast<char*>(pools.PoolReallocMem(big, 10));
  ASSERT_EQ(shrunk, filler2);
  live.push_back(shrunk);
  for (int i = 0; i < 16; ++i) ASSERT_EQ(uint8_t(shrunk[i]), i < 10 ? i : 0xEE) << i;
}

TEST_F(PoolEntries, ResizingASystemAreaKeepsItsData) {
  char* p = static_cast<char*>(pools.PoolGetMem(20000));
  for (int i = 0; i < 20000; ++i) p[i] = char(i * 7);
  char* q = static_cast<char*>(pools.PoolReallocMem(p, 70000));
  ASSERT_NE(q, nullptr);
  live.push_back(q);
  for (int i = 0; i < 20000; ++i) ASSERT_EQ(q[i], char(i * 7)) << i;
  // Only the new area is counted, 70000 + 16 = 70016 bytes, so the old one has been given back.
  EXPECT_EQ(pools.GetStats().bytesInUse, TMemManager::RoundedSize(70000));
}

TEST_F(PoolEntries, ARefusedResizeKeepsTheOldBlock) {
  char* p = static_cast<char*>(Get(40));
  std::memset(p, 0x3C, 40);
  const size_t before = pools.GetStats().bytesInUse;
  // After a refusal the caller still owns p, which therefore stays in live for TearDown.
  EXPECT_EQ(pools.PoolReallocMem(p, size_t(1) << 60), nullptr);
  EXPECT_EQ(pools.GetStats().bytesInUse, before);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(p[i], 0x3C);
  EXPECT_EQ(pools.PoolFreeMem(nullptr), 0);
}

TEST(MemoryPoolsEnd, TheManagerGoesWithTheLastBlockAfterFinalising) {
  TMemoryPools pools;
  EXPECT_EQ(pools.PoolsStarted, 0);
  void* a = pools.PoolGetMem(24);
  // 50016 bytes take the system path, so this area shows that system areas hold the manager back
  // just as pool blocks do.
  void* b = pools.PoolGetMem(50000);
  EXPECT_EQ(pools.PoolsStarted, 1);
  pools.Finalize();
  EXPECT_EQ(pools.PoolsFinalized, 1);
  EXPECT_EQ(pools.ManagerGone, 0);
  EXPECT_EQ(pools.PoolFreeMem(a), 0);
  EXPECT_NE(pools.PoolManager, nullptr);
  EXPECT_EQ(pools.PoolFreeMem(b), 0);
  EXPECT_EQ(pools.ManagerGone, 1);
  EXPECT_EQ(pools.PoolManager, nullptr);
  // Later requests and releases go to the system directly.
  char* c = static_cast<char*>(pools.PoolGetMem(100));
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(Aligned16(c));
  for (int i = 0; i < 100; ++i) c[i] = char(i + 1);
  // Resizing after the end copies the whole system area.
  char* d = static_cast<char*>(pools.PoolReallocMem(c, 300));
  ASSERT_NE(d, nullptr);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(d[i], char(i + 1)) << i;
  EXPECT_EQ(pools.PoolFreeMem(d), 0);
  EXPECT_EQ(pools.PoolFreeMem(pools.PoolGetMem(70000)), 0);
}

TEST(MemoryPoolsEnd, FinalisingWithNothingInUseEndsTheManagerAtOnce) {
  TMemoryPools pools;
  // The count is zero before Finalize, so no later release could end the manager; Finalize has to
  // do it itself.
  pools.PoolFreeMem(pools.PoolGetMem(8));
  pools.Finalize();
  EXPECT_EQ(pools.ManagerGone, 1);
  EXPECT_EQ(pools.PoolManager, nullptr);
}

// --- Stress ------------------------------------------------------------------

struct Block {
  unsigned char* p;
  size_t n;
  // Written to all n bytes, so a neighbour that overlaps the block shows up as a wrong byte,
  // unless both carry the same tag.
  unsigned char tag;
};

void Fill(const Block& b) { std::memset(b.p, b.tag, b.n); }

bool Intact(const Block& b) {
  for (size_t i = 0; i < b.n; ++i)
    if (b.p[i] != b.tag) return false;
  return true;
}

// One draw in ten goes up to 70000 bytes, two up to 16384 and seven up to 256, so small classes
// dominate while the system path is still used. The + 1 rules out zero.
size_t RandomSize(std::mt19937& rng) {
  switch (rng() % 10) {
    case 0: return rng() % 70000 + 1;
    case 1:
    case 2: return rng() % 16384 + 1;
    default: return rng() % 256 + 1;
  }
}

TEST(MemoryPoolsStress, RandomRequestsKeepTheirContentsAndTheCount) {
  TMemoryPools pools;
  // The fixed seed repeats the same sequence of requests on each run.
  std::mt19937 rng(1234);
  std::vector<Block> live;
  size_t expected = 0;
  for (int step = 0; step < 60000; ++step) {
    const unsigned op = rng() % 10;
    // 0 to 4 request, 5 to 7 free, 8 and 9 resize. An empty list forces a request, which also
    // keeps the modulo by live.size() below from dividing by zero.
    if (op < 5 || live.empty()) {
      Block b{nullptr, RandomSize(rng), static_cast<unsigned char>(rng())};
      b.p = static_cast<unsigned char*>(pools.PoolGetMem(b.n));
      ASSERT_NE(b.p, nullptr);
      ASSERT_TRUE(Aligned16(b.p));
      Fill(b);
      expected += TMemManager::RoundedSize(b.n);
      live.push_back(b);
    } else if (op < 8) {
      const size_t i = rng() % live.size();
      ASSERT_TRUE(Intact(live[i])) << step;
      expected -= TMemManager::RoundedSize(live[i].n);
      ASSERT_EQ(pools.PoolFreeMem(live[i].p), 0);
      // The last entry fills the gap; the order of live blocks does not matter.
      live[i] = live.back();
      live.pop_back();
    } else {
      Block& b = live[rng() % live.size()];
      ASSERT_TRUE(Intact(b)) << step;
      const size_t n = RandomSize(rng);
      auto* q = static_cast<unsigned char*>(pools.PoolReallocMem(b.p, n));
      ASSERT_NE(q, nullptr);
      // Only the bytes common to both sizes are kept by a resize, so nothing is expected of the
      // rest.
      for (size_t i = 0; i < std::min(n, b.n); ++i) ASSERT_EQ(q[i], b.tag) << step;
      // When a block shrinks, the unsigned difference wraps, but the sum still comes out right:
      // from 100 to 10 bytes it adds 32 - 128, which lowers expected by 96.
      expected += TMemManager::RoundedSize(n) - TMemManager::RoundedSize(b.n);
      b.p = q;
      b.n = n;
      // Intact checks all n bytes, so a grown block needs its new tail filled too.
      Fill(b);
    }
    if (step % 1000 == 0) {
      ASSERT_EQ(pools.GetStats().bytesInUse, expected);
    }
  }
  for (const Block& b : live) {
    ASSERT_TRUE(Intact(b));
    pools.PoolFreeMem(b.p);
  }
  const TMemoryPools::Stats s = pools.GetStats();
  EXPECT_EQ(s.bytesInUse, 0u);
  EXPECT_EQ(s.chunks, 0u);  // every chunk went back
  pools.Finalize();
  EXPECT_EQ(pools.ManagerGone, 1);
}

TEST(MemoryPoolsStress, ThreadsShareOneManager) {
  TMemoryPools pools;
  std::mutex handoverLock;
  std::vector<Block> handover;  // blocks freed by another thread
  // Workers only set this flag; the main thread asserts on it after joining them.
  std::atomic<bool> failed = false;
  auto worker = [&](unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<Block> mine;
    for (int step = 0; step < 20000; ++step) {
      const unsigned op = rng() % 8;
      if (op < 4 || mine.empty()) {
        Block b{nullptr, RandomSize(rng), static_cast<unsigned char>(seed * 31 + step)};
        b.p = static_cast<unsigned char*>(pools.PoolGetMem(b.n));
        if (!b.p) {
          failed = true;
          return;
        }
        Fill(b);
        mine.push_back(b);
      } else if (op < 6) {
        const size_t i = rng() % mine.size();
        if (!Intact(mine[i]) || pools.PoolFreeMem(mine[i].p) != 0) {
          failed = true;
          return;
        }
        mine[i] = mine.back();
        mine.pop_back();
      } else if (op == 6) {
        std::lock_guard<std::mutex> g(handoverLock);
        // Ownership moves with the entry: the block leaves mine, so just one thread can free it.
        handover.push_back(mine.back());
        mine.pop_back();
      } else {
        Block b{};
        {
          // The lock covers only taking the entry. Checking and freeing run outside it, so that
          // calls into the pools from several threads can overlap.
          std::lock_guard<std::mutex> g(handoverLock);
          if (handover.empty()) continue;
          b = handover.back();
          handover.pop_back();
        }
        if (!Intact(b) || pools.PoolFreeMem(b.p) != 0) {
          failed = true;
          return;
        }
      }
    }
    for (const Block& b : mine)
      if (!Intact(b) || pools.PoolFreeMem(b.p) != 0) failed = true;
  };
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < 4; ++t) threads.emplace_back(worker, t + 1);
  for (auto& t : threads) t.join();
  // A worker that fails returns with its blocks still allocated, so the zero counts below are
  // meaningful only after this check.
  ASSERT_FALSE(failed);
  // The threads have been joined, so the list is read without its lock.
  for (const Block& b : handover) {
    EXPECT_TRUE(Intact(b));
    pools.PoolFreeMem(b.p);
  }
  EXPECT_EQ(pools.GetStats().bytesInUse, 0u);
  EXPECT_EQ(pools.GetStats().chunks, 0u);
  pools.Finalize();
  EXPECT_EQ(pools.ManagerGone, 1);
}

}  // namespace
