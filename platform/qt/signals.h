// Turns SIGTERM, SIGINT and SIGHUP into a call on the GUI thread.
#pragma once
#include <QObject>
#include <functional>

class QSocketNotifier;

namespace plat {

class TerminationSignals : public QObject {
  Q_OBJECT
 public:
  // `onSignal` runs on the GUI thread once per signal received, including
  // those caught since Catch.
  explicit TerminationSignals(std::function<void()> onSignal, QObject* parent = nullptr);
  // Catches the signals from now on, before any Qt object exists; they are
  // kept until a TerminationSignals object takes them. A write to output
  // that nobody reads fails from then on instead of ending the program.
  static bool Catch();
  // Whether one of the signals has come since Catch.
  static bool Received();
  ~TerminationSignals() override;

 private:
  void Drain();
  std::function<void()> onSignal_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace plat
