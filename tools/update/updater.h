// The online updater's logic: configuration, the step machine, the version
// comparison and the opening of the verified package.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/update/http_thread.h"
#include "tools/update/signature.h"

namespace tools {

// The window as the logic sees it. Texts are Shift-JIS.
class IUpdateView {
 public:
  virtual ~IUpdateView() = default;
  virtual void SetInfoBox(const std::string& text) {}
  virtual void MemoAdd(const std::string& line) {}
  virtual void MemoClear() {}
  // The memo holds these lines alone, shown from the first.
  virtual void MemoSetLines(const std::vector<std::string>& lines) {
    MemoClear();
    for (const std::string& l : lines) MemoAdd(l);
  }
  // Information box after the information beep; error boxes after the error beep.
  virtual void InfoMessage(const std::string& text) {}
  virtual void ErrorMessage(const std::string& text) {}
  virtual void SetNextEnabled(bool on) {}
  virtual void SetStopEnabled(bool on) {}
  virtual void SetCloseEnabled(bool on) {}
  virtual void SetDialupEnabled(bool on) {}
  virtual void SetProgress(int percent) {}
  virtual void SetCounts(uint64_t received, uint64_t total) {}
  virtual void CloseWindow() {}
};

// A name as one path segment of an address: UTF-8, every byte other than
// letters, digits and "-._~" percent-encoded.
std::string UrlSegment(const std::string& sjisName);

class TFormDownLoad : public IDownloadSink {
 public:
  // `appDir`: the tool's folder (Shift-JIS, ending in '\'). `sync` runs the
  // download thread's reports on the GUI thread.
  TFormDownLoad(IUpdateView& view, Synchronize sync, std::string appDir);
  ~TFormDownLoad() override;

  void FormCreate();
  void Button_DownLoadClick();
  void Button_StopClick();
  // Stops a running download; the worker removes its partial file. From
  // then on the window only ends: nothing more is opened.
  void FormClose();
  // True when no stopped download still has its transfer or partial file open.
  bool DownloadsSettled() const;
  void CompareVersions();

  // IDownloadSink, on the GUI thread.
  void ShowProgress(uint64_t received, uint64_t total) override;
  void ShowError(const std::string& downloadError) override;
  void DownloadDone() override;
  void ThreadDone() override;

  // Opens the package with the shell verb "open", false when that failed;
  // replaceable in tests. Empty: the shell's, where an opener still busy
  // after its first moments keeps the window until it ends.
  std::function<bool(const std::string& file, const std::string& workDir)> OpenPackage;
  // Runs a call on the GUI thread, later; it is dropped once the window is
  // gone. The end of a busy opener is reported through it.
  std::function<void(std::function<void()>)> Post;

  std::shared_ptr<THttpThread> DownloadThread;
  std::string UpdateTitle, RegKey, BaseUrl, ServiceName;
  std::string PublicKeyFile;  // UPDATE.INI PUBKEY: Ed25519 PEM public key in the data folder
  std::string InstallDir;
  std::string UpdateFileName = "***";
  // The version file's statement, once its signature verified.
  ReleaseStatement Statement;
  bool Installed = false;
  int32_t LocalVersion = 100;
  int32_t RemoteVersion = 100;
  int32_t Step = 1;

 private:
  void StartDownload(const std::string& url, const std::string& file,
                     uint64_t maxLength = UINT64_MAX);
  void OpenDownloadedPackage();
  // The package is not the one the statement describes: nothing of it stays
  // and nothing more can be done but closing.
  void RefusePackage(const std::string& file);
  void PackageOpenerEnded(const std::string& file, bool ok);
  bool ReadStatement(const std::string& versionFile);
  void Refuse(const std::string& text);
  // The information line; what it said before a download began comes back
  // when the download fails or is stopped.
  void SetInfo(const std::string& text);

  std::vector<std::shared_ptr<THttpThread>> stopped_;  // closed while running
  bool closing_ = false;
  std::string info_, infoBeforeDownload_;

  IUpdateView& view_;
  Synchronize sync_;
  std::string appDir_;
};

}  // namespace tools
