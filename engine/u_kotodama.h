// Message text renderer: types text into the message window.
#pragma once
#include <cstdint>
#include <string>

class TKoto {
 public:
  TKoto();
  virtual ~TKoto();

  int32_t CursorX = 0;
  int32_t CursorY = 0;

  void ResetKoto();
  void HomePen();
  void TypeStep();
};
