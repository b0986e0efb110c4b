// Pooled memory manager of the program.
//
// Small requests come from 1024 pools of fixed-size blocks, one pool per
// 16-byte size class up to 16384 bytes, carved out of chunks that the pools
// take from the system; larger requests go to the system allocator, and
// from kOsPageLimit bytes on to anonymous pages of their own.
//
// Every pointer handed out is 16-byte aligned and has a 16-byte header in
// front of it whose last 8 bytes hold the stored size: 16384 or less means a
// pool block (the first 8 bytes name the owning chunk), more means a system
// area. The manager's own objects never come from the pools.
//
// TMemoryPools holds one manager with its lock, lazy start and end of the
// run; the program's instance (ProgramPools) serves operator new/delete of
// the game program only. Tests make their own instances.
#pragma once
#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <new>

// System areas: a 16-byte header holding n, then n bytes for the caller.
// Below kOsPageLimit (so that header and data stay under 64 KB) the area
// comes from the C heap, otherwise from mapped pages. Null when refused.
constexpr size_t kOsPageLimit = 65536 - 16;
// Freed C heap space kept for reuse before the heap shrinks.
constexpr size_t kHeapKeepBytes = size_t(4) << 20;
void* OsAlloc(size_t n);
// False when the system refuses the area back.
bool OsFree(void* p);

// Objects of the manager itself live in system areas.
class TClassUseOSMemory {
 public:
  static void* operator new(size_t n);  // std::bad_alloc when refused
  static void* operator new(size_t n, const std::nothrow_t&) noexcept;
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, const std::nothrow_t&) noexcept;
};

// One system area cut into equal blocks of one pool; a chunk of 0 blocks is
// a list head. Chunks form circular doubly linked lists (alone: self-linked).
class TChunk : public TClassUseOSMemory {
 public:
  // Memory for `blockCount` blocks of `blockSize` bytes; check Memory for
  // null after creating a chunk with blocks (the system refused the area).
  TChunk(uint16_t blockSize, uint32_t blockCount);
  ~TChunk();
  TChunk(const TChunk&) = delete;
  TChunk& operator=(const TChunk&) = delete;

  // A block not handed out; its first word names this chunk. Needs FreeCount > 0.
  char* AllocBlock();
  // Takes block b back (b must come from this chunk).
  void FreeBlock(char* b);
  // Links `chunk` into the list of `before`, just in front of it.
  static void InsertBefore(TChunk* chunk, TChunk* before);
  // Takes the chunk out of its list; it then links to itself.
  void Unlink();
  bool Empty() const { return Next == this; }  // for a list head

  TChunk* Prev;
  TChunk* Next;
  uint16_t BlockSize;
  uint8_t Retired = 0;
  uint32_t BlockCount;
  uint32_t UsedCount = 0;
  uint32_t Threshold;  // BlockCount / 10, at least 1
  uint32_t FreeCount;
  char* NextFresh = nullptr;  // first block never handed out
  char* FreeList = nullptr;   // first freed block
  char* Memory = nullptr;     // BlockSize * BlockCount bytes from OsAlloc
};

// The blocks of one size class. Blocks come from the fullest available chunk
// so that the emptier ones drain; an empty chunk goes back to the system at
// once. A chunk that is full, or larger than new chunks would be, is retired
// until more than a tenth of its blocks are free again.
class TFixedSizePool : public TClassUseOSMemory {
 public:
  explicit TFixedSizePool(uint32_t blockSize);
  ~TFixedSizePool();
  TFixedSizePool(const TFixedSizePool&) = delete;
  TFixedSizePool& operator=(const TFixedSizePool&) = delete;

  // A block (owner word set), or null when the system refuses a new chunk.
  char* Acquire();
  // Takes back a block of this pool. False when the system refused an
  // emptied chunk's memory back.
  bool Release(char* block);
  // Block count for the next new chunk: 200 for blocks of 64 bytes or less,
  // else InUse / 4 within 3..MaxBlocks.
  uint32_t ChunkBlockCount() const;

  uint32_t BlockSize;
  TChunk AvailableList;
  TChunk RetiredList;
  uint32_t InUse = 0;      // blocks handed out
  uint32_t MaxBlocks;      // 65536 / BlockSize, at most 20
  uint32_t NextCount;      // block count of the next chunk
  uint32_t ChunkCount = 0;  // chunks alive (statistics)
};

constexpr size_t kPoolCount = 1024;
constexpr size_t kPoolBlockLimit = 16384;
constexpr size_t kBlockHeader = 16;

// Pools[k] serves blocks of 16 * k bytes (Pools[0] is unused).
class TMemManager : public TClassUseOSMemory {
 public:
  // Creates the pools; Ready() is false when the system refused one.
  TMemManager();
  ~TMemManager();
  TMemManager(const TMemManager&) = delete;
  TMemManager& operator=(const TMemManager&) = delete;
  bool Ready() const { return ready_; }

  // n + 16 header bytes rounded up to a multiple of 16.
  static size_t RoundedSize(size_t n);
  // The stored size of a pointer handed out.
  static size_t StoredSize(const void* p);
  // Caller's area of n bytes, or null when refused.
  void* Acquire(size_t n);
  // False when the system refused memory back.
  bool Release(void* p);

  TFixedSizePool* Pools[kPoolCount + 1] = {};
  size_t BytesInUse = 0;   // sum of the stored sizes handed out
  uint64_t Requests = 0;   // statistics
  uint32_t Chunks() const;

 private:
  bool ready_ = false;
};

// One manager with its lock and lifecycle: not started -> started (first
// request) -> finalised (Finalize) -> gone (the manager is destroyed once
// no byte is in use after finalising; from then on the system serves
// requests and releases directly). Constant-initialised, trivially
// destructible: it stays usable through the whole end of the process.
class TMemoryPools {
 public:
  constexpr TMemoryPools() = default;

  // A 16-byte aligned area of at least `size` bytes, or null.
  void* PoolGetMem(size_t size);
  // 0 on success, 1 when the area could not be given back. Null is ignored.
  int PoolFreeMem(void* p);
  // New area with the old data copied (as much as both hold); on failure
  // null, and the old area stays.
  void* PoolReallocMem(void* p, size_t size);

  bool StartPools();
  // End of the run: the manager goes now when nothing is in use, else with
  // the release that brings BytesInUse to 0.
  void Finalize();

  // Fork safety: hold the lock across fork, release it in both processes.
  void LockForFork() { pthread_mutex_lock(&PoolLock); }
  void UnlockAfterFork() { pthread_mutex_unlock(&PoolLock); }

  struct Stats {
    bool started, finalized, gone;
    size_t bytesInUse;
    uint32_t chunks;
    uint64_t requests;
  };
  Stats GetStats();

  uint8_t PoolsStarted = 0;
  TMemManager* PoolManager = nullptr;
  uint8_t ManagerGone = 0;
  uint8_t PoolsFinalized = 0;

 private:
  bool StartLocked();
  void* GetLocked(size_t size);
  void DestroyManager();
  pthread_mutex_t PoolLock = PTHREAD_MUTEX_INITIALIZER;
};

// The game program's instance.
TMemoryPools& ProgramPools();
