// The block stack of YBOOK's IF, ELSE and WHILE blocks.
#pragma once
#include <cstdint>
#include <string>

enum : int32_t { BlockIf = 1, BlockWhile = 2, BlockElse = 3 };

struct BlockEntry {
  int32_t BlockKind = -1;  // BlockIf, BlockWhile, BlockElse, or -1 unused
  int32_t StartLine = -1;  // the WHILE line of a BlockWhile, else -1
};

class TLoop {
 public:
  static constexpr int32_t kMaxBlocks = 100;

  TLoop();
  virtual ~TLoop();

  // Text of the last failed condition or skip (Shift-JIS); never cleared.
  std::string LoopMessage;
  // Entries 1..kMaxBlocks; entry Depth is the innermost open block. Entry 0
  // is not used.
  BlockEntry Blocks[kMaxBlocks + 1];
  int32_t Depth = 0;

  // No block open, every entry unused.
  void ResetBlocks();
  // Marks the top entry unused and removes it.
  void PopBlock();
  // Enters a block; false (and LoopMessage set, nothing changed) when
  // kMaxBlocks blocks are already open.
  bool PushBlock(int32_t kind, int32_t startLine);
  // Kind of the top entry, -1 when no block is open.
  int32_t TopKind() const { return Depth > 0 ? Blocks[Depth].BlockKind : -1; }
  // The line after the "}" that closes the block starting at startLine of
  // Ybook's script, or -1 with LoopMessage set.
  int32_t SkipBlock(int32_t startLine);
  // 1 true, 0 false, -1 failure with LoopMessage set.
  int32_t CompareFlags(const std::string& left, const std::string& op,
                       const std::string& right);
  // Applies "then"/"do" or "not" (kind 1 IF, 2 WHILE); -1 failure.
  int32_t ApplyThenNot(const std::string& word, int32_t condition, int32_t kind);
};
