// XBOOK scene interpreter and owner of every picture of the game screen.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/pemlib2002.h"

class TXParser;

class TXbook {
 public:
  TXbook();
  virtual ~TXbook();

  std::vector<std::string> SceneLines;
  std::string XbookFile;
  std::string SceneId;
  std::unique_ptr<TXParser> Parser;
  uint8_t Flip = 1;
  uint8_t WindowOpen = 0;
  TBitmap PageA, PageB;
  TBitmap WindowImage, WindowMask;
  TBitmap WindowLayer;
  TBitmap Cache;
  TBitmap BackBuffer;
  TBitmap TempImage, TempMask;
  TBitmap IconSheet, IconMask;
  int32_t IconSize = 0;
  TBitmap InfoImage;
  uint8_t InfoOn = 0;
  int32_t InfoCount = 0;
  int32_t InfoFrame = 0;

  TBitmap& ShownPage() { return Flip ? PageA : PageB; }
  TBitmap& HiddenPage() { return Flip ? PageB : PageA; }

  bool FindScene(const std::string& sceneId);
  void StepScene();
  void FlipPage();
  void CrossfadeStep();
  void RuleWipeStep();
  void WindowOpenDone();
  void WindowOpenStep();
  void WindowCloseDone();
  void WindowCloseStep();
  void HideWindowStep();
  void HideWindowDone();
  void RestoreWindowStep();
  void RestoreWindowDone();
  void SelectOpenDone();
  void SelectOpenWipe();
  void SelectCloseDone();
  void SelectFadeStep();
  void SelectCloseWipe();
  void SelectCloseBegin();
  void MapSelectDone();
  void MapFadeStep();
  void MapBlinkStep();
  void MapBlinkBegin();
};

// The XBOOK picture loader: reports its own errors (59, 60).
bool LoadImage(const std::string& name, TBitmap& image, TBitmap* mask);
