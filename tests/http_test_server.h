// A tiny HTTP server on 127.0.0.1 for the updater tests: canned responses by
// path, a bounded number of connections each served on its own thread (so a
// held response does not hold up the next request), every wait bounded in time.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/update/http_thread.h"

struct CannedResponse {
  int status = 200;
  std::string body;
  bool sendLength = true;      // Content-Length header
  size_t holdAfter = SIZE_MAX; // body bytes sent before waiting for Release()
  bool cutAtHold = false;      // close the connection at the hold instead
  int holdSeconds = 10;        // longest wait at the hold
};

class TestHttpServer {
 public:
  explicit TestHttpServer(int maxConnections = 64) : maxConnections_(maxConnections) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 8);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~TestHttpServer() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
      released_ = true;
    }
    cv_.notify_all();
    thread_.join();
    for (std::thread& w : workers_) w.join();
    close(fd_);
  }
  std::string Url(const std::string& path = "") const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
  }
  void Set(const std::string& path, CannedResponse r) {
    std::lock_guard<std::mutex> lock(mu_);
    responses_[path] = std::move(r);
  }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      released_ = true;
    }
    cv_.notify_all();
  }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
  }

 private:
  bool Stopping() {
    std::lock_guard<std::mutex> lock(mu_);
    return stop_;
  }
  static bool SendAll(int c, const char* p, size_t n) {
    while (n > 0) {
      ssize_t w = send(c, p, n, MSG_NOSIGNAL);
      if (w <= 0) return false;
      p += w;
      n -= static_cast<size_t>(w);
    }
    return true;
  }
  void Run() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (int served = 0; served < maxConnections_ && !Stopping() &&
                         std::chrono::steady_clock::now() < deadline;) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      ++served;
      workers_.emplace_back([this, c] {
        Serve(c);
        close(c);
      });
    }
  }
  void Serve(int c) {
    std::string req;
    char buf[4096];
    while (req.find("\r\n\r\n") == std::string::npos && req.size() < 65536) {
      pollfd p{c, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) return;
      ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) return;
      req.append(buf, static_cast<size_t>(n));
    }
    size_t sp1 = req.find(' '), sp2 = req.find(' ', sp1 + 1);
    std::string path = req.substr(sp1 + 2, sp2 - sp1 - 2);
    CannedResponse r;
    {
      std::lock_guard<std::mutex> lock(mu_);
      requests_.push_back(path);
      auto it = responses_.find(path);
      if (it == responses_.end()) r = CannedResponse{404, "not found"};
      else r = it->second;
    }
    std::string head = "HTTP/1.1 " + std::to_string(r.status) + " X\r\nConnection: close\r\n";
    if (r.sendLength) head += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
    head += "\r\n";
    if (!SendAll(c, head.data(), head.size())) return;
    size_t first = std::min(r.holdAfter, r.body.size());
    if (!SendAll(c, r.body.data(), first)) return;
    if (first == r.body.size()) return;
    if (r.cutAtHold) return;
    {
      std::unique_lock<std::mutex> lock(mu_);
      cv_.wait_for(lock, std::chrono::seconds(r.holdSeconds), [this] { return released_; });
    }
    SendAll(c, r.body.data() + first, r.body.size() - first);
  }

  int maxConnections_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::vector<std::thread> workers_;  // touched by the accepting thread only
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  bool released_ = false;
  std::map<std::string, CannedResponse> responses_;
  std::vector<std::string> requests_;
};

// Stands in for the GUI thread: the worker's synchronised calls queue here
// and run when the test pumps. The queue outlives the pump while a worker
// still returns from its last call.
class GuiPump {
 public:
  tools::Synchronize Sync() {
    return [s = state_](const std::function<void()>& f) {
      std::unique_lock<std::mutex> lock(s->mu);
      bool done = false;
      s->queue.push_back({&f, &done});
      s->cv.notify_all();
      s->cv.wait(lock, [&] { return done; });
    };
  }
  // Runs queued calls until `until` holds; false after 20 s without it.
  // `until` is read with the queue locked.
  template <typename Pred>
  bool RunUntil(Pred until) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::unique_lock<std::mutex> lock(state_->mu);
    while (!until()) {
      if (state_->queue.empty()) {
        // The condition may also come true without a call, on the worker.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        state_->cv.wait_for(lock, std::chrono::milliseconds(10));
        continue;
      }
      Item item = state_->queue.front();
      state_->queue.erase(state_->queue.begin());
      lock.unlock();
      (*item.f)();
      lock.lock();
      *item.done = true;
      state_->cv.notify_all();
    }
    return true;
  }

 private:
  struct Item {
    const std::function<void()>* f;
    bool* done;
  };
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<Item> queue;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};
