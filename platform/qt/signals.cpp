#include "platform/qt/signals.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace plat {

namespace {

int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_received = 0;

void Handler(int) {
  g_received = 1;
  const char c = 1;
  const ssize_t r = ::write(g_pipe[1], &c, 1);
  (void)r;
}

}  // namespace

bool TerminationSignals::Catch() {
  // Output that nobody reads any more (the terminal or the launcher that
  // read it has gone) fails as a write, where it ended the program before
  // its shutdown had written anything.
  signal(SIGPIPE, SIG_IGN);
  if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction sa = {};
  sa.sa_handler = Handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  return true;
}

bool TerminationSignals::Received() { return g_received != 0; }

TerminationSignals::TerminationSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
  if (!Catch()) return;
  // Signals caught before are waiting in the pipe and come at the first turn
  // of the event loop.
  notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::Drain);
}

TerminationSignals::~TerminationSignals() {
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  signal(SIGHUP, SIG_DFL);
}

void TerminationSignals::Drain() {
  char buf[16];
  int count = 0;
  ssize_t n;
  while ((n = ::read(g_pipe[0], buf, sizeof buf)) > 0) count += int(n);
  for (int i = 0; i < count; ++i)
    if (onSignal_) onSignal_();
}

}  // namespace plat
