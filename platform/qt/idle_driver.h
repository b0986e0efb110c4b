// Calls the game's idle handler whenever the event loop has nothing to do.
#pragma once
#include <QObject>
#include <QTimer>
#include <functional>

namespace plat {

// A zero-interval timer runs the handler between events, as an application
// idle handler runs. A call made from a nested event loop (a modal box
// shown by the handler itself) is skipped, so the handler never re-enters.
class IdleDriver : public QObject {
  Q_OBJECT
 public:
  explicit IdleDriver(std::function<void()> handler, QObject* parent = nullptr);
  void Start();
  void Stop();
  bool Busy() const { return busy_; }

 private:
  void Tick();
  std::function<void()> handler_;
  QTimer timer_;
  bool busy_ = false;
};

}  // namespace plat
