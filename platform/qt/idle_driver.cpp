/*
 * Drives a callback from one single-shot timer: Tick runs it, and Arm starts the timer again with
 * the delay it returned. An event filter on the whole application cuts that wait to zero through
 * Wake when input comes. Start sets running_, without which Arm and Wake do nothing, and Stop
 * takes it back.
 */
#include "platform/qt/idle_driver.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace plat {

IdleDriver::IdleDriver(std::function<int()> handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &IdleDriver::Tick);
  if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

IdleDriver::~IdleDriver() {
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

void IdleDriver::Start() {
  running_ = true;
  Arm(0);
}

void IdleDriver::Stop() {
  running_ = false;
  armed_ = -1;
  timer_.stop();
}

void IdleDriver::Wake() {
  // While busy_ is set nothing is armed here, since Tick calls Arm itself when the handler
  // returns.
  if (running_ && !busy_ && armed_ != 0) Arm(0);
}

void IdleDriver::Arm(int ms) {
  if (!running_) return;
  quiet_ = ms < 0;
  armed_ = ms < 0 ? kQuietCheckMs : ms;
  timer_.start(armed_);
}

void IdleDriver::Tick() {
  if (busy_) return;
  busy_ = true;
  const int next = handler_();
  busy_ = false;
  // If the handler called Stop, running_ is false by now and Arm leaves the timer stopped.
  Arm(next);
}

bool IdleDriver::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
      Wake();
      break;
    // What may give a handler with nothing to do work again: the pointer
    // over a choice, a dialog closing.
    case QEvent::MouseMove:
      if (quiet_) Wake();
      break;
    case QEvent::Hide:
      if (quiet_ && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) Wake();
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace plat
