#include "engine/u_ybook.h"

#include "player/main.h"

TYbook::TYbook() = default;
TYbook::~TYbook() = default;

void TYbook::ResetYbook() {
  Lines.clear();
  Tokens.clear();
  CallFiles.clear();
  CallLabels.clear();
  CallLines.clear();
  CallDepths.clear();
  CallBlockLines.clear();
  CallBlockKinds.clear();
  FileName = "NASI";
  Label = "NASI";
  LineIndex = 0;
  SceneMesFlag = -1;
}

bool TYbook::LoadScript() { return true; }
void TYbook::FindLabel() {}
void TYbook::StepStatement() { MainForm->StepOn = 0; }
