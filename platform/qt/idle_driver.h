// Calls the game's idle handler when it next has something to do.
#pragma once
#include <QObject>
#include <QTimer>
#include <functional>

namespace plat {

// The handler returns how many milliseconds may pass before its next call,
// or -1 when it has nothing to do until an input event. Between calls the
// driver sleeps in the event loop; a key or mouse button event calls the
// handler at once after it has been delivered, and so do, while the handler
// has nothing to do, a pointer move, a window hiding and Wake. A call due while the handler
// runs a nested event loop (a modal box shown by the handler itself) is
// skipped, so the handler never re-enters.
class IdleDriver : public QObject {
  Q_OBJECT
 public:
  explicit IdleDriver(std::function<int()> handler, QObject* parent = nullptr);
  ~IdleDriver() override;
  void Start();
  void Stop();
  // Calls the handler once the current event has been handled, unless a
  // call is due sooner.
  void Wake();
  bool Busy() const { return busy_; }
  // The delay until the next call, as last armed; -1 while stopped.
  int Armed() const { return armed_; }

  // A handler with nothing to do until input is still called this often,
  // in case something other than input gave it work.
  static constexpr int kQuietCheckMs = 500;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Tick();
  void Arm(int ms);
  std::function<int()> handler_;
  QTimer timer_;
  bool busy_ = false;
  bool running_ = false;
  int armed_ = -1;
  bool quiet_ = false;  // the handler had nothing to do
};

}  // namespace plat
