// Starts a program on an X display, reports how long it took until its first
// top-level window was mapped, then counts the CPU ticks of the program and of
// the X server over a span of time and reads the program's resident memory.
//
//   window_probe XSERVER_PID SETTLE_MS SPAN_MS PROGRAM [ARG ...]
//
// Prints one line: start_ms=N program_ticks=N xserver_ticks=N rss_kb=N
// (ticks are the kernel's user plus system clock ticks of the whole process).
// The program is ended with SIGTERM afterwards.
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

long Ticks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = all.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(all.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  // Fields after the name start at 3 (state); utime is 14, stime 15.
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::atol(field.c_str());
    if (i == 15) stime = std::atol(field.c_str());
  }
  return utime + stime;
}

long RssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s XSERVER_PID SETTLE_MS SPAN_MS PROGRAM [ARG ...]\n", argv[0]);
    return 2;
  }
  const pid_t xserver = pid_t(std::atol(argv[1]));
  const int settleMs = std::atoi(argv[2]);
  const int spanMs = std::atoi(argv[3]);
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  const Window root = DefaultRootWindow(dpy);
  XSelectInput(dpy, root, SubstructureNotifyMask);
  XSync(dpy, False);

  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[4], argv + 4);
    _exit(127);
  }
  if (child < 0) return 1;

  // The first mapped top-level window at least 640 pixels wide.
  double startMs = -1;
  while (startMs < 0) {
    XEvent ev;
    XNextEvent(dpy, &ev);
    if (ev.type != MapNotify || ev.xmap.event != root) continue;
    XWindowAttributes wa;
    if (XGetWindowAttributes(dpy, ev.xmap.window, &wa) && wa.width >= 640)
      startMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
  XCloseDisplay(dpy);

  std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
  const long p0 = Ticks(child), x0 = Ticks(xserver);
  std::this_thread::sleep_for(std::chrono::milliseconds(spanMs));
  const long p1 = Ticks(child), x1 = Ticks(xserver);
  const long rss = RssKb(child);
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  std::printf("start_ms=%.1f program_ticks=%ld xserver_ticks=%ld rss_kb=%ld\n", startMs, p1 - p0,
              x1 - x0, rss);
  return 0;
}
