// Jumps, sub-calls and scene calls of YBOOK.
#include "engine/u_ybook.h"

#include "player/main.h"

void TYbook::ClearCallStack() {
  CallFiles.clear();
  CallLabels.clear();
  CallLines.clear();
  CallDepths.clear();
  CallBlockLines.clear();
  CallBlockKinds.clear();
}
bool TYbook::GotoLabel() { return false; }
void TYbook::PushCall() {}
bool TYbook::PopCall() { return false; }

void TYbook::StEnd() { LineIndex += 1; }
void TYbook::StXbook() { LineIndex += 1; }
void TYbook::StYbook() { LineIndex += 1; }
void TYbook::StYbsub() { LineIndex += 1; }
void TYbook::StReturn() { LineIndex += 1; }
