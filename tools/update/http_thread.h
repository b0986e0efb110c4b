// One HTTP GET into a local file on a worker thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace tools {

// A failure of the download, raised and caught inside the worker.
class EInternetDownLoad : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs a call on the GUI thread and returns when it has run.
using Synchronize = std::function<void(const std::function<void()>&)>;

// What the thread reports; every call runs through the Synchronize hook.
class IDownloadSink {
 public:
  virtual ~IDownloadSink() = default;
  virtual void ShowProgress(uint64_t received, uint64_t total) {}
  virtual void ShowError(const std::string& downloadError) {}
  virtual void DownloadDone() {}
  virtual void ThreadDone() {}  // the end event, after every download
};

// Progress bar position 0..100 without overflow for any size.
int ProgressPercent(uint64_t received, uint64_t total);

// Removes the partial files that downloads into `folder` (Shift-JIS) left
// when the program was killed in the middle of one; other files stay.
void RemovePartialDownloads(const std::string& folder);

class THttpThread : public std::enable_shared_from_this<THttpThread> {
 public:
  // Created suspended; the worker keeps the object alive until it ends.
  static std::shared_ptr<THttpThread> Create(std::string sourceUrl, std::string targetFile,
                                             Synchronize sync);
  void SetSink(IDownloadSink* sink) { sink_ = sink; }
  void Start();
  // The stop request: the transfer ends at once, waiting or not.
  void Terminate();
  bool Terminated() const { return terminated_; }
  // The owner is gone: later reports go nowhere, and the worker no longer
  // waits for the GUI thread. Call on the GUI thread.
  void Detach();
  // True once the worker has closed the transfer and removed its partial
  // file; only reports are left to come.
  bool Settled() const { return settled_; }

  // Seconds without a byte received after which a transfer counts as broken.
  long StallSeconds = 30;
  // The most bytes the file may hold: a response that announces or brings
  // more ends as interrupted before more than this is written.
  uint64_t MaxLength = UINT64_MAX;
  // True once the response turned out longer than MaxLength.
  bool Oversized() const { return oversized_; }
  // On the worker: raises the interruption when a file of `length` bytes
  // would pass MaxLength.
  void CheckLength(uint64_t length);

  const std::string SourceUrl;
  const std::string TargetFile;  // Shift-JIS path
  std::string DownloadError;
  std::atomic<uint64_t> Received{0};
  std::atomic<uint64_t> Total{0};

 private:
  THttpThread(std::string url, std::string file, Synchronize sync);
  void Execute();
  void Download();
  void Sync(const std::function<void(IDownloadSink&)>& call);

  Synchronize sync_;
  IDownloadSink* sink_ = nullptr;  // read and written on the GUI thread only
  std::atomic<bool> terminated_{false};
  std::atomic<bool> detached_{false};
  std::atomic<bool> settled_{false};
  std::atomic<bool> oversized_{false};
  bool started_ = false;
  std::mutex multiMu_;
  void* multi_ = nullptr;  // the running transfer's multi handle, for the wake-up
};

}  // namespace tools
