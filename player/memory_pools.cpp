/*
 * Serves allocation requests from size-class pools or from system areas, and finds the way back
 * from words stored in front of the pointer. A request passes through TMemoryPools, which takes
 * the lock and creates the manager on first use, to TMemManager, which rounds the size and picks a
 * pool or OsAlloc; a pool takes the block from its first available chunk or makes a new one. On
 * release the stored size picks the pool and the block's owner word leads to the chunk, so nothing
 * is searched. The pools, chunks and manager have no lock of their own and depend on the one in
 * TMemoryPools.
 */
#include "player/memory_pools.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/single_threaded.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

// The C library's own allocator entries, beneath any replacement.
extern "C" void* __libc_malloc(size_t n);
extern "C" void __libc_free(void* p);

#if defined(__SANITIZE_ADDRESS__)
#define POOLS_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define POOLS_UNDER_ASAN 1
#endif
#endif
#if POOLS_UNDER_ASAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Under AddressSanitizer the areas below the page limit come from its
// malloc and the larger ones are made known to its leak check, so that the
// check scans the pools' memory and sees the blocks that objects living in
// the pools point to.
#if POOLS_UNDER_ASAN
void* AreaMalloc(size_t n) { return std::malloc(n); }
void AreaFree(void* p) { std::free(p); }
void PagesMapped(void* p, size_t n) { __lsan_register_root_region(p, n); }
void PagesUnmapping(void* p, size_t n) { __lsan_unregister_root_region(p, n); }
#else
void* AreaMalloc(size_t n) { return __libc_malloc(n); }
void AreaFree(void* p) { __libc_free(p); }
void PagesMapped(void*, size_t) {}
void PagesUnmapping(void*, size_t) {}
#endif

// The offset is in bytes, not words: 0 and 8 reach the two halves of a 16-byte header.
size_t& HeaderWord(void* p, ptrdiff_t at) {
  return *reinterpret_cast<size_t*>(static_cast<char*>(p) + at);
}

}  // namespace

// ---------------------------------------------------------------------------
// System areas

void* OsAlloc(size_t n) {
  // The margin keeps the sum from wrapping, even after rounding up to a 4096-byte page.
  if (n > SIZE_MAX - 4096 - kBlockHeader) return nullptr;
  const size_t total = n + kBlockHeader;
  void* area;
  // The choice rests on n, not on total, and OsFree repeats it with the stored n. 65519 bytes make
  // a heap area of 65535; 65520 bytes make a mapping of 65536.
  if (n < kOsPageLimit) {
    area = AreaMalloc(total);
    if (!area) return nullptr;
  } else {
    area = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) return nullptr;
    PagesMapped(area, total);
  }
  HeaderWord(area, 0) = n;
  // This copy lies directly in front of the returned pointer, where OsFree and
  // TMemManager::StoredSize read it.
  HeaderWord(area, 8) = n;
  return static_cast<char*>(area) + kBlockHeader;
}

bool OsFree(void* p) {
  if (!p) return false;
  char* area = static_cast<char*>(p) - kBlockHeader;
  const size_t n = HeaderWord(area, 8);
  if (n < kOsPageLimit) {
    AreaFree(area);
    return true;
  }
  // The region is taken from the leak check while it is still mapped, so that the check does not
  // scan unmapped pages. The length has to match the one mapped in OsAlloc.
  PagesUnmapping(area, n + kBlockHeader);
  return ::munmap(area, n + kBlockHeader) == 0;
}

void* TClassUseOSMemory::operator new(size_t n) {
  void* p = OsAlloc(n);
  if (!p) throw std::bad_alloc();
  return p;
}

// Being noexcept, it may return null, and the new expression then skips the constructor.
void* TClassUseOSMemory::operator new(size_t n, const std::nothrow_t&) noexcept {
  return OsAlloc(n);
}

void TClassUseOSMemory::operator delete(void* p) noexcept {
  if (p) OsFree(p);
}

void TClassUseOSMemory::operator delete(void* p, const std::nothrow_t&) noexcept {
  if (p) OsFree(p);
}

// ---------------------------------------------------------------------------
// TChunk

TChunk::TChunk(uint16_t blockSize, uint32_t blockCount)
    : Prev(this),
      Next(this),
      BlockSize(blockSize),
      BlockCount(blockCount),
      Threshold(std::max<uint32_t>(blockCount / 10, 1)),
      FreeCount(blockCount) {
  // A list head ends here, with no memory and linked to itself.
  if (blockCount == 0) return;
  Memory = static_cast<char*>(OsAlloc(size_t(blockSize) * blockCount));
  // Blocks are cut off one at a time as they are first needed, so a new chunk needs no pass to
  // build a free list.
  NextFresh = Memory;
}

TChunk::~TChunk() {
  // Memory is null for list heads, for a chunk whose area was refused and for one whose area
  // TFixedSizePool::Release has already given back.
  if (Memory) OsFree(Memory);
}

// Freed blocks are reused first, the latest one first. With FreeCount above 0 and an empty free
// list, NextFresh still points inside the chunk.
char* TChunk::AllocBlock() {
  ++UsedCount;
  --FreeCount;
  char* b;
  if (FreeList) {
    b = FreeList;
    FreeList = reinterpret_cast<char*>(HeaderWord(b, 8));
  } else {
    b = NextFresh;
    NextFresh += BlockSize;
  }
  HeaderWord(b, 0) = reinterpret_cast<size_t>(this);
  return b;
}

void TChunk::FreeBlock(char* b) {
  // The link takes the word that holds the stored size while the block is in use;
  // TMemManager::Acquire writes the size anew when the block goes out again.
  HeaderWord(b, 8) = reinterpret_cast<size_t>(FreeList);
  FreeList = b;
  --UsedCount;
  ++FreeCount;
}

// Passing the list head as before appends at the tail, and passing head.Next inserts at the front.
void TChunk::InsertBefore(TChunk* chunk, TChunk* before) {
  chunk->Prev = before->Prev;
  chunk->Next = before;
  before->Prev->Next = chunk;
  before->Prev = chunk;
}

void TChunk::Unlink() {
  Prev->Next = Next;
  Next->Prev = Prev;
  Prev = Next = this;
}

// ---------------------------------------------------------------------------
// TFixedSizePool

TFixedSizePool::TFixedSizePool(uint32_t blockSize)
    : BlockSize(blockSize),
      AvailableList(uint16_t(blockSize), 0),
      RetiredList(uint16_t(blockSize), 0),
      MaxBlocks(std::min<uint32_t>(65536 / blockSize, 20)) {
  // MaxBlocks is 20 for small classes and 4 for 16384-byte blocks, so the upper bound that
  // ChunkBlockCount gives std::clamp stays above its lower bound of 3.
  NextCount = ChunkBlockCount();
}

TFixedSizePool::~TFixedSizePool() {
  for (TChunk* head : {&AvailableList, &RetiredList}) {
    while (!head->Empty()) {
      TChunk* c = head->Next;
      c->Unlink();
      delete c;
    }
  }
}

uint32_t TFixedSizePool::ChunkBlockCount() const {
  if (BlockSize <= 64) return 200;
  // With 1024-byte blocks, 48 in use give chunks of 12, 10 in use give 3, and 100 in use give 20.
  return std::clamp<uint32_t>(InUse / 4, 3, MaxBlocks);
}

char* TFixedSizePool::Acquire() {
  char* b;
  TChunk* c = AvailableList.Next;
  // An empty list's head links to itself. Chunks on this list have at least one free block, which
  // AllocBlock needs; the retirement below keeps that true.
  if (c != &AvailableList) {
    b = c->AllocBlock();
    ++InUse;
    if (c->FreeCount == 0 || c->BlockCount > NextCount) {
      c->Unlink();
      c->Retired = 1;
      TChunk::InsertBefore(c, RetiredList.Next);
    }
  } else {
    c = new (std::nothrow) TChunk(uint16_t(BlockSize), NextCount);
    if (!c) return nullptr;
    // The chunk object exists but its block area was refused, so it is deleted before any count
    // changes.
    if (!c->Memory) {
      delete c;
      return nullptr;
    }
    ++ChunkCount;
    b = c->AllocBlock();
    ++InUse;
    // A new chunk has at least 3 blocks and has handed out one, so it can go straight onto the
    // available list.
    TChunk::InsertBefore(c, &AvailableList);
  }
  NextCount = ChunkBlockCount();
  return b;
}

// Takes the block's start, header included, not the pointer the caller was given.
bool TFixedSizePool::Release(char* block) {
  TChunk* c = reinterpret_cast<TChunk*>(HeaderWord(block, 0));
  c->FreeBlock(block);
  --InUse;
  bool ok = true;
  if (c->UsedCount == 0) {
    // A pool keeps no empty chunk.
    c->Unlink();
    char* memory = c->Memory;
    // Cleared so that the destructor does not free the area a second time; freeing it here lets
    // the result be returned.
    c->Memory = nullptr;
    ok = OsFree(memory);
    delete c;
    --ChunkCount;
  } else if (c->Retired) {
    // The margin stops a chunk from moving between the lists at each release and request. One of
    // 200 blocks has Threshold 20 and returns at its 21st free block.
    if (c->FreeCount > c->Threshold && c->BlockCount <= NextCount) {
      c->Unlink();
      c->Retired = 0;
      TChunk* first = AvailableList.Next;
      // Only the first chunk is compared, so the list is roughly ordered: the returning chunk
      // becomes first or second.
      if (first == &AvailableList || c->UsedCount > first->UsedCount)
        TChunk::InsertBefore(c, first);
      else
        TChunk::InsertBefore(c, first->Next);
    }
  } else {
    TChunk* first = AvailableList.Next;
    if (c != first && c->UsedCount > first->UsedCount) {
      c->Unlink();
      TChunk::InsertBefore(c, AvailableList.Next);
    }
  }
  NextCount = ChunkBlockCount();
  return ok;
}

// ---------------------------------------------------------------------------
// TMemManager

TMemManager::TMemManager() {
  for (size_t k = 1; k <= kPoolCount; ++k) {
    Pools[k] = new (std::nothrow) TFixedSizePool(uint32_t(16 * k));
    // The remaining entries stay null, which the destructor can delete without effect.
    if (!Pools[k]) return;
  }
  ready_ = true;
}

TMemManager::~TMemManager() {
  for (size_t k = 1; k <= kPoolCount; ++k) delete Pools[k];
}

// 1 and 16 bytes both become 32, 17 becomes 48, and 0 becomes 16, a block with a header and no
// data.
size_t TMemManager::RoundedSize(size_t n) { return (n + kBlockHeader + 15) & ~size_t(15); }

size_t TMemManager::StoredSize(const void* p) {
  return *reinterpret_cast<const size_t*>(static_cast<const char*>(p) - 8);
}

void* TMemManager::Acquire(size_t n) {
  if (n > SIZE_MAX - 8192) return nullptr;  // the rounding would wrap
  const size_t r = RoundedSize(n);
  void* p;
  // Requests of up to 16368 bytes round to at most 16384 and go to a pool; 16369 becomes 16400 and
  // goes to the system.
  if (r <= kPoolBlockLimit) {
    char* b = Pools[r / 16]->Acquire();
    if (!b) return nullptr;
    HeaderWord(b, 8) = r;
    p = b + kBlockHeader;
  } else {
    // The rounded size is passed on so that the stored value is above the pool limit. Storing a
    // request of 16370 as it is would make Release take it for a pool block.
    p = OsAlloc(r);
    if (!p) return nullptr;
  }
  BytesInUse += r;
  ++Requests;
  return p;
}

bool TMemManager::Release(void* p) {
  // Read before the release, which overwrites this word or gives the memory back.
  const size_t r = StoredSize(p);
  BytesInUse -= r;
  if (r <= kPoolBlockLimit) return Pools[r / 16]->Release(static_cast<char*>(p) - kBlockHeader);
  return OsFree(p);
}

uint32_t TMemManager::Chunks() const {
  uint32_t n = 0;
  for (size_t k = 1; k <= kPoolCount; ++k)
    if (Pools[k]) n += Pools[k]->ChunkCount;
  return n;
}

// ---------------------------------------------------------------------------
// TMemoryPools

namespace {

// The lock is taken only while the process runs more than one thread: a
// single thread cannot meet itself here, and it starts no thread from inside
// the manager, so the state cannot change between taking and leaving it.
class Locked {
 public:
  explicit Locked(pthread_mutex_t& m) : m_(m), taken_(!__libc_single_threaded) {
    if (taken_) pthread_mutex_lock(&m_);
  }
  ~Locked() {
    if (taken_) pthread_mutex_unlock(&m_);
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  pthread_mutex_t& m_;
  // Remembered from the constructor, so the destructor unlocks exactly when the lock was taken.
  const bool taken_;
};

}  // namespace

bool TMemoryPools::StartLocked() {
  // The flag stays set after the manager is gone, so no second one is made. After a failed start
  // it is still 0 and the next request tries again.
  if (PoolsStarted) return true;
  // Chunks come and go with the pools' use; the C heap keeps what they give
  // back at its top for the next ones instead of handing every release back
  // to the system, which would cost page faults when the next chunk comes.
  mallopt(M_TRIM_THRESHOLD, int(kHeapKeepBytes));
  TMemManager* m = new (std::nothrow) TMemManager();
  if (!m) return false;
  if (!m->Ready()) {
    delete m;
    return false;
  }
  PoolManager = m;
  PoolsStarted = 1;
  return true;
}

bool TMemoryPools::StartPools() {
  Locked lock(PoolLock);
  return StartLocked();
}

void* TMemoryPools::GetLocked(size_t size) {
  if (!StartLocked()) return nullptr;
  if (ManagerGone) return OsAlloc(size);
  return PoolManager->Acquire(size);
}

void* TMemoryPools::PoolGetMem(size_t size) {
  Locked lock(PoolLock);
  return GetLocked(size);
}

int TMemoryPools::PoolFreeMem(void* p) {
  if (!p) return 0;
  Locked lock(PoolLock);
  bool ok;
  // The manager goes only when nothing is in use, so pointers live after that came straight from
  // OsAlloc. Their stored sizes may be small, which is why ManagerGone is tested before the size
  // could mislead.
  if (ManagerGone)
    ok = OsFree(p);
  else if (PoolManager)
    ok = PoolManager->Release(p);
  else
    ok = false;  // nothing was handed out yet
  if (PoolsFinalized && !ManagerGone && PoolManager && PoolManager->BytesInUse == 0)
    DestroyManager();
  return ok ? 0 : 1;
}

// The new area is obtained before the old one is touched. The lock is dropped before the copy
// because PoolFreeMem takes it again and the mutex is not recursive.
void* TMemoryPools::PoolReallocMem(void* p, size_t size) {
  void* q;
  size_t old = 0;
  {
    Locked lock(PoolLock);
    q = GetLocked(size);
    if (!q) return nullptr;
    if (p) {
      // The old data area: a pool block without its header, or a whole
      // system area (every area is one once the manager is gone).
      old = TMemManager::StoredSize(p);
      // A request of 20 bytes is stored as 48, of which 32 are data.
      if (!ManagerGone && old <= kPoolBlockLimit) old -= kBlockHeader;
    }
  }
  if (p) {
    std::memcpy(q, p, std::min(old, size));
    PoolFreeMem(p);
  }
  return q;
}

void TMemoryPools::Finalize() {
  Locked lock(PoolLock);
  PoolsFinalized = 1;
  // If no request was ever made there is no manager to destroy, ManagerGone stays 0 and a later
  // request still starts one.
  if (!ManagerGone && PoolManager && PoolManager->BytesInUse == 0) DestroyManager();
}

// The caller holds the lock and has seen BytesInUse at 0; by then the pools have given back their
// chunks.
void TMemoryPools::DestroyManager() {
  delete PoolManager;
  PoolManager = nullptr;
  ManagerGone = 1;
}

TMemoryPools::Stats TMemoryPools::GetStats() {
  Locked lock(PoolLock);
  Stats s{PoolsStarted != 0, PoolsFinalized != 0, ManagerGone != 0, 0, 0, 0};
  if (PoolManager) {
    s.bytesInUse = PoolManager->BytesInUse;
    s.chunks = PoolManager->Chunks();
    s.requests = PoolManager->Requests;
  }
  return s;
}

TMemoryPools& ProgramPools() {
  // Constant initialisation leaves no constructor to run on first use, so operator new can come
  // here before other static objects exist.
  static constinit TMemoryPools pools;
  return pools;
}
