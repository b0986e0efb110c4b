#include "platform/qt/idle_driver.h"

namespace plat {

IdleDriver::IdleDriver(std::function<void()> handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {
  timer_.setInterval(0);
  connect(&timer_, &QTimer::timeout, this, &IdleDriver::Tick);
}

void IdleDriver::Start() { timer_.start(); }
void IdleDriver::Stop() { timer_.stop(); }

void IdleDriver::Tick() {
  if (busy_) return;
  busy_ = true;
  handler_();
  busy_ = false;
}

}  // namespace plat
