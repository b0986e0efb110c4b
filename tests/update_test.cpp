// The updater's download thread and step machine against a local server.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <netdb.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string_view>

#include "platform/paths.h"
#include "platform/registry.h"
#include "tools/tools_text.h"
#include "tools/update/http_thread.h"
#include "tools/update/signature.h"
#include "tools/update/updater.h"
#include "http_test_server.h"
#include "support/opener_stub.h"

namespace fs = std::filesystem;
using tools::T;

namespace {

// Name lookups of hosts ending in ".stall.invalid" wait here until the test
// lets them go, as a lookup does on a network whose name server does not answer.
struct LookupStall {
  // Guards the two flags below. The condition variable serves both directions: the lookup
  // announces that it has entered, and the test announces the release.
  std::mutex mu;
  std::condition_variable cv;
  // The lookup sets `entered` and the test sets `released`. Neither is set back, so a later lookup
  // of a stalled name in the same process would return at once.
  bool entered = false, released = false;
};
// Built on the first call, from whichever thread comes first, the download's or the test's. C++
// makes the initialisation of a local static thread-safe, so both get the same object.
LookupStall& Stall() {
  static LookupStall* stall = new LookupStall;  // outlives lookups left running
  return *stall;
}

}  // namespace

// Stands in for the C library's lookup in this program, libcurl's included.
extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** res) {
  using Real = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
  // RTLD_NEXT finds the definition that follows this one in the search order, which is the C
  // library's. Calling getaddrinfo by name here would call this function again without end.
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
  // A null node is legal for getaddrinfo, but a string_view must not be built from a null pointer.
  const std::string_view name = node ? node : "";
  if (name.ends_with(".stall.invalid")) {
    LookupStall& s = Stall();
    std::unique_lock<std::mutex> lock(s.mu);
    s.entered = true;
    s.cv.notify_all();
    // Waiting gives up the mutex, so the test can take it to see `entered` and to set `released`.
    // The condition is checked again after each wake-up and before the first wait, so an early
    // release is not missed.
    s.cv.wait(lock, [&] { return s.released; });
    // Answers as for an unknown host and leaves `res` untouched, so the caller has nothing to
    // free.
    return EAI_NONAME;
  }
  return real(node, service, hints, res);
}


namespace {

// Returns the bytes unchanged, CR LF included. A missing file reads as an empty string, so tests
// that care about its presence check that separately.
std::string ReadNative(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void WriteNative(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
  // The temporary stream is closed at the end of this statement, so the content is on file before
  // the next line of a test reads it or starts a download.
  std::ofstream(p, std::ios::binary) << s;
}
// A native folder as the tools' folder string.
std::string Folder(const fs::path& p) {
  std::string s = p.string();
  std::replace(s.begin(), s.end(), '/', '\\');
  return s + "\\";
}

struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp replaces the six X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char t[] = "/tmp/updtestXXXXXX";
    path = mkdtemp(t);
  }
  ~TempDir() { fs::remove_all(path); }
};

// Records what one download reported.
struct Recorder : tools::IDownloadSink {
  std::vector<int> percents;
  uint64_t lastReceived = 0, lastTotal = 0;
  std::string error;
  // `done` is set for a completed download, `ended` also after a failure or a stop. Tests
  // therefore wait for `ended` and then look at `done` and `error`.
  bool done = false, ended = false;
  std::function<void()> onProgress;
  void ShowProgress(uint64_t r, uint64_t t) override {
    percents.push_back(tools::ProgressPercent(r, t));
    lastReceived = r;
    lastTotal = t;
    // Runs inside the progress report, which lets a test request a stop at a moment when data has
    // certainly arrived.
    if (onProgress) onProgress();
  }
  void ShowError(const std::string& e) override { error = e; }
  void DownloadDone() override { done = true; }
  void ThreadDone() override { ended = true; }
};

class HttpThreadTest : public ::testing::Test {
 protected:
  TempDir dir;
  TestHttpServer server;
  GuiPump pump;
  Recorder rec;
  // Declared last, so this reference is dropped before the sink, pump and server that the download
  // uses.
  std::shared_ptr<tools::THttpThread> thread;

  // Starts a download and runs the GUI side until the sink hears of its end. The sink must be set
  // before Start so that no report is missed. A failing ASSERT here leaves this helper only, and
  // the calling test goes on.
  void Fetch(const std::string& url, const std::string& file = "out.bin") {
    thread = tools::THttpThread::Create(url, Folder(dir.path) + file, pump.Sync());
    thread->SetSink(&rec);
    thread->Start();
    ASSERT_TRUE(pump.RunUntil([&] { return rec.ended; }));
  }
};

TEST_F(HttpThreadTest, CompleteDownloadWritesTheFileAndRisesTo100) {
  // The odd 17 bytes make the last block a short one. The pattern runs through all 256 byte
  // values, since 7 is odd, so zero bytes and line ends must survive the transfer as well.
  std::string body(3 * 1024 * 1024 + 17, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
  server.Set("big.bin", {200, body});
  WriteNative(dir.path / "out.bin", "old");
  Fetch(server.Url("big.bin"));
  EXPECT_TRUE(rec.done);
  EXPECT_EQ(rec.error, "");
  EXPECT_EQ(ReadNative(dir.path / "out.bin"), body);
  EXPECT_EQ(rec.lastTotal, body.size());
  ASSERT_GT(rec.percents.size(), 3u);
  EXPECT_TRUE(std::is_sorted(rec.percents.begin(), rec.percents.end()));
  EXPECT_EQ(rec.percents.back(), 100);
  // No temporary file is left beside the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

TEST_F(HttpThreadTest, EmptyBodyWithLengthZeroCompletes) {
  // A known length of zero is a complete download, unlike the response with no length in the next
  // test. The target must then exist and be empty.
  server.Set("empty", {200, ""});
  Fetch(server.Url("empty"));
  EXPECT_TRUE(rec.done);
  EXPECT_TRUE(fs::exists(dir.path / "out.bin"));
  EXPECT_EQ(fs::file_size(dir.path / "out.bin"), 0u);
}

// Each failing response ends with its message and leaves the target as it was.
TEST_F(HttpThreadTest, FailuresReportTheirMessageAndKeepTheTarget) {
  struct Case {
    const char* path;
    CannedResponse response;
    std::string message;
  };
  // Three ways to fail: a status other than success, a body whose end cannot be told from a lost
  // connection because no length was given, and a transfer cut after 1000 of 200000 bytes. The
  // last two share one message.
  std::vector<Case> cases = {
      {"missing", {404, "nope"}, T("サーバーから返されたステータスコードは 404 番です")},
      {"nolength", {200, "abcdef", false}, T("ダウンロードは中断されました")},
      {"cut", {200, std::string(200000, 'x'), true, 1000, true}, T("ダウンロードは中断されました")},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.path);
    server.Set(c.path, c.response);
    WriteNative(dir.path / "out.bin", "old");
    // Assigns into the same object, so its address stays the same, and clears the results and the
    // progress hook of the previous case.
    rec = Recorder();
    Fetch(server.Url(c.path));
    EXPECT_FALSE(rec.done);
    EXPECT_EQ(rec.error, c.message);
    EXPECT_EQ(thread->DownloadError, c.message);
    EXPECT_EQ(ReadNative(dir.path / "out.bin"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
  }
}

// A file limited in length: a response that announces or brings more ends
// as interrupted before more than the limit is written; one within it completes.
TEST_F(HttpThreadTest, ResponseLongerThanTheLimitEndsBeforeItIsWritten) {
  struct Case {
    const char* path;
    CannedResponse response;
    bool oversized, done;
  };
  const std::string big(300000, 'b');
  const Case cases[] = {
      {"announced", {200, big}, true, false},
      {"unannounced", {200, big, false}, true, false},
      {"exact", {200, big.substr(0, 1000)}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    server.Set(c.path, c.response);
    WriteNative(dir.path / "out.bin", "old");
    rec = Recorder();
    thread = tools::THttpThread::Create(server.Url(c.path), Folder(dir.path) + "out.bin", pump.Sync());
    // The limit is set before Start, which is why this test does not use Fetch. It is inclusive: a
    // body of exactly 1000 bytes completes, while 300000 bytes end as oversized whether or not the
    // length was announced.
    thread->MaxLength = 1000;
    thread->SetSink(&rec);
    thread->Start();
    ASSERT_TRUE(pump.RunUntil([&] { return rec.ended; }));
    EXPECT_EQ(thread->Oversized(), c.oversized);
    EXPECT_EQ(rec.done, c.done);
    EXPECT_LE(rec.lastReceived, 1000u);
    if (c.done) {
      EXPECT_EQ(ReadNative(dir.path / "out.bin"), c.response.body);
    } else {
      EXPECT_EQ(rec.error, T("ダウンロードは中断されました"));
      EXPECT_EQ(ReadNative(dir.path / "out.bin"), "old");
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
  }
}

TEST_F(HttpThreadTest, UnreachableOrMalformedAddressFailsToConnect) {
  // In turn: a local port where no server is expected, a text without a scheme, and a file
  // address, which must be refused although the file may well exist. The three share one message
  // and create no target.
  for (std::string url : {std::string("http://127.0.0.1:1/x"), std::string("***version.txt"),
                          std::string("file:///etc/passwd")}) {
    SCOPED_TRACE(url);
    rec = Recorder();
    Fetch(url);
    EXPECT_EQ(rec.error, T("HTTP サーバーとの接続に失敗しました"));
    EXPECT_FALSE(fs::exists(dir.path / "out.bin"));
  }
}

TEST_F(HttpThreadTest, StopRequestEndsAfterTheCurrentBlock) {
  server.Set("slow", {200, std::string(500000, 'y'), true, 70000});
  // The stop is requested first and the server released second, so the rest of the body comes too
  // late. The other way round, a fast transfer could complete before the stop is seen.
  rec.onProgress = [&] {
    thread->Terminate();
    server.Release();
  };
  Fetch(server.Url("slow"));
  EXPECT_FALSE(rec.done);
  EXPECT_EQ(rec.error, T("ダウンロードは中断されました"));
  EXPECT_LT(rec.lastReceived, 500000u);
  EXPECT_FALSE(fs::exists(dir.path / "out.bin"));
}

// A server that stops sending: the stop request ends the transfer while the
// server still holds it, and without one the stall times out.
TEST_F(HttpThreadTest, StalledTransferEndsOnStopOrAfterItsTimeout) {
  CannedResponse stalled{200, std::string(300000, 's'), true, 70000};
  stalled.holdSeconds = 100;
  server.Set("stalled", stalled);
  // Unlike the test above, the server is not released here, so the transfer can end promptly
  // through the stop request alone and not through new data or a closed connection.
  rec.onProgress = [&] { thread->Terminate(); };
  Fetch(server.Url("stalled"));
  EXPECT_EQ(rec.error, T("ダウンロードは中断されました"));
  EXPECT_FALSE(fs::exists(dir.path / "out.bin"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 0);

  // Headers, then nothing.
  stalled.holdAfter = 0;
  server.Set("silent", stalled);
  // Also drops the progress hook, which would otherwise still request a stop. This part has to end
  // through the timeout.
  rec = Recorder();
  thread = tools::THttpThread::Create(server.Url("silent"), Folder(dir.path) + "out.bin", pump.Sync());
  // Shortened so that the test ends after about a second, long before the server's hold of 100
  // seconds.
  thread->StallSeconds = 1;
  thread->SetSink(&rec);
  thread->Start();
  ASSERT_TRUE(pump.RunUntil([&] { return rec.ended; }));
  EXPECT_EQ(rec.error, T("ダウンロードは中断されました"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 0);
  server.Release();
}

// A stop while the server's name is still being looked up ends the download
// at once, without waiting for the lookup: the closed updater otherwise
// stayed on, holding the name that keeps the game from starting.
TEST_F(HttpThreadTest, StopDuringANameLookupEndsAtOnce) {
  // The ending makes the getaddrinfo above hold the lookup. The top-level name .invalid is
  // reserved and belongs to no real host.
  thread = tools::THttpThread::Create("http://update.stall.invalid/version.txt",
                                      Folder(dir.path) + "out.bin", pump.Sync());
  thread->SetSink(&rec);
  thread->Start();
  LookupStall& stall = Stall();
  {
    std::unique_lock<std::mutex> lock(stall.mu);
    // Waits until the lookup has really begun; a stop requested earlier would test a different
    // moment. The lock is given up at the end of this block, before Terminate is called.
    ASSERT_TRUE(stall.cv.wait_for(lock, std::chrono::seconds(20), [&] { return stall.entered; }));
  }
  thread->Terminate();
  // Kept in a variable and not asserted yet, because the lookup must be released below whatever
  // the outcome; otherwise its thread would stay blocked.
  const bool ended = pump.RunUntil([&] { return rec.ended; });
  {
    std::lock_guard<std::mutex> lock(stall.mu);
    stall.released = true;
    stall.cv.notify_all();
  }
  // If the stop had to wait for the lookup, the second run lets the download end before the
  // fixture is destroyed. The next check still fails the test in that case.
  ASSERT_TRUE(ended || pump.RunUntil([&] { return rec.ended; }));
  EXPECT_TRUE(ended) << "the stop waited for the name lookup";
  EXPECT_EQ(rec.error, T("ダウンロードは中断されました"));
  EXPECT_FALSE(fs::exists(dir.path / "out.bin"));
}

TEST(UrlSegmentTest, EncodesEverythingButUnreservedCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"version.txt", "version.txt"},
      {"pkg#frag.bin", "pkg%23frag.bin"},
      {"a b?c=d&e/f%", "a%20b%3Fc%3Dd%26e%2Ff%25"},
      {T("更新.bin"), "%E6%9B%B4%E6%96%B0.bin"},
      {"A-Z_a~9", "A-Z_a~9"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(tools::UrlSegment(in), out) << in;
}

TEST(ProgressPercentTest, RoundsWithoutOverflow) {
  // An unknown total of 0 gives 0 and no division. Results are rounded to the nearest percent, so
  // 2 of 3, or 66.7, gives 67. In the last two cases the received count times 100 would not fit in
  // 64 bits.
  EXPECT_EQ(tools::ProgressPercent(0, 0), 0);
  EXPECT_EQ(tools::ProgressPercent(5, 0), 0);
  EXPECT_EQ(tools::ProgressPercent(1, 3), 33);
  EXPECT_EQ(tools::ProgressPercent(2, 3), 67);
  EXPECT_EQ(tools::ProgressPercent(100000000, 100000000), 100);
  EXPECT_EQ(tools::ProgressPercent(UINT64_MAX / 2, UINT64_MAX), 50);
  EXPECT_EQ(tools::ProgressPercent(UINT64_MAX - 1, UINT64_MAX), 100);
}

// --- signed statements -----------------------------------------------------

std::string Sha256Hex(const std::string& data) {
  // SHA-256 gives 32 bytes, so the text built below has 64 lower-case hex digits.
  unsigned char md[32];
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), md, &n, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned i = 0; i < n; ++i) {
    // Two digits and the closing zero that snprintf writes.
    char b[3];
    snprintf(b, sizeof b, "%02x", md[i]);
    hex += b;
  }
  return hex;
}

std::string Pem(EVP_PKEY* key, bool isPrivate) {
  BIO* b = BIO_new(BIO_s_mem());
  if (isPrivate) PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr);
  else PEM_write_bio_PUBKEY(b, key);
  char* p;
  long n = BIO_get_mem_data(b, &p);
  // The pointer leads into the memory owned by the BIO, so the text is copied before BIO_free.
  std::string s(p, static_cast<size_t>(n));
  BIO_free(b);
  return s;
}

// Owns its key and frees it in the destructor, so it must not be copied: both copies would free
// the same key. RSA takes a key size as an extra argument and Ed25519 has none, hence the two
// forms of the call.
struct KeyPair {
  EVP_PKEY* key;
  explicit KeyPair(const char* type = "ED25519")
      : key(std::string(type) == "RSA" ? EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{2048})
                                       : EVP_PKEY_Q_keygen(nullptr, nullptr, type)) {}
  ~KeyPair() { EVP_PKEY_free(key); }
  std::string PublicPem() const { return Pem(key, false); }
  std::string PrivatePem() const { return Pem(key, true); }
  // A signature of any key type over `text` (SHA-256 for RSA).
  std::string RawSign(const std::string& text) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool ed = EVP_PKEY_get_base_id(key) == EVP_PKEY_ED25519;
    // Ed25519 hashes inside its own scheme and requires a null digest here, while RSA is given
    // SHA-256.
    EVP_DigestSignInit(ctx, nullptr, ed ? nullptr : EVP_sha256(), nullptr, key);
    std::vector<unsigned char> sig(1024);
    // Goes in as the room available and comes back as the size used: 64 bytes for Ed25519 and 256
    // for a 2048-bit RSA key, both well within 1024.
    size_t len = sig.size();
    EVP_DigestSign(ctx, sig.data(), &len, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    EVP_MD_CTX_free(ctx);
    // Base64 turns each started group of 3 bytes into 4 characters, and EVP_EncodeBlock adds a
    // zero byte. For 64 bytes that is 4 * 22 + 1 = 89, which the next line cuts to the 88
    // characters of text.
    std::string b64(4 * ((len + 2) / 3) + 1, '\0');
    b64.resize(static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), sig.data(), static_cast<int>(len))));
    return b64;
  }
};

// Length and digest are taken from the package itself, so the statement matches it until a test
// serves or writes something else.
tools::ReleaseStatement Statement(int version, const std::string& name, const std::string& package) {
  return {version, name, package.size(), Sha256Hex(package)};
}

TEST(StatementTest, VerifiesOnlyTheSignedStatementUnderAnEd25519Key) {
  KeyPair trusted, other, rsa("RSA");
  const tools::ReleaseStatement good = Statement(150, "pkg.bin", "package bytes");
  const std::string sig = tools::SignStatement(good, trusted.PrivatePem());
  ASSERT_FALSE(sig.empty());
  // Ed25519 signatures are deterministic, so signing the same text twice with one key gives the
  // same signature. This also ties SignStatement to the exact bytes of StatementText.
  EXPECT_EQ(sig, trusted.RawSign(tools::StatementText(good)));
  EXPECT_TRUE(tools::VerifyStatement(good, trusted.PublicPem(), sig));

  // Every field is covered.
  std::vector<tools::ReleaseStatement> changed(4, good);
  changed[0].version = 151;
  changed[1].fileName = "pkg.exe";
  changed[2].length += 1;
  // Picks a digit that is certain to differ from the one present, whatever the digest starts with.
  changed[3].sha256[0] = changed[3].sha256[0] == '0' ? '1' : '0';
  for (const auto& c : changed) EXPECT_FALSE(tools::VerifyStatement(c, trusted.PublicPem(), sig));

  EXPECT_FALSE(tools::VerifyStatement(good, other.PublicPem(), sig));
  EXPECT_FALSE(tools::VerifyStatement(good, trusted.PublicPem(), ""));
  EXPECT_FALSE(tools::VerifyStatement(good, trusted.PublicPem(), "not base64!"));
  EXPECT_FALSE(tools::VerifyStatement(good, "garbage", sig));
  // Keys of another type are refused, even with a valid signature of their own.
  EXPECT_FALSE(tools::VerifyStatement(good, rsa.PublicPem(), rsa.RawSign(tools::StatementText(good))));
  EXPECT_EQ(tools::SignStatement(good, rsa.PrivatePem()), "");
}

TEST(StatementTest, FileMatchesOnlyItsLengthAndDigest) {
  TempDir dir;
  WriteNative(dir.path / "pkg", "package bytes");
  const std::string file = Folder(dir.path) + "pkg";
  // The four checks are a full match, equal length with another last byte, a longer package, and a
  // file that does not exist.
  EXPECT_TRUE(tools::FileMatchesStatement(file, Statement(1, "pkg", "package bytes")));
  EXPECT_FALSE(tools::FileMatchesStatement(file, Statement(1, "pkg", "package byteS")));
  EXPECT_FALSE(tools::FileMatchesStatement(file, Statement(1, "pkg", "package bytes!")));
  EXPECT_FALSE(tools::FileMatchesStatement(file + "x", Statement(1, "pkg", "package bytes")));
}

// --- the updater's steps --------------------------------------------------

struct FakeView : tools::IUpdateView {
  std::string infoBox;
  std::vector<std::string> memo, infos, errors;
  bool next = false, stop = false, closeOn = true, closed = false;
  // Cleared, like the other fields, when a test assigns a new FakeView to the view. The form holds
  // the same object by reference, so it goes on writing to it.
  std::function<void()> whileInfoShown;  // runs while an information box is up
  void SetInfoBox(const std::string& t) override { infoBox = t; }
  void MemoAdd(const std::string& l) override { memo.push_back(l); }
  void MemoClear() override { memo.clear(); }
  void InfoMessage(const std::string& t) override {
    infos.push_back(t);
    // Called before InfoMessage returns, as a real box would still be open then; a test can close
    // the form at this point.
    if (whileInfoShown) whileInfoShown();
  }
  void ErrorMessage(const std::string& t) override { errors.push_back(t); }
  void SetNextEnabled(bool on) override { next = on; }
  void SetStopEnabled(bool on) override { stop = on; }
  void SetCloseEnabled(bool on) override { closeOn = on; }
  void SetCounts(uint64_t r, uint64_t t) override { counts = {r, t}; }
  std::pair<uint64_t, uint64_t> counts{0, 0};
  void CloseWindow() override { closed = true; }
  bool MemoHas(const std::string& l) const { return std::find(memo.begin(), memo.end(), l) != memo.end(); }
  // Looks for part of a message, while MemoHas compares a whole line. Notices also carry paths and
  // other text, so tests search for the sentence they need.
  bool InfoHas(const std::string& part) const {
    for (const std::string& i : infos)
      if (i.find(part) != std::string::npos) return true;
    return false;
  }
};

// Gives the updater a program folder, a game folder, a local server and a signing key of its own.
// Next carries the form through its steps: at step 1 it fetches the version file, at 3 the news
// and at 5 the package, and 6 is reached when the package has arrived. Call Install and
// ServeRelease before Create, because the form looks for the game when it is created.
class UpdaterTest : public ::testing::Test {
 protected:
  TempDir root;
  TestHttpServer server;
  GuiPump pump;
  FakeView view;
  KeyPair key;
  // Declared after the view, pump and server, so it is destroyed before the things it refers to.
  std::unique_ptr<tools::TFormDownLoad> form;
  std::vector<std::string> opened;
  bool recordOpens = true;
  fs::path app, install;

  void SetUp() override {
    // Moves the user's configuration folder into the temporary one, so that settings kept there
    // come from this test and vanish with it.
    setenv("XDG_CONFIG_HOME", (root.path / "config").c_str(), 1);
    app = root.path / "app";
    install = root.path / "game";
    // PUBKEY names a file beside this one, which the next statement fills with the public half of
    // `key`. Tests about other keys replace that file before Create.
    WriteNative(app / "data" / "UPDATE.INI",
                "[UPDATE]\r\nTITLE=Hollowmere\r\nREG=\\Software\\Korvane\\morin\r\nURL=" +
                    server.Url() + "\r\nSCRIPT=svc\r\nPUBKEY=update.pem\r\n");
    WriteNative(app / "data" / "update.pem", key.PublicPem());
  }
  // Writes both parts of an installation: the version in the game folder and the registry value
  // that leads to that folder. Versions are whole numbers in hundredths, so 120 is shown as 1.20.
  void Install(int version) {
    WriteNative(install / "Version.ini", "[GAME]\r\nVERSION=" + std::to_string(version) + "\r\n");
    ASSERT_TRUE(plat::RegWriteString(plat::RegRoot::CurrentUser, "\\Software\\Korvane\\morin",
                                     "Path", Folder(install)));
  }
  void Create() {
    form = std::make_unique<tools::TFormDownLoad>(view, pump.Sync(), Folder(app));
    // Has to be decided before Create. With it on, a package is noted down and reported as opened;
    // with it off, the form's own opener runs and the test supplies a stub for it.
    if (recordOpens) {
      form->OpenPackage = [this](const std::string& f, const std::string&) {
        opened.push_back(f);
        return true;
      };
    }
    form->FormCreate();
  }
  // A version file whose statement is signed by `signer`; `shown` replaces
  // its VERSION and FILENAME lines when given.
  static std::string VersionFile(const tools::ReleaseStatement& st, const std::string& signature,
                                 int shownVersion = -1, const std::string& shownName = "") {
    // The signature is not recomputed for a replaced version or name, so the file then shows
    // something other than what was signed.
    return "[VERSION]\r\nVERSION=" + std::to_string(shownVersion < 0 ? st.version : shownVersion) +
           "\r\nFILENAME=" + (shownName.empty() ? st.fileName : shownName) +
           "\r\nLENGTH=" + std::to_string(st.length) + "\r\nSHA256=" + st.sha256 +
           "\r\nSIGNATURE=" + signature + "\r\n";
  }
  // Serves a signed release: version.txt, news.txt and the package.
  void ServeRelease(int version, const std::string& name, const std::string& package) {
    const tools::ReleaseStatement st = Statement(version, name, package);
    server.Set("version.txt", {200, VersionFile(st, tools::SignStatement(st, key.PrivatePem()))});
    server.Set("news.txt", {200, "line one\r\nline two\r\n"});
    // Served under the encoded name, because a # in an address would otherwise start a fragment
    // and cut the name short.
    server.Set(tools::UrlSegment(name), {200, package});
  }
  // Presses "次へ" and runs the GUI side until the download has ended.
  void Next() {
    ASSERT_TRUE(view.next);
    form->Button_DownLoadClick();
    EXPECT_FALSE(view.next);
    EXPECT_TRUE(view.stop);
    // The thread pointer becomes null when the download is over, so callers may check the step and
    // the buttons right after Next. A failing ASSERT leaves Next only.
    ASSERT_TRUE(pump.RunUntil([&] { return form->DownloadThread == nullptr; }));
  }
  // Counts over the whole life of the server, not per case. The path is compared as requested, so
  // an encoded name must be given encoded.
  size_t Requested(const std::string& path) {
    const std::vector<std::string> r = server.Requests();
    return static_cast<size_t>(std::count(r.begin(), r.end(), path));
  }
  size_t FilesIn(const fs::path& dir) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
  }
};

TEST_F(UpdaterTest, NotInstalledLeavesNextDisabled) {
  Create();
  EXPECT_FALSE(form->Installed);
  EXPECT_TRUE(view.memo.empty());
  EXPECT_FALSE(view.next);
  EXPECT_EQ(form->Step, 1);
  EXPECT_TRUE(fs::is_directory(app / "File"));
}

// Partial files that a download cut short by a killed program left in the
// updater's folders go at its next start; everything else there stays.
TEST_F(UpdaterTest, PartialFilesOfAKilledRunGoAtTheNextStart) {
  Install(120);
  // A file goes if it has a leading dot, a name, another dot and six letters or digits. The ones
  // that stay each miss a part: .hidden has no such ending, part-1 contains a dash, and
  // pkg.bin.a1B2c3 has no leading dot.
  const struct {
    fs::path file;
    bool stays;
  } cases[] = {
      {app / "data" / ".version.txt.a1B2c3", false},
      {app / "data" / ".news.txt.ZZ9zz9", false},
      {app / "File" / ".pkg 1.5.tar.gz.Qw3rTy", false},
      {app / "File" / "pkg 1.5.tar.gz", true},
      {app / "File" / ".hidden", true},
      {app / "File" / ".pkg.bin.part-1", true},
      {app / "File" / "pkg.bin.a1B2c3", true},
      {app / "data" / "version.txt", true},
  };
  // Written before Create, since the cleaning happens while the form is created.
  for (const auto& c : cases) WriteNative(c.file, "x");
  Create();
  for (const auto& c : cases) EXPECT_EQ(fs::exists(c.file), c.stays) << c.file;
}

TEST_F(UpdaterTest, VersionComparison) {
  struct Case {
    int local, remote, step;
    bool next;
    std::string memoLine;
  };
  // An equal version still leads on to the news at step 3, with the same message as an older one.
  // With 130 installed and 120 offered, the form stays at step 1 and the next button is off.
  const Case cases[] = {
      {120, 120, 3, true, T("最新のファイルがインストールされています。")},
      {130, 120, 1, false, T("最新のファイルがインストールされています。")},
      {120, 150, 3, true, T("新しいファイルが提供されています。")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remote);
    view = FakeView();
    Install(c.local);
    ServeRelease(c.remote, "pkg.bin", "p");
    Create();
    char ver[16];
    // Two decimals in all cases, so 120 gives 1.20 and not 1.2.
    snprintf(ver, sizeof ver, "%.02f", c.local / 100.0);
    EXPECT_TRUE(view.MemoHas(T("現在のバージョンは [ ") + ver + T(" ] です。")));
    EXPECT_EQ(view.infoBox, install.string() + "/");
    Next();
    EXPECT_EQ(form->Step, c.step);
    EXPECT_EQ(view.next, c.next);
    EXPECT_TRUE(view.MemoHas(c.memoLine));
    ASSERT_EQ(view.infos.size(), 1u);
    EXPECT_EQ(form->UpdateFileName, "pkg.bin");
  }
}

// A refused version file stops the run: nothing more is requested.
TEST_F(UpdaterTest, RefusedVersionFilesStopBeforeAnyDownload) {
  Install(120);
  KeyPair other, rsa("RSA");
  // Genuinely signed but older than the installed 120. It serves the two replay cases and, served
  // unchanged, the check after the loop.
  const tools::ReleaseStatement old = Statement(110, "old.bin", "old package");
  const std::string oldSig = tools::SignStatement(old, key.PrivatePem());
  const tools::ReleaseStatement fresh = Statement(150, "new.bin", "new package");
  struct Case {
    const char* what;
    std::string versionFile;
    std::string message;
    std::string pubkey;  // replaces update.pem when set
  };
  const std::string badSig = T("バージョン情報の署名を確認できませんでした。");
  const std::string unreadable = T("ファイルの読み込みに失敗しました.");
  // The four cases with a path in the name carry no signature, yet they expect the reading error
  // and not the signature message: the name is checked first. The RSA case replaces the public key
  // too, so its signature fits the key and is refused for the key's type.
  const Case cases[] = {
      {"old release replayed under a higher version and another name",
       VersionFile(old, oldSig, 150, "new.bin"), badSig, ""},
      {"old release replayed under a higher version", VersionFile(old, oldSig, 150), badSig, ""},
      {"signed by another key", VersionFile(fresh, tools::SignStatement(fresh, other.PrivatePem())), badSig, ""},
      {"RSA key and signature", VersionFile(fresh, rsa.RawSign(tools::StatementText(fresh))), badSig,
       rsa.PublicPem()},
      {"no signature", VersionFile(fresh, ""), badSig, ""},
      {"parent folder", VersionFile(Statement(150, "..", "x"), ""), unreadable, ""},
      {"folder part", VersionFile(Statement(150, "..\\evil.exe", "x"), ""), unreadable, ""},
      {"slash", VersionFile(Statement(150, "sub/evil", "x"), ""), unreadable, ""},
      {"drive", VersionFile(Statement(150, "C:evil", "x"), ""), unreadable, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view = FakeView();
    WriteNative(app / "data" / "update.pem", c.pubkey.empty() ? key.PublicPem() : c.pubkey);
    server.Set("version.txt", {200, c.versionFile});
    // The server's list of requests grows over all cases, so each case compares with the count at
    // its own start.
    const size_t before = server.Requests().size();
    Create();
    Next();
    EXPECT_EQ(form->Step, 1);
    EXPECT_EQ(form->UpdateFileName, "***");
    EXPECT_TRUE(view.InfoHas(c.message));
    // The information line no longer says the check is running.
    EXPECT_EQ(view.infoBox, install.string() + "/");
    // Nothing but the version file was fetched, and "次へ" can only check again.
    EXPECT_EQ(server.Requests().size(), before + 1);
    // Pressed without Next, whose checks on the buttons are not the point here. At step 1 this can
    // only ask for the version file again, hence one more request and not a package.
    form->Button_DownLoadClick();
    ASSERT_TRUE(pump.RunUntil([&] { return form->DownloadThread == nullptr; }));
    EXPECT_EQ(server.Requests().size(), before + 2);
    EXPECT_EQ(server.Requests().back(), "version.txt");
  }
  // The genuine old statement is refused as older than the installed game.
  view = FakeView();
  WriteNative(app / "data" / "update.pem", key.PublicPem());
  // This time the signature is good, so the refusal comes from 110 being lower than 120, and the
  // package is not requested.
  server.Set("version.txt", {200, VersionFile(old, oldSig)});
  Create();
  Next();
  EXPECT_EQ(form->Step, 1);
  EXPECT_FALSE(view.next);
  EXPECT_EQ(Requested("old.bin"), 0u);
}

// A good release, opened through xdg-open with the package's native path;
// a package other than the signed one is downloaded but not opened.
TEST_F(UpdaterTest, WholeRunOpensOnlyTheSignedPackage) {
  // Lives across both passes, so its record of calls is not reset. The second pass expects the
  // count to remain 1, meaning that the refused package added no call.
  testing_support::OpenerStub opener(root.path / "bin");
  recordOpens = false;
  const std::string pkg = "update package";
  for (bool served : {true, false}) {
    SCOPED_TRACE(served);
    view = FakeView();
    Install(120);
    ServeRelease(150, "pkg#1.bin", pkg);
    // The replacement has 14 characters, just like the signed package, so the length matches and
    // the digest alone tells them apart.
    if (!served) server.Set("pkg%231.bin", {200, "other package!"});
    Create();
    Next();
    ASSERT_EQ(form->Step, 3);
    Next();
    EXPECT_EQ(view.memo, (std::vector<std::string>{"line one", "line two"}));
    EXPECT_EQ(form->Step, 5);
    EXPECT_EQ(view.infoBox, T("【次へ】ボタンでファイルをダウンロードします"));
    Next();
    EXPECT_EQ(form->Step, 6);
    // Counted from the start of the test: one request after the first pass and two after the
    // second.
    EXPECT_EQ(Requested("pkg%231.bin"), served ? 1u : 2u);
    const fs::path file = app / "File" / "pkg#1.bin";
    EXPECT_TRUE(view.InfoHas(file.string() + "\n\r"));
    if (served) {
      ASSERT_EQ(opener.Calls().size(), 1u);
      // The opener gets the native path with forward slashes and runs in the package's folder,
      // which is the first entry recorded.
      EXPECT_EQ(opener.Calls()[0], (std::vector<std::string>{(app / "File").string(), file.string()}));
      EXPECT_EQ(ReadNative(opener.Calls()[0][1]), pkg);
      EXPECT_TRUE(view.closed);
      EXPECT_TRUE(view.errors.empty());
    } else {
      EXPECT_EQ(opener.Calls().size(), 1u);
      EXPECT_FALSE(view.closed);
      EXPECT_FALSE(view.next);
      EXPECT_TRUE(view.InfoHas(T("このファイルは実行されていません。")));
      // The refused package is not left where the notice said it was.
      EXPECT_FALSE(fs::exists(file));
    }
  }
}

// A server that offers a package longer than the signed statement says: the
// download ends as soon as that shows, nothing of it stays, and the package is
// refused without the notice that it was downloaded.
TEST_F(UpdaterTest, APackageLongerThanItsStatementIsCutOffAndRefused) {
  const std::string pkg = "update package";
  const std::string longer = pkg + std::string(3000000, 'x');
  Install(120);
  for (bool announced : {true, false}) {
    SCOPED_TRACE(announced);
    view = FakeView();
    ServeRelease(150, "pkg.bin", pkg);
    // Sends 3000014 bytes where the statement says 14, once with the length announced and once
    // without. In the second case the excess shows while data is arriving.
    server.Set("pkg.bin", {200, longer, announced});
    // An older file of the same name must not remain either, as it could be taken for the new
    // package. The folder is expected to be empty afterwards.
    WriteNative(app / "File" / "pkg.bin", "an earlier file");
    Create();
    Next();
    Next();
    ASSERT_EQ(form->Step, 5);
    Next();
    EXPECT_LE(view.counts.first, pkg.size());
    EXPECT_TRUE(view.errors.empty());
    EXPECT_FALSE(view.InfoHas(T("続いてアップデートファイルを実行します。")));
    EXPECT_TRUE(view.InfoHas(T("このファイルは実行されていません。")));
    EXPECT_FALSE(view.MemoHas(T("ダウンロード完了")));
    EXPECT_FALSE(view.next);
    EXPECT_TRUE(view.closeOn);
    EXPECT_FALSE(view.closed);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(FilesIn(app / "File"), 0u);
    // "次へ" does nothing more.
    form->Button_DownLoadClick();
    // The click starts no thread, so there is nothing to wait for and the pointer can be checked
    // at once.
    EXPECT_EQ(form->DownloadThread, nullptr);
  }
}

// The publisher's tool and the updater agree: a key pair and a version file
// made by qmtsign let the package through.
TEST_F(UpdaterTest, AReleaseSignedWithTheToolIsAccepted) {
  const fs::path pub = root.path / "publisher";
  fs::create_directories(pub);
  const std::string tool = QMTSIGN_BIN;
  // The paths are quoted for the shell, since the package name used below contains a blank.
  const std::string keygen = "'" + tool + "' keygen '" + (pub / "private.pem").string() + "' '" +
                             (app / "data" / "update.pem").string() + "'";
  // Removes the key that SetUp wrote, so the signature below can be verified only with the key
  // that the tool creates.
  fs::remove(app / "data" / "update.pem");
  ASSERT_EQ(std::system(keygen.c_str()), 0);
  EXPECT_EQ(fs::status(pub / "private.pem").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  WriteNative(pub / "game 1.5.tar.gz", "the new release");
  const std::string sign = "'" + tool + "' sign '" + (pub / "private.pem").string() + "' 150 '" +
                           (pub / "game 1.5.tar.gz").string() + "' > '" + (pub / "version.txt").string() + "'";
  ASSERT_EQ(std::system(sign.c_str()), 0);
  Install(120);
  server.Set("version.txt", {200, ReadNative(pub / "version.txt")});
  server.Set("news.txt", {200, "n\r\n"});
  server.Set("game%201.5.tar.gz", {200, "the new release"});
  Create();
  Next();
  ASSERT_EQ(form->Step, 3) << testing::PrintToString(view.infos);
  Next();
  Next();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], Folder(app) + "file\\game 1.5.tar.gz");
}

TEST_F(UpdaterTest, PackageThatCannotBeOpenedKeepsTheWindow) {
  // The stub is told to end with status 4, a failure. The package has arrived and was opened once,
  // but the window stays and one error names the file.
  testing_support::OpenerStub opener(root.path / "bin", 4);
  recordOpens = false;
  Install(120);
  ServeRelease(150, "pkg.bin", "p");
  Create();
  Next();
  Next();
  Next();
  EXPECT_EQ(opener.Calls().size(), 1u);
  ASSERT_EQ(view.errors.size(), 1u);
  EXPECT_EQ(view.errors[0], tools::OpenFailedText(Folder(app) + "File\\pkg.bin"));
  EXPECT_FALSE(view.closed);
}

// An opener still busy when the package is handed over (a slow machine, or
// xdg-open running the program it found): the window stays until the opener
// ends, then closes or names the package it could not open.
TEST_F(UpdaterTest, ABusyOpenerKeepsTheWindowUntilItEnds) {
  recordOpens = false;
  Install(120);
  ServeRelease(150, "pkg.bin", "p");
  struct Case {
    int status;
    bool closed;
  };
  // The failing opener comes first and the successful one second; the same steps lead to an error
  // message or to a closed window depending on the status alone.
  for (const Case& c : {Case{4, false}, Case{0, true}}) {
    SCOPED_TRACE(c.status);
    testing_support::HeldOpener opener(root.path / "bin", c.status);
    view = FakeView();
    Create();
    testing_support::PostedCalls posted;
    // Set before the package is handed over, so that the late result lands in `posted` and the
    // test decides when it runs.
    form->Post = posted.Hook();
    Next();
    Next();
    Next();
    EXPECT_TRUE(view.errors.empty());
    EXPECT_FALSE(view.closed);
    EXPECT_FALSE(view.next);
    opener.Release();
    const auto calls = posted.Take();
    // The outcome arrives as a single posted call. Running it on the test's own thread closes the
    // window or shows the error.
    ASSERT_EQ(calls.size(), 1u);
    calls[0]();
    EXPECT_EQ(view.closed, c.closed);
    if (c.closed) {
      EXPECT_TRUE(view.errors.empty());
    } else {
      ASSERT_EQ(view.errors.size(), 1u);
      EXPECT_EQ(view.errors[0], tools::OpenFailedText(Folder(app) + "File\\pkg.bin"));
    }
  }
}

// The program told to end (a termination signal closes the window) while the
// notice before the package is up: the package is not opened after it.
TEST_F(UpdaterTest, EndingAtThePackageNoticeOpensNothing) {
  Install(120);
  ServeRelease(150, "pkg.bin", "p");
  Create();
  Next();
  Next();
  ASSERT_EQ(form->Step, 5);
  // Installed only now, because the version check has already shown an information box of its own
  // and would have closed the form too early.
  view.whileInfoShown = [this] { form->FormClose(); };
  Next();
  EXPECT_TRUE(view.InfoHas(T("続いてアップデートファイルを実行します。")));
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(view.errors.empty());
}

// A stalled package download: Stop ends it while the server still holds the
// transfer; closing the window ends it too and leaves no partial file.
TEST_F(UpdaterTest, StopOrCloseDuringAStalledDownload) {
  Install(120);
  ServeRelease(150, "pkg.bin", std::string(400000, 'p'));
  CannedResponse stalled{200, std::string(400000, 'p'), true, 70000};
  stalled.holdSeconds = 100;
  server.Set("pkg.bin", stalled);
  Create();
  Next();
  Next();
  ASSERT_EQ(form->Step, 5);
  // Stopping comes first because it leaves the form at step 5, ready for another try; closing ends
  // its use.
  for (bool close : {false, true}) {
    SCOPED_TRACE(close);
    view.errors.clear();
    form->Button_DownLoadClick();
    // Next cannot be used here, as it waits for the end of the download. Waiting for received
    // bytes makes sure that the stop or close hits a transfer under way.
    ASSERT_TRUE(pump.RunUntil([&] { return form->DownloadThread && form->DownloadThread->Received > 0; }));
    if (!close) {
      form->Button_StopClick();
      EXPECT_FALSE(view.stop);
      ASSERT_TRUE(pump.RunUntil([&] { return form->DownloadThread == nullptr; }));
      EXPECT_EQ(form->Step, 5);
      ASSERT_EQ(view.errors.size(), 2u);
      EXPECT_EQ(view.errors[1], T("ダウンロードは中断されました"));
      EXPECT_TRUE(view.next);
    } else {
      form->FormClose();
      // After closing, the test waits for the downloads to settle before it counts files. A closed
      // form shows no error, while a stopped one shows two.
      ASSERT_TRUE(pump.RunUntil([&] { return form->DownloadsSettled(); }));
      EXPECT_TRUE(view.errors.empty());
    }
    EXPECT_EQ(FilesIn(app / "File"), 0u);
  }
  server.Release();
}

TEST_F(UpdaterTest, FailedOrStoppedDownloadKeepsTheStep) {
  Install(120);
  ServeRelease(150, "pkg.bin", std::string(400000, 'p'));
  server.Set("pkg.bin", {200, std::string(400000, 'p'), true, 70000});
  Create();
  Next();
  Next();
  ASSERT_EQ(form->Step, 5);
  form->Button_DownLoadClick();
  ASSERT_TRUE(pump.RunUntil([&] { return form->DownloadThread && form->DownloadThread->Received > 0; }));
  form->Button_StopClick();
  // Released after the stop, so the rest of the body comes too late for this download. The retry
  // below relies on the release too, as it has to run to its end.
  server.Release();
  ASSERT_TRUE(pump.RunUntil([&] { return form->DownloadThread == nullptr; }));
  EXPECT_EQ(form->Step, 5);
  ASSERT_EQ(view.errors.size(), 2u);
  EXPECT_EQ(view.errors[1], T("ダウンロードは中断されました"));
  EXPECT_TRUE(view.next);
  EXPECT_TRUE(view.closeOn);
  // "次へ" fetches the package again from the start.
  Next();
  EXPECT_EQ(form->Step, 6);
  const std::vector<std::string> requests = server.Requests();
  // Two full requests, one for the stopped download and one for the retry.
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "pkg.bin"), 2);
}

TEST_F(UpdaterTest, AFailedDownloadPutsBackTheInformationLineAndShowsItsOwnCounts) {
  // Each step's file missing on the server: the line says again what it
  // said before "次へ", not that the file is being fetched.
  struct Case {
    const char* missing;
    int step;
    std::string before;
  };
  const Case cases[] = {
      {"version.txt", 1, ""},  // the game's folder
      {"news.txt", 3, T("【次へ】ボタンで更新情報を表示します")},
      {"pkg.bin", 5, T("【次へ】ボタンでファイルをダウンロードします")},
  };
  Install(120);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    // Puts back the file that the previous case removed, since later cases must pass that step to
    // reach their own.
    ServeRelease(150, "pkg.bin", "package");
    view = FakeView();
    Create();
    while (form->Step < c.step) Next();
    // Removed only once the form stands at the step that needs it, so the steps before it succeed.
    server.Set(c.missing, {404, ""});
    // An empty entry stands for the game folder as the tools display it, which is not known until
    // the temporary folder exists.
    const std::string before = c.before.empty() ? tools::Shown(Folder(install)) : c.before;
    EXPECT_EQ(view.infoBox, before);
    Next();
    EXPECT_EQ(form->Step, c.step);
    ASSERT_EQ(view.errors.size(), 2u);
    EXPECT_EQ(view.infoBox, before);
    // Nothing of the missing file came: the counts of the file before it are gone.
    EXPECT_EQ(view.counts, (std::pair<uint64_t, uint64_t>{0, 0}));
  }
}

}  // namespace
