// The updater's download thread and step machine against a local server.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/paths.h"
#include "platform/registry.h"
#include "tools/tools_text.h"
#include "tools/update/http_thread.h"
#include "tools/update/signature.h"
#include "tools/update/updater.h"
#include "http_test_server.h"

namespace fs = std::filesystem;
using tools::T;

namespace {

std::string ReadNative(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void WriteNative(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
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
  bool done = false, ended = false;
  std::function<void()> onProgress;
  void ShowProgress(uint64_t r, uint64_t t) override {
    percents.push_back(tools::ProgressPercent(r, t));
    lastReceived = r;
    lastTotal = t;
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
  std::shared_ptr<tools::THttpThread> thread;

  void Fetch(const std::string& url, const std::string& file = "out.bin") {
    thread = tools::THttpThread::Create(url, Folder(dir.path) + file, pump.Sync());
    thread->SetSink(&rec);
    thread->Start();
    ASSERT_TRUE(pump.RunUntil([&] { return rec.ended; }));
  }
};

TEST_F(HttpThreadTest, CompleteDownloadWritesTheFileAndRisesTo100) {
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
  std::vector<Case> cases = {
      {"missing", {404, "nope"}, T("サーバーから返されたステータスコードは 404 番です")},
      {"nolength", {200, "abcdef", false}, T("ダウンロードは中断されました")},
      {"cut", {200, std::string(200000, 'x'), true, 1000, true}, T("ダウンロードは中断されました")},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.path);
    server.Set(c.path, c.response);
    WriteNative(dir.path / "out.bin", "old");
    rec = Recorder();
    Fetch(server.Url(c.path));
    EXPECT_FALSE(rec.done);
    EXPECT_EQ(rec.error, c.message);
    EXPECT_EQ(thread->DownloadError, c.message);
    EXPECT_EQ(ReadNative(dir.path / "out.bin"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
  }
}

TEST_F(HttpThreadTest, UnreachableOrMalformedAddressFailsToConnect) {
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

TEST(ProgressPercentTest, RoundsWithoutOverflow) {
  EXPECT_EQ(tools::ProgressPercent(0, 0), 0);
  EXPECT_EQ(tools::ProgressPercent(5, 0), 0);
  EXPECT_EQ(tools::ProgressPercent(1, 3), 33);
  EXPECT_EQ(tools::ProgressPercent(2, 3), 67);
  EXPECT_EQ(tools::ProgressPercent(100000000, 100000000), 100);
  EXPECT_EQ(tools::ProgressPercent(UINT64_MAX / 2, UINT64_MAX), 50);
  EXPECT_EQ(tools::ProgressPercent(UINT64_MAX - 1, UINT64_MAX), 100);
}

// --- signatures -----------------------------------------------------------

struct KeyPair {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  ~KeyPair() { EVP_PKEY_free(key); }
  std::string PublicPem() const {
    BIO* b = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(b, key);
    char* p;
    long n = BIO_get_mem_data(b, &p);
    std::string s(p, static_cast<size_t>(n));
    BIO_free(b);
    return s;
  }
  std::string Sign(const std::string& data) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
    unsigned char sig[64];
    size_t len = sizeof sig;
    EVP_DigestSign(ctx, sig, &len, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    EVP_MD_CTX_free(ctx);
    std::string b64(4 * ((len + 2) / 3) + 1, '\0');
    b64.resize(static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), sig, static_cast<int>(len))));
    return b64;
  }
};

TEST(SignatureTest, AcceptsOnlyTheSignedBytesUnderTheTrustedKey) {
  TempDir dir;
  KeyPair trusted, other;
  WriteNative(dir.path / "pkg", "package bytes");
  const std::string file = Folder(dir.path) + "pkg";
  const std::string sig = trusted.Sign("package bytes");
  EXPECT_TRUE(tools::VerifyFileSignature(file, trusted.PublicPem(), sig));
  EXPECT_FALSE(tools::VerifyFileSignature(file, other.PublicPem(), sig));
  EXPECT_FALSE(tools::VerifyFileSignature(file, trusted.PublicPem(), trusted.Sign("other bytes")));
  EXPECT_FALSE(tools::VerifyFileSignature(file, trusted.PublicPem(), ""));
  EXPECT_FALSE(tools::VerifyFileSignature(file, trusted.PublicPem(), "not base64!"));
  EXPECT_FALSE(tools::VerifyFileSignature(file, "garbage", sig));
  EXPECT_FALSE(tools::VerifyFileSignature(file + "x", trusted.PublicPem(), sig));
}

// --- the updater's steps --------------------------------------------------

struct FakeView : tools::IUpdateView {
  std::string infoBox;
  std::vector<std::string> memo, infos, errors;
  bool next = false, stop = false, closeOn = true, closed = false;
  void SetInfoBox(const std::string& t) override { infoBox = t; }
  void MemoAdd(const std::string& l) override { memo.push_back(l); }
  void MemoClear() override { memo.clear(); }
  void InfoMessage(const std::string& t) override { infos.push_back(t); }
  void ErrorMessage(const std::string& t) override { errors.push_back(t); }
  void SetNextEnabled(bool on) override { next = on; }
  void SetStopEnabled(bool on) override { stop = on; }
  void SetCloseEnabled(bool on) override { closeOn = on; }
  void CloseWindow() override { closed = true; }
  bool MemoHas(const std::string& l) const { return std::find(memo.begin(), memo.end(), l) != memo.end(); }
};

class UpdaterTest : public ::testing::Test {
 protected:
  TempDir root;
  TestHttpServer server;
  GuiPump pump;
  FakeView view;
  KeyPair key;
  std::unique_ptr<tools::TFormDownLoad> form;
  std::vector<std::string> opened;
  fs::path app, install;

  void SetUp() override {
    setenv("XDG_CONFIG_HOME", (root.path / "config").c_str(), 1);
    app = root.path / "app";
    install = root.path / "game";
    WriteNative(app / "data" / "UPDATE.INI",
                "[UPDATE]\r\nTITLE=Hollowmere\r\nREG=\\Software\\Korvane\\morin\r\nURL=" +
                    server.Url() + "\r\nSCRIPT=svc\r\nPUBKEY=update.pem\r\n");
    WriteNative(app / "data" / "update.pem", key.PublicPem());
  }
  void Install(int version) {
    WriteNative(install / "Version.ini", "[GAME]\r\nVERSION=" + std::to_string(version) + "\r\n");
    ASSERT_TRUE(plat::RegWriteString(plat::RegRoot::CurrentUser, "\\Software\\Korvane\\morin",
                                     "Path", Folder(install)));
  }
  void Create() {
    form = std::make_unique<tools::TFormDownLoad>(view, pump.Sync(), Folder(app));
    form->OpenPackage = [this](const std::string& f, const std::string&) {
      opened.push_back(f);
      return true;
    };
    form->FormCreate();
  }
  void ServeVersion(int version, const std::string& name, const std::string& extra = "") {
    server.Set("version.txt", {200, "[VERSION]\r\nVERSION=" + std::to_string(version) +
                                        "\r\nFILENAME=" + name + "\r\n" + extra});
  }
  // Presses "次へ" and runs the GUI side until the download has ended.
  void Next() {
    ASSERT_TRUE(view.next);
    form->Button_DownLoadClick();
    EXPECT_FALSE(view.next);
    EXPECT_TRUE(view.stop);
    ASSERT_TRUE(pump.RunUntil([&] { return form->DownloadThread == nullptr; }));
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

TEST_F(UpdaterTest, VersionComparison) {
  struct Case {
    int local, remote, step;
    bool next;
    std::string memoLine;
  };
  const Case cases[] = {
      {120, 120, 3, true, T("最新のファイルがインストールされています。")},
      {130, 120, 1, false, T("最新のファイルがインストールされています。")},
      {120, 150, 3, true, T("新しいファイルが提供されています。")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remote);
    view = FakeView();
    Install(c.local);
    ServeVersion(c.remote, "pkg.bin");
    Create();
    char ver[16];
    snprintf(ver, sizeof ver, "%.02f", c.local / 100.0);
    EXPECT_TRUE(view.MemoHas(T("現在のバージョンは [ ") + ver + T(" ] です。")));
    Next();
    EXPECT_EQ(form->Step, c.step);
    EXPECT_EQ(view.next, c.next);
    EXPECT_TRUE(view.MemoHas(c.memoLine));
    ASSERT_EQ(view.infos.size(), 1u);
    EXPECT_EQ(form->UpdateFileName, "pkg.bin");
  }
}

TEST_F(UpdaterTest, FileNameWithAFolderPartIsUnreadable) {
  Install(100);
  for (std::string name : {"..", "..\\evil.exe", "sub/evil", "C:evil", "."}) {
    SCOPED_TRACE(name);
    view = FakeView();
    ServeVersion(150, name);
    Create();
    Next();
    EXPECT_EQ(form->UpdateFileName, "***");
    ASSERT_FALSE(view.infos.empty());
    EXPECT_EQ(view.infos.front(), T("ファイルの読み込みに失敗しました."));
  }
}

TEST_F(UpdaterTest, WholeRunOpensOnlyAVerifiedPackage) {
  const std::string pkg = "update package";
  for (bool signedOk : {true, false}) {
    SCOPED_TRACE(signedOk);
    view = FakeView();
    opened.clear();
    Install(120);
    ServeVersion(150, "pkg.bin", "SIGNATURE=" + key.Sign(signedOk ? pkg : "tampered") + "\r\n");
    server.Set("news.txt", {200, "line one\r\nline two\r\n"});
    server.Set("pkg.bin", {200, pkg});
    Create();
    Next();
    ASSERT_EQ(form->Step, 3);
    Next();
    EXPECT_EQ(view.memo, (std::vector<std::string>{"line one", "line two"}));
    EXPECT_EQ(form->Step, 5);
    EXPECT_EQ(view.infoBox, T("【次へ】ボタンでファイルをダウンロードします"));
    Next();
    EXPECT_EQ(form->Step, 6);
    EXPECT_EQ(ReadNative(app / "File" / "pkg.bin"), pkg);
    if (signedOk) {
      ASSERT_EQ(opened.size(), 1u);
      EXPECT_EQ(opened[0], Folder(app) + "file\\pkg.bin");
      EXPECT_TRUE(view.closed);
    } else {
      EXPECT_TRUE(opened.empty());
      EXPECT_FALSE(view.closed);
      EXPECT_FALSE(view.next);
    }
  }
}

TEST_F(UpdaterTest, FailedOrStoppedDownloadKeepsTheStep) {
  Install(120);
  ServeVersion(150, "pkg.bin");
  server.Set("news.txt", {200, "n\r\n"});
  server.Set("pkg.bin", {200, std::string(400000, 'p'), true, 70000});
  Create();
  Next();
  Next();
  ASSERT_EQ(form->Step, 5);
  form->Button_DownLoadClick();
  ASSERT_TRUE(pump.RunUntil([&] { return !view.memo.empty() && form->DownloadThread != nullptr; }));
  form->Button_StopClick();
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
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "pkg.bin"), 2);
}

}  // namespace
