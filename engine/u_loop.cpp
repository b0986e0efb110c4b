#include "engine/u_loop.h"

TLoop::TLoop() = default;
TLoop::~TLoop() = default;
void TLoop::ResetBlocks() {}
