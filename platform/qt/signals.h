// Turns SIGTERM, SIGINT and SIGHUP into a call on the GUI thread.
#pragma once
#include <QObject>
#include <functional>

class QSocketNotifier;

namespace plat {

class TerminationSignals : public QObject {
  Q_OBJECT
 public:
  // `onSignal` runs on the GUI thread once per signal received.
  explicit TerminationSignals(std::function<void()> onSignal, QObject* parent = nullptr);
  ~TerminationSignals() override;

 private:
  void Drain();
  std::function<void()> onSignal_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace plat
