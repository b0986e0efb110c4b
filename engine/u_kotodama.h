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
  // The text being typed into the message window (Shift-JIS).
  std::string MessageText;

  void ResetKoto();
  void HomePen();
  // Forgets the text being typed, so that a new MessageText starts afresh.
  void ClearText();
  void TypeStep();
};
