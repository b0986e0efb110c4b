// The block stack of YBOOK's IF, ELSE and WHILE blocks.
#pragma once
#include <cstdint>

class TLoop {
 public:
  TLoop();
  virtual ~TLoop();
  void ResetBlocks();
};
