/*
 * Turns the application's input events into key and left-button state that can be polled.
 * VirtualKey maps a Qt key to a code that indexes parallel arrays: down_ holds the current state,
 * pressed_ the taps that no KeyDown has taken yet. A timed key release waits in releasePending_
 * until a press of the same time cancels it or a KeyDown finds it old enough. Events add presses
 * only after both Install and Watch, since without window_ they are refused.
 */
#include "platform/qt/key_table.h"

#include <chrono>

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QWidget>

namespace plat {

namespace {

// Virtual-key codes.
enum : int {
  kBack = 0x08, kTab = 0x09, kClear = 0x0C, kReturn = 0x0D, kShift = 0x10, kControl = 0x11,
  kMenu = 0x12, kPause = 0x13, kCapital = 0x14, kEscape = 0x1B, kSpace = 0x20, kPrior = 0x21,
  kNext = 0x22, kEnd = 0x23, kHome = 0x24, kLeft = 0x25, kUp = 0x26, kRight = 0x27,
  kDown = 0x28, kSnapshot = 0x2C, kInsert = 0x2D, kDelete = 0x2E, kNumpad0 = 0x60,
  kMultiply = 0x6A, kAdd = 0x6B, kSubtract = 0x6D, kDecimal = 0x6E, kDivide = 0x6F,
  kF1 = 0x70, kNumLock = 0x90, kScroll = 0x91, kLButton = 0x01,
};

int KeypadKey(int qtKey) {
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return kNumpad0 + (qtKey - Qt::Key_0);
  switch (qtKey) {
    case Qt::Key_Asterisk: return kMultiply;
    case Qt::Key_Plus: return kAdd;
    case Qt::Key_Minus: return kSubtract;
    case Qt::Key_Period:
    case Qt::Key_Comma: return kDecimal;
    case Qt::Key_Slash: return kDivide;
    default: return 0;
  }
}

// A punctuation mark, with or without Shift, is the key that holds it on a
// US keyboard: the game tells apart only the keys it names, but every key
// pressed is a key (the title's "press a key", the end of a choice skip).
int PunctuationKey(int qtKey) {
  // Shift+1 on a US keyboard arrives as '!' and gives '1', 0x31, the same code VirtualKey gives
  // the plain digit, so Shift does not change the key.
  static constexpr struct {
    char mark;
    int vk;
  } kMarks[] = {
      {'!', '1'},  {'@', '2'},  {'#', '3'},  {'$', '4'},  {'%', '5'},  {'^', '6'},
      {'&', '7'},  {'*', '8'},  {'(', '9'},  {')', '0'},  {';', 0xBA}, {':', 0xBA},
      {'=', 0xBB}, {'+', 0xBB}, {',', 0xBC}, {'<', 0xBC}, {'-', 0xBD}, {'_', 0xBD},
      {'.', 0xBE}, {'>', 0xBE}, {'/', 0xBF}, {'?', 0xBF}, {'`', 0xC0}, {'~', 0xC0},
      {'[', 0xDB}, {'{', 0xDB}, {'\\', 0xDC}, {'|', 0xDC}, {']', 0xDD}, {'}', 0xDD},
      {'\'', 0xDE}, {'"', 0xDE},
  };
  for (const auto& m : kMarks)
    if (qtKey == m.mark) return m.vk;
  return 0;
}

}  // namespace

KeyTable::KeyTable(QObject* parent) : QObject(parent) {
  now_ = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
}

KeyTable::~KeyTable() {
  if (installed_ && qApp) qApp->removeEventFilter(this);
}

void KeyTable::Install() {
  if (installed_ || !qApp) return;
  qApp->installEventFilter(this);
  installed_ = true;
}

void KeyTable::Watch(QWidget* window, QWidget* area) {
  window_ = window;
  area_ = area;
}

bool KeyTable::CountsKey(QObject* receiver, Qt::KeyboardModifiers modifiers) const {
  if (modifiers & Qt::AltModifier) return false;
  if (QApplication::activePopupWidget()) return false;
  auto* w = qobject_cast<QWidget*>(receiver);
  // Qt hands the event to the window's QWindow before any widget; that receiver is no QWidget, so
  // the cast refuses it and the widget's turn counts.
  if (!w || !window_ || w->window() != window_) return false;
  return !qobject_cast<QMenuBar*>(w);
}

bool KeyTable::CountsPress(QObject* receiver, ulong timestamp) const {
  if (QApplication::activePopupWidget()) return false;
  if (menuPressSeen_ && timestamp == menuPressTime_) return false;
  auto* w = qobject_cast<QWidget*>(receiver);
  if (!w || !window_ || w->window() != window_ || qobject_cast<QMenuBar*>(w)) return false;
  // area_ turns null when its widget is destroyed, and from then on presses count in the whole
  // window.
  return !area_ || area_ == w || area_->isAncestorOf(w);
}

int KeyTable::VirtualKey(int qtKey, Qt::KeyboardModifiers modifiers) {
  if (modifiers & Qt::KeypadModifier) {
    if (const int vk = KeypadKey(qtKey)) return vk;
  }
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 0x41 + (qtKey - Qt::Key_A);
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return 0x30 + (qtKey - Qt::Key_0);
  // F5 gives 0x70 + 4 = 0x74; the last, F24, gives 0x87, still below kNumLock.
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return kF1 + (qtKey - Qt::Key_F1);
  switch (qtKey) {
    case Qt::Key_Backspace: return kBack;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return kTab;
    case Qt::Key_Clear: return kClear;
    case Qt::Key_Return:
    case Qt::Key_Enter: return kReturn;
    case Qt::Key_Shift: return kShift;
    case Qt::Key_Control: return kControl;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return kMenu;
    case Qt::Key_Pause: return kPause;
    case Qt::Key_CapsLock: return kCapital;
    case Qt::Key_Escape: return kEscape;
    case Qt::Key_Space: return kSpace;
    case Qt::Key_PageUp: return kPrior;
    case Qt::Key_PageDown: return kNext;
    case Qt::Key_End: return kEnd;
    case Qt::Key_Home: return kHome;
    case Qt::Key_Left: return kLeft;
    case Qt::Key_Up: return kUp;
    case Qt::Key_Right: return kRight;
    case Qt::Key_Down: return kDown;
    case Qt::Key_Print: return kSnapshot;
    case Qt::Key_Insert: return kInsert;
    case Qt::Key_Delete: return kDelete;
    case Qt::Key_NumLock: return kNumLock;
    case Qt::Key_ScrollLock: return kScroll;
    case Qt::Key_Menu: return 0x5D;
    case Qt::Key_Super_L:
    case Qt::Key_Meta: return 0x5B;
    case Qt::Key_Super_R: return 0x5C;
    // The keys of a Japanese keyboard.
    case Qt::Key_Kanji: return 0x19;
    case Qt::Key_Henkan: return 0x1C;
    case Qt::Key_Muhenkan: return 0x1D;
    case Qt::Key_Eisu_toggle: return 0xF0;
    case Qt::Key_Hiragana_Katakana:
    case Qt::Key_Hiragana:
    case Qt::Key_Katakana: return 0xF2;
    case Qt::Key_Zenkaku_Hankaku:
    case Qt::Key_Zenkaku:
    case Qt::Key_Hankaku: return 0xF3;
    case Qt::Key_yen: return 0xDC;
    default: return PunctuationKey(qtKey);
  }
}

void KeyTable::Press(int vk) {
  if (vk <= 0 || vk > 255) return;
  down_[size_t(vk)] = 1;
  pressed_[size_t(vk)] = 1;
  // A new press must not inherit the mark of an older one, or the next AgeTaps could drop it at
  // once.
  carried_[size_t(vk)] = 0;
}

void KeyTable::Release(int vk) {
  if (vk <= 0 || vk > 255) return;
  // pressed_ stays set, so a tap that ends before the next KeyDown is still seen there.
  down_[size_t(vk)] = 0;
  releasePending_[size_t(vk)] = 0;
}

// No timer ends a pending release; it is applied when KeyDown asks for the key. Seen at 1000 ms,
// it leaves the key down at 1024 and lifts it at 1025. The index is not checked here, so callers
// pass a code from 1 to 255.
void KeyTable::SettleRelease(int vk) {
  const size_t i = size_t(vk);
  if (releasePending_[i] && now_() - releaseSeen_[i] >= kRepeatPairMs) Release(vk);
}

bool KeyTable::KeyDown(int vk) {
  if (vk <= 0 || vk > 255) return false;
  SettleRelease(vk);
  const bool result = down_[size_t(vk)] || pressed_[size_t(vk)];
  pressed_[size_t(vk)] = 0;
  return result;
}

bool KeyTable::KeyPressed(int vk) const {
  return vk > 0 && vk <= 255 && pressed_[size_t(vk)];
}

void KeyTable::Clear() {
  down_.fill(0);
  pressed_.fill(0);
  carried_.fill(0);
  releasePending_.fill(0);
  scanKeys_.clear();
  havePress_ = false;
}

void KeyTable::AgeTaps(bool drop) {
  for (size_t i = 0; i < pressed_.size(); ++i) {
    // A press still pending at one call is marked in carried_ there, and goes at the next call
    // with drop if nothing took it. Without drop the marks are renewed all the same.
    if (drop && carried_[i]) pressed_[i] = 0;
    carried_[i] = pressed_[i];
  }
}

bool KeyTable::LastPress(QPoint& global) const {
  if (!havePress_) return false;
  global = pressPos_;
  return true;
}

bool KeyTable::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* e = static_cast<QKeyEvent*>(event);
      int vk = VirtualKey(e->key(), e->modifiers());
      const quint32 scan = e->nativeScanCode();
      const ulong time = e->timestamp();
      // The press of an auto-repeat pair whose release came as a real one
      // (an event reaches the filter once per widget it passes): the key is
      // down again, and it is no new press.
      const auto repeatPress = [&](int key) {
        // releaseTime_ starts at 0, so without the test for time 0 an untimed first press would
        // pass for a repeat.
        if (time == 0 || key <= 0 || key > 255 || releaseTime_[size_t(key)] != time) return false;
        // pressed_ is left alone, so a held key reads as down without counting as a new tap.
        if (releasePending_[size_t(key)] || !down_[size_t(key)]) {
          releasePending_[size_t(key)] = 0;
          down_[size_t(key)] = 1;
        }
        return true;
      };
      // Auto-repeat comes as release and press pairs while the key stays
      // down.
      if (e->isAutoRepeat()) {
        // The release before this press may have come without the repeat flag, so the press still
        // has to undo it.
        if (event->type() == QEvent::KeyPress) repeatPress(vk);
        break;
      }
      // A key is released under the code it was pressed with, even when the
      // modifiers changed what it reads as in between.
      if (event->type() == QEvent::KeyPress) {
        if (!CountsKey(watched, e->modifiers())) break;
        if (repeatPress(vk)) {
          // The release took this entry out; without it the final release could be filed under
          // another code.
          if (scan != 0) scanKeys_[scan] = vk;
          break;
        }
        // This release belongs to an earlier press. Left pending, it would lift the new press once
        // its 25 ms were over.
        if (vk > 0 && vk <= 255 && releasePending_[size_t(vk)]) Release(vk);
        if (scan != 0) scanKeys_[scan] = vk;
        Press(vk);
      } else {
        // Keypad 7 pressed with NumLock on is 0x67; released with NumLock off it reads as Home,
        // 0x24, and this lookup restores 0x67. Scan code 0 is never stored, so such a release
        // keeps the code it reads as now.
        if (auto it = scanKeys_.find(scan); scan != 0 && it != scanKeys_.end()) {
          vk = it->second;
          scanKeys_.erase(it);
        }
        if (time == 0 || vk <= 0 || vk > 255 || !down_[size_t(vk)]) {
          Release(vk);
        } else {
          // Held back until a press of the same time shows it a repeat, or
          // until it has settled.
          releasePending_[size_t(vk)] = 1;
          releaseTime_[size_t(vk)] = time;
          releaseSeen_[size_t(vk)] = now_();
        }
      }
      break;
    }
    case QEvent::MouseButtonPress:
    // Qt gives a widget the second press of a double click as MouseButtonDblClick, so leaving it
    // out would lose fast clicks.
    case QEvent::MouseButtonDblClick: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (QApplication::activePopupWidget()) {
        menuPressTime_ = e->timestamp();
        menuPressSeen_ = true;
      }
      if (e->button() == Qt::LeftButton && CountsPress(watched, e->timestamp())) {
        Press(kLButton);
        pressPos_ = e->globalPosition().toPoint();
        havePress_ = true;
      }
      break;
    }
    case QEvent::MouseButtonRelease: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() == Qt::LeftButton) Release(kLButton);
      break;
    }
    case QEvent::WindowDeactivate:
      // Key releases go to whichever window is active next, so keys held now could otherwise stay
      // down.
      if (window_ && watched == window_) Clear();
      break;
    default:
      break;
  }
  return false;
}

}  // namespace plat
