// Choices and map selection.
#pragma once
#include <cstdint>

#include "player/pemlib2002.h"

class TSelect {
 public:
  TSelect();
  virtual ~TSelect();

  TBitmap BarImage;
  TBitmap BarMask;
  TBitmap ChoiceMask;
  int32_t Current = -1;
  uint8_t Redraw = 0;

  void ChoiceMouse(int x, int y);
  void ChoiceKey(int& key);
  void ConfirmChoice(const std::string& answer);
  void MapMouse(int x, int y, int region);
  void MapKey(int& key);
  void ConfirmRegion();
};
