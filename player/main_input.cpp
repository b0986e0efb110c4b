// Input polling, the wait rules and the key and mouse events of the main
// window.
#include <iterator>

#include "engine/u_select.h"
#include "player/main.h"
#include "graphics/pemlib2002.h"

namespace {

// Columns of WaitTable.
enum { colNone = 0, colViewSkipAll = 1, colViewSkip = 2, colChoiceSkip = 3 };

constexpr int32_t kWaitRules[8][4] = {
    {1, 2, 3, 4},  // wkTurn
    {0, 4, 3, 4},  // wkWindowOpen
    {0, 4, 3, 4},  // wkWindowClose
    {0, 4, 3, 3},  // wkText
    {0, 0, 3, 3},  // wkWait
    {0, 0, 0, 3},  // wkNext
    {0, 0, 0, 3},  // wkPage
    {0, 0, 0, 0},  // wkWindowHide
};

constexpr int kAdvanceKeys[] = {VK_SPACE, VK_RETURN, VK_Z, VK_X, VK_NUMPAD5};

// Lower corners of the window that act as arrow keys for a click.
constexpr int kCornerTop = 500;
constexpr int kLeftCornerRight = 80;
constexpr int kRightCornerLeft = 720;

// The save corner of the client area.
constexpr int kSaveCorner = 50;

// In full screen the menu bar comes above this line and goes below the other.
constexpr int kMenuShowY = 60;
constexpr int kMenuHideY = 150;

}  // namespace

// Every key of a group is read, so the taps of all of them are taken at once.
bool TMainForm::IsUpKey() {
  const bool a = input.KeyDown(VK_UP);
  const bool b = input.KeyDown(VK_NUMPAD8);
  return a || b;
}

bool TMainForm::IsDownKey() {
  const bool a = input.KeyDown(VK_DOWN);
  const bool b = input.KeyDown(VK_NUMPAD2);
  return a || b;
}

bool TMainForm::IsLeftKey() {
  const bool a = input.KeyDown(VK_LEFT);
  const bool b = input.KeyDown(VK_NUMPAD4);
  return a || b;
}

bool TMainForm::IsRightKey() {
  const bool a = input.KeyDown(VK_RIGHT);
  const bool b = input.KeyDown(VK_NUMPAD6);
  return a || b;
}

bool TMainForm::IsAdvanceKey() {
  bool any = false;
  for (int vk : kAdvanceKeys) any = input.KeyDown(vk) || any;
  return any;
}

bool TMainForm::IsLeftButton() { return input.KeyDown(VK_LBUTTON); }

// The keys that start a held skip at a page wait keep it running, so
// NumPad6 counts with the Right arrow.
bool TMainForm::IsSkipKeyHeld() {
  const bool right = IsRightKey();
  const bool ctrl = IsCtrlHeld();
  return right || ctrl;
}

bool TMainForm::IsCtrlHeld() { return input.KeyDown(VK_CONTROL); }

void TMainForm::PollInput(int32_t& up, int32_t& down, int32_t& left, int32_t& right,
                          int32_t& advance, int32_t& mouse) {
  up = down = left = right = advance = mouse = 0;
  if (!input.IsActive()) return;
  polledInBurst_ = true;
  // A press since the last poll is new even where the one before still
  // counts as held: its release and the new press came in one interval.
  // Not while another advance key stayed down through the interval: the
  // keys held together are one press.
  bool fresh[std::size(kAdvanceKeys)] = {};
  bool newKey = false;
  for (size_t i = 0; i < std::size(kAdvanceKeys); ++i) {
    fresh[i] = input.KeyPressed(kAdvanceKeys[i]);
    newKey = fresh[i] || newKey;
  }
  const bool newClick = input.KeyPressed(VK_LBUTTON);
  if (IsLeftButton()) {
    if (MouseHeld && !newClick) {
      mouse = 2;
    } else {
      MouseHeld = 1;
      int dx = 0, dy = 0;
      input.CursorOffset(dx, dy);
      if (dy > kCornerTop && dx < kLeftCornerRight) {
        left = 1;
        return;
      }
      if (dy > kCornerTop && dx > kRightCornerLeft) {
        up = 1;
        return;
      }
      mouse = 1;
    }
  } else {
    mouse = 0;
    MouseHeld = 0;
  }
  bool anyDown = false;
  for (size_t i = 0; i < std::size(kAdvanceKeys); ++i) {
    if (!input.KeyDown(kAdvanceKeys[i])) continue;
    anyDown = true;
    if (!fresh[i]) newKey = false;
  }
  if (anyDown) {
    if (KeyHeld && !newKey) {
      advance = 2;
    } else {
      KeyHeld = 1;
      advance = 1;
    }
  } else {
    advance = 0;
    KeyHeld = 0;
  }
  up = IsUpKey() ? 1 : 0;
  down = IsDownKey() ? 1 : 0;
  left = IsLeftKey() ? 1 : 0;
  right = IsRightKey() ? 1 : 0;
}

bool TMainForm::IsWaitSatisfied(int32_t kind) {
  int32_t up, down, left, right, advance, mouse;
  PollInput(up, down, left, right, advance, mouse);
  if (kind < 0 || kind > wkChoice) return false;
  const bool isNew = advance == 1 || mouse == 1;
  const int32_t* row = WaitTable[kind];
  if (SkipAllowed) {
    if (ChoiceSkip) {
      const int32_t d = row[colChoiceSkip];
      if (d == 4 || d == 3) return true;
      if ((d == 2 || d == 1) && isNew) return true;
    }
    if (ViewSkip) {
      const int32_t c = row[colViewSkip];
      if (c == 4 || c == 3) return true;
      if ((c == 2 || c == 1) && isNew) return true;
    }
  }
  if (ViewSkipAll) {
    const int32_t b = row[colViewSkipAll];
    if (b == 4) return true;
    if (b == 2 && isNew) return true;
    if (b == 1 && SkipAllowed && isNew) return true;
  }
  const int32_t a = row[colNone];
  if (a == 4) return true;
  if (a == 2 && isNew) return true;
  if (a == 1 && SkipAllowed && isNew) return true;
  return kind == wkWait && WaitInterruptible && isNew;
}

void TMainForm::InitWaitTable() {
  for (int kind = 0; kind < 8; ++kind)
    for (int col = 0; col < 4; ++col) WaitTable[kind][col] = kWaitRules[kind][col];
}

void TMainForm::SetSkipAllowed(bool allowed) {
  presenter.SetActionEnabled(Action::SentakuSkip, allowed);
}

// Over the choice or region that holds the highlight the hand, elsewhere on
// a map the map cursor. The choice and map handlers change it when the
// pointer is over something else.
int TMainForm::RestingCursor() const {
  const int32_t current = Select ? Select->Current : -1;
  if (Mode == mdMapInput) return current > 0 ? crHandPoint : crMap;
  if (Mode == mdSelectInput && current > -1) return crHandPoint;
  return crNomal;
}

void TMainForm::FormMouseMove(unsigned shift, int x, int y) {
  if (!input.IsActive() || IsDialogOpen()) return;
  if (x == LastMouseX && y == LastMouseY) return;
  LastMouseX = x;
  LastMouseY = y;
  if (CursorHidden) {
    presenter.SetCursor(RestingCursor());
    CursorHidden = 0;
  }
  if (FullScreen) {
    if (y < kMenuShowY && !presenter.MenuBarShown()) presenter.ShowMenuBar(true);
    if (y > kMenuHideY && presenter.MenuBarShown()) presenter.ShowMenuBar(false);
  }
  PointAt(x, y);
}

void TMainForm::PointAt(int x, int y) {
  if (Mode == mdSelectInput) {
    Select->ChoiceMouse(x, y);
  } else if (Mode == mdMapInput) {
    const int region = GetMaskPixel(Select->ChoiceMask, x, y);
    Select->MapMouse(x, y, region);
  }
}

void TMainForm::PointerRestsOnChoice() {
  if (Mode != mdSelectInput && Mode != mdMapInput) {
    pointerTakenFor_ = 0;
    return;
  }
  if (pointerTakenFor_ == Mode) return;
  // An inactive window takes the pointer once it is active again; a pointer
  // hidden by the keys points at nothing until it moves.
  if (!input.IsActive() || IsDialogOpen()) return;
  pointerTakenFor_ = Mode;
  int x = 0, y = 0;
  if (CursorHidden || !input.PointerOnFrame(x, y)) return;
  LastMouseX = x;
  LastMouseY = y;
  PointAt(x, y);
}

void TMainForm::FormMouseDown(MouseButton button, unsigned shift, int x, int y) {
  if (!input.IsActive() || button == MouseButton::Right || IsDialogOpen()) return;
  if (SlideKeyCheck && IsIntFlagIndex(SlideKeyFlag)) IntFlags[SlideKeyFlag] = 1;
  // A press over a choice or a region takes that one, also when the keys
  // moved the highlight since the pointer last moved.
  if (Mode == mdSelectInput && Select->ChoiceRowAt(x, y) >= 0) Select->ChoiceMouse(x, y);
  if (Mode == mdMapInput) {
    const int region = GetMaskPixel(Select->ChoiceMask, x, y);
    if (region > 0 && Select->IsSelectable(region)) Select->MapMouse(x, y, region);
  }
  if (Mode == mdSelectInput && Select->Current > -1) Select->ConfirmChoice(presenter.AnswerText());
  if (Mode == mdMapInput && Select->Current > 0) Select->ConfirmRegion();
  if (ChoiceSkip) {
    ChoiceSkip = 0;
    EraseIcon(0);
    PlaySystemSound(0);
  }
  if (x < kSaveCorner && y < kSaveCorner && GameReady) acSaveExecute();
}

void TMainForm::FormKeyDown(int& key, unsigned shift) {
  FormActivate();
  if (!input.IsActive() || IsDialogOpen()) return;
  CursorHidden = 1;
  presenter.SetCursor(crNone);
  if (SlideKeyCheck && IsIntFlagIndex(SlideKeyFlag)) IntFlags[SlideKeyFlag] = 1;
  if (ChoiceSkip) {
    // The right, up and down keys of the poll, the number pad's included,
    // keep the skip going: their auto-repeat while held ends nothing.
    if ((shift & ssCtrl) || key == VK_RIGHT || key == VK_UP || key == VK_DOWN ||
        key == VK_NUMPAD6 || key == VK_NUMPAD8 || key == VK_NUMPAD2)
      return;
    ChoiceSkip = 0;
    EraseIcon(0);
    PlaySystemSound(0);
  }
  if ((shift & ssAlt) && key == VK_RETURN) {
    acAltEnterExecute();
    return;
  }
  if (Mode == mdMapInput) Select->MapKey(key);
}

void TMainForm::FormKeyPress(char& key) {
  if (!input.IsActive() || IsDialogOpen()) return;
  if (Mode == mdSelectInput && key == '\r') {
    Select->ConfirmChoice(presenter.AnswerText());
    key = 0;
  }
  if (Mode == mdMapInput && key == '\r') {
    key = 0;
    if (Select->Current > 0) Select->ConfirmRegion();
  }
}

void TMainForm::EditKeyDown(int& key, unsigned shift) {
  if (IsDialogOpen()) return;
  if ((shift & ssAlt) && key == VK_RETURN) {
    acAltEnterExecute();
    return;
  }
  if (Mode == mdSelectInput) Select->ChoiceKey(key);
}

void TMainForm::EditKeyPress(char& key) {
  if (IsDialogOpen()) return;
  if (Mode == mdSelectInput && key == '\r') {
    Select->ConfirmChoice(presenter.AnswerText());
    key = 0;
  }
}
