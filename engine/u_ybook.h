// YBOOK interpreter: the running script file, executed one statement per call.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class TYbook {
 public:
  TYbook();
  virtual ~TYbook();

  std::vector<std::string> Tokens;
  std::vector<std::string> Lines;
  std::string FileName;
  int32_t LineIndex = 0;
  std::string Label;
  std::string LoadedFile;
  int32_t SceneMesFlag = 0;
  uint8_t XbookLoaded = 0;
  std::vector<std::string> CallFiles, CallLabels, CallLines, CallDepths, CallBlockLines,
      CallBlockKinds;

  void ResetYbook();
  bool LoadScript();
  void FindLabel();
  void StepStatement();
};
