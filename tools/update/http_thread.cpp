/*
 * Downloads one address into a temporary file beside the target and renames it over the target
 * once the announced length has arrived. Start launches a worker that runs Download and then
 * reports its end; libcurl hands each block to OnData, which checks, writes and reports progress.
 * A failure inside OnData is kept as text and raised again by Download, which reports it through
 * ShowError. Terminate sets a flag and wakes the worker through multi_, which multiMu_ guards.
 * Reports pass through Sync, so sink_ is used on the GUI thread.
 */
#include "tools/update/http_thread.h"

#include <curl/curl.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <thread>

#include "platform/paths.h"
#include "tools/tools_text.h"

namespace tools {
namespace {

constexpr long kBlockSize = 0xFFFF;

void GlobalInit() {
  // Several workers may get here together; call_once makes the others wait until the first has
  // finished.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State of one transfer shared with the write callback; closes what is open.
struct Transfer {
  THttpThread* self = nullptr;
  CURL* curl = nullptr;
  CURLM* multi = nullptr;
  std::string target;  // native target path
  std::string temp;    // native temporary file, renamed over the target at the end
  int fd = -1;
  // Still false after a transfer that brought no body, which tells Download to call Begin itself.
  bool begun = false;
  std::string error;   // set when the callback ends the transfer with a failure
  std::function<void()> progress;

  // Closes the handles and the file; the partial file goes with them.
  void Close() {
    // The easy handle leaves the multi handle before either is freed. Every member is reset on the
    // way, so the destructor can run this again after an explicit Close.
    if (multi) {
      if (curl) curl_multi_remove_handle(multi, curl);
      curl_multi_cleanup(multi);
      multi = nullptr;
    }
    if (curl) curl_easy_cleanup(curl);
    curl = nullptr;
    if (fd >= 0) close(fd);
    fd = -1;
    if (!temp.empty()) unlink(temp.c_str());
    temp.clear();
  }
  ~Transfer() { Close(); }
};

// A partial download's name: "." + the target's name + "." + the six
// characters mkstemp chose.
std::string PartialTemplate(const std::string& name) { return "." + name + ".XXXXXX"; }

bool IsPartialName(std::string_view n) {
  // Nine is the shortest match: dot, one character of name, dot, six characters, as in
  // ".a.Xy12Zq".
  if (n.size() < 9 || n[0] != '.' || n[n.size() - 7] != '.') return false;
  for (char c : n.substr(n.size() - 6))
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

// The response has started: status, length, the temporary file.
void Begin(Transfer& t) {
  t.begun = true;
  long status = 0;
  curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) {
    char buf[128];
    // サーバーから返されたステータスコードは %d 番です
    std::snprintf(buf, sizeof buf, T("サーバーから返されたステータスコードは %d 番です").c_str(),
                  static_cast<int>(status));
    throw EInternetDownLoad(buf);
  }
  curl_off_t len = -1;
  if (curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len) == CURLE_OK && len >= 0) {
    t.self->Total = static_cast<uint64_t>(len);
    t.self->CheckLength(t.self->Total);
  }
  size_t slash = t.target.rfind('/');
  // The temporary file goes into the target's own folder, because rename cannot move a file
  // between file systems.
  std::string dir = slash == std::string::npos ? "" : t.target.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? t.target : t.target.substr(slash + 1);
  t.temp = dir + PartialTemplate(name);
  // mkstemp writes the chosen characters into t.temp, which from here on holds the real name for
  // rename or unlink.
  t.fd = mkstemp(t.temp.data());
  if (t.fd < 0) {
    // errno is saved before other calls can change it. Clearing the name keeps Close from
    // unlinking a file that was not created.
    const int err = errno;
    t.temp.clear();
    throw EInternetDownLoad("I/O error " + std::to_string(err));
  }
  t.self->Received = 0;
}

// Returning a count other than n makes libcurl end the transfer. Exceptions stop here because they
// must not travel through the library's C code.
size_t OnData(char* data, size_t size, size_t count, void* user) {
  Transfer& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  try {
    if (!t.begun) Begin(t);
    if (t.self->Terminated()) return 0;  // ends the transfer; reported as interrupted
    // Counts the block before it is written: with MaxLength 1000 and 900 received, a block of 200
    // is refused whole.
    t.self->CheckLength(t.self->Received + n);
    if (!plat::WriteAll(t.fd, std::string_view(data, n)))
      throw EInternetDownLoad(T("ディスクの空き領域が足りません"));
    t.self->Received += n;
    t.progress();
  } catch (const std::exception& e) {
    t.error = e.what();
    return 0;
  }
  return n;
}

}  // namespace

// Must not run while a download into the folder is active, since its temporary file carries the
// same kind of name. A folder that cannot be opened is passed over silently.
void RemovePartialDownloads(const std::string& folder) {
  const std::string dir = plat::NativePath(folder);
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    if (!IsPartialName(e->d_name)) continue;
    const std::string path = dir + (dir.empty() || dir.back() == '/' ? "" : "/") + e->d_name;
    struct stat st;
    // lstat does not follow links, so a link or a folder with a matching name stays.
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
  }
  closedir(d);
}

// Rounds to the nearest percent: 1 of 3 gives (100 + 1) / 3 = 33 and 2 of 3 gives (200 + 1) / 3 =
// 67. So 100 can show before the last byte: 999 of 1000 rounds up to it. An unknown total of 0
// gives 0.
int ProgressPercent(uint64_t received, uint64_t total) {
  if (total == 0) return 0;
  if (received >= total) return 100;
  // received < total here, so the quotient and remainder fit without overflow.
  const uint64_t whole = received / total * 100;
  const uint64_t rest = received % total;
  // rest * 100 may overflow for huge totals: divide total instead.
  uint64_t frac;
  if (rest <= UINT64_MAX / 100) frac = (rest * 100 + total / 2) / total;
  else frac = static_cast<uint64_t>(static_cast<long double>(rest) * 100 / total + 0.5L);
  return static_cast<int>(whole + frac);
}

THttpThread::THttpThread(std::string url, std::string file, Synchronize sync)
    : SourceUrl(std::move(url)), TargetFile(std::move(file)), sync_(std::move(sync)) {}

std::shared_ptr<THttpThread> THttpThread::Create(std::string sourceUrl, std::string targetFile,
                                                 Synchronize sync) {
  // The constructor is private, which rules out make_shared. The object must be owned by a
  // shared_ptr, as Start calls shared_from_this.
  return std::shared_ptr<THttpThread>(
      new THttpThread(std::move(sourceUrl), std::move(targetFile), std::move(sync)));
}

void THttpThread::Start() {
  // One object serves one download; a second call does nothing.
  if (started_) return;
  started_ = true;
  std::thread([self = shared_from_this()] { self->Execute(); }).detach();
}

void THttpThread::Terminate() {
  // The flag is set before the wake-up, so the woken loop finds it. The lock keeps Download from
  // freeing the handle during the call, because it clears multi_ under the same lock first.
  terminated_ = true;
  std::lock_guard<std::mutex> lock(multiMu_);
  if (multi_) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void THttpThread::Detach() {
  sink_ = nullptr;
  detached_ = true;
}

void THttpThread::Sync(const std::function<void(IDownloadSink&)>& call) {
  // detached_ spares the worker a wait for the GUI thread; sink_ is tested again over there, for a
  // call that was already on its way when Detach ran.
  if (detached_) return;
  sync_([this, &call] {
    if (sink_) call(*sink_);
  });
}

void THttpThread::CheckLength(uint64_t length) {
  if (length <= MaxLength) return;
  // Tells this case apart from other interruptions, which carry the same text.
  oversized_ = true;
  throw EInternetDownLoad(T("ダウンロードは中断されました"));
}

void THttpThread::Execute() {
  // Download catches its own failures, so ThreadDone follows success and failure alike.
  Download();
  Sync([](IDownloadSink& s) { s.ThreadDone(); });
}

void THttpThread::Download() {
  // libcurl keeps the address of t for its callback, so t has to outlive the transfer.
  Transfer t;
  t.self = this;
  t.target = plat::NativePath(TargetFile);
  t.progress = [this] {
    const uint64_t r = Received, tot = Total;
    Sync([r, tot](IDownloadSink& s) { s.ShowProgress(r, tot); });
  };
  try {
    GlobalInit();
    t.curl = curl_easy_init();
    t.multi = curl_multi_init();
    if (!t.curl || !t.multi) throw EInternetDownLoad(T("インターネット接続の初期化に失敗しました"));
    curl_easy_setopt(t.curl, CURLOPT_URL, SourceUrl.c_str());
    curl_easy_setopt(t.curl, CURLOPT_USERAGENT, "THttpThread");
    curl_easy_setopt(t.curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // The same limit for redirects, so a server cannot lead the transfer to another scheme such as
    // file:.
    curl_easy_setopt(t.curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(t.curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(t.curl, CURLOPT_MAXREDIRS, 10L);
    // Keeps libcurl from using signals for its timeouts, which does not suit a worker thread.
    curl_easy_setopt(t.curl, CURLOPT_NOSIGNAL, 1L);
    // A stop while the server's name is looked up ends the transfer at once;
    // the lookup finishes on its own thread.
    curl_easy_setopt(t.curl, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(t.curl, CURLOPT_BUFFERSIZE, kBlockSize);
    // StallSeconds is read here once, so it has to be set before Start. The whole transfer has no
    // time limit.
    curl_easy_setopt(t.curl, CURLOPT_CONNECTTIMEOUT, StallSeconds);
    curl_easy_setopt(t.curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(t.curl, CURLOPT_LOW_SPEED_TIME, StallSeconds);
    curl_easy_setopt(t.curl, CURLOPT_WRITEFUNCTION, &OnData);
    curl_easy_setopt(t.curl, CURLOPT_WRITEDATA, &t);
    Received = 0;
    curl_multi_add_handle(t.multi, t.curl);
    {
      std::lock_guard<std::mutex> lock(multiMu_);
      multi_ = t.multi;
    }
    // The transfer runs until it ends or a stop request wakes the wait.
    CURLcode rc = CURLE_OK;
    bool ended = false;
    // Also catches a stop that came before multi_ was set and so woke nothing.
    while (!ended && !Terminated()) {
      int running = 0;
      if (curl_multi_perform(t.multi, &running) != CURLM_OK) break;
      int left = 0;
      while (CURLMsg* m = curl_multi_info_read(t.multi, &left)) {
        if (m->msg == CURLMSG_DONE) {
          rc = m->data.result;
          ended = true;
        }
      }
      // Returns on network activity, on a wake-up from Terminate or after one second.
      if (!ended && running) curl_multi_poll(t.multi, nullptr, 0, 1000, nullptr);
      else ended = true;
    }
    {
      std::lock_guard<std::mutex> lock(multiMu_);
      multi_ = nullptr;
    }
    // Comes before the tests of rc, which would show only a general write error where t.error
    // holds the real cause.
    if (!t.error.empty()) throw EInternetDownLoad(t.error);
    // No body arrived. Status 0 means there was no HTTP answer at all; otherwise Begin reports a
    // status such as 404, or creates the empty file for a 200.
    if (!t.begun && !Terminated()) {
      long status = 0;
      curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
      if (rc != CURLE_OK && status == 0)
        throw EInternetDownLoad(T("HTTP サーバーとの接続に失敗しました"));
      Begin(t);
    }
    // Complete means exactly the announced length. A response without a length leaves Total at 0,
    // so any body then ends as interrupted.
    if (!ended || rc != CURLE_OK || Terminated() || Received != Total)
      throw EInternetDownLoad(T("ダウンロードは中断されました"));
    // Taken out of t so that Close does not close it twice. close can report a delayed write
    // error, so it is checked before the target is replaced.
    const int fd = t.fd;
    t.fd = -1;
    if (close(fd) != 0) throw EInternetDownLoad("I/O error " + std::to_string(errno));
    if (rename(t.temp.c_str(), t.target.c_str()) != 0)
      throw EInternetDownLoad("I/O error " + std::to_string(errno));
    t.temp.clear();
    t.Close();
    // Set before the report, which waits for the GUI thread: a closing program can see that the
    // files are done without it.
    settled_ = true;
    Sync([](IDownloadSink& s) { s.DownloadDone(); });
  } catch (const std::exception& e) {
    {
      std::lock_guard<std::mutex> lock(multiMu_);
      multi_ = nullptr;
    }
    // The target keeps what it held: the partial data goes with its temporary file.
    t.Close();
    settled_ = true;
    DownloadError = e.what();
    const std::string text = DownloadError;
    Sync([&text](IDownloadSink& s) { s.ShowError(text); });
  }
}

}  // namespace tools
