// The key and mouse-button state that the game's waits poll, kept from the
// application's input events under the platform's virtual-key codes.
#pragma once
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>
#include <map>

class QWidget;

namespace plat {

class KeyTable : public QObject {
  Q_OBJECT
 public:
  explicit KeyTable(QObject* parent = nullptr);
  ~KeyTable() override;

  // Filters the events of the whole application. Once per table.
  void Install();
  // The game's window: keys count when one of its controls takes them (not
  // its menu bar), a left button press when it falls on `area` or a control
  // inside it (the whole window when null). Nothing counts while a menu is
  // open, nor a key held with Alt (a menu mnemonic, Alt+Enter). Releases
  // count wherever they land. The table clears when the window loses
  // activation.
  void Watch(QWidget* window, QWidget* area = nullptr);

  // The key is down, or was pressed since the previous read of that key; the
  // read takes such a press, so a tap between two reads counts once.
  bool KeyDown(int vk);
  // A press came since the previous KeyDown of the key; nothing is taken.
  bool KeyPressed(int vk) const;
  // Forgets every key and every pending press.
  void Clear();
  // With `drop`, forgets the presses that were pending at the previous call
  // and that no KeyDown took since; the presses pending now are the ones
  // the next call may forget.
  void AgeTaps(bool drop);

  // Global position of the latest left-button press; false when none was
  // seen since the last Clear.
  bool LastPress(QPoint& global) const;

  // The virtual-key code of a Qt key (0 when it has none): keys of the
  // numeric keypad are told apart by Qt::KeypadModifier.
  static int VirtualKey(int qtKey, Qt::KeyboardModifiers modifiers);

  // Direct updates (the event filter uses them).
  void Press(int vk);
  void Release(int vk);
  // The monotonic milliseconds that settle a release (tests give their own).
  void SetClock(std::function<int64_t()> now) { now_ = std::move(now); }

  // A timed release stays pending this long: the window system sends a
  // key's auto-repeat as a release and a press of one time, and the press
  // may come after the release was handed on as a real one.
  static constexpr int64_t kRepeatPairMs = 25;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool CountsKey(QObject* receiver, Qt::KeyboardModifiers modifiers) const;
  bool CountsPress(QObject* receiver, ulong timestamp) const;
  std::array<uint8_t, 256> down_{};
  std::array<uint8_t, 256> pressed_{};
  // Presses pending at the previous AgeTaps.
  std::array<uint8_t, 256> carried_{};
  // A release that a press of the same time may still turn into a repeat:
  // its event time and when it came. The key reads as down meanwhile.
  void SettleRelease(int vk);
  std::array<uint8_t, 256> releasePending_{};
  std::array<ulong, 256> releaseTime_{};
  std::array<int64_t, 256> releaseSeen_{};
  std::function<int64_t()> now_;
  std::map<quint32, int> scanKeys_;
  QPointer<QWidget> window_;
  QPointer<QWidget> area_;
  // The time of the last press that a menu took; the same press handed on
  // to the window under the pointer once the menu has closed is no click.
  ulong menuPressTime_ = 0;
  bool menuPressSeen_ = false;
  QPoint pressPos_;
  bool havePress_ = false;
  bool installed_ = false;
};

}  // namespace plat
