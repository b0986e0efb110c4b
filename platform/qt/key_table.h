// The key and mouse-button state that the game's waits poll, kept from the
// application's input events under the platform's virtual-key codes.
#pragma once
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <array>
#include <cstdint>
#include <map>

class QWidget;

namespace plat {

class KeyTable : public QObject {
  Q_OBJECT
 public:
  explicit KeyTable(QObject* parent = nullptr);
  ~KeyTable() override;

  // Filters the events of the whole application, so keys typed into any
  // control of the program update the table. Once per table.
  void Install();
  // Clears the table whenever `window` loses activation.
  void Watch(QWidget* window);

  // The key is down, or was pressed since the previous read of that key; the
  // read takes such a press, so a tap between two reads counts once.
  bool KeyDown(int vk);
  // Forgets every key and every pending press.
  void Clear();

  // Global position of the latest left-button press; false when none was
  // seen since the last Clear.
  bool LastPress(QPoint& global) const;

  // The virtual-key code of a Qt key (0 when it has none): keys of the
  // numeric keypad are told apart by Qt::KeypadModifier.
  static int VirtualKey(int qtKey, Qt::KeyboardModifiers modifiers);

  // Direct updates (the event filter uses them).
  void Press(int vk);
  void Release(int vk);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::array<uint8_t, 256> down_{};
  std::array<uint8_t, 256> pressed_{};
  std::map<quint32, int> scanKeys_;
  QPointer<QWidget> window_;
  QPoint pressPos_;
  bool havePress_ = false;
  bool installed_ = false;
};

}  // namespace plat
