/*
 * Drives the updater from version check to opened package as a machine over Step. At 1, 3 and 5 it
 * waits for a click, which fetches version.txt, news.txt or the package; a finished download moves
 * Step to the next even number, and ThreadDone then does that step's work. A failed or stopped
 * download leaves Step odd, so the next click tries again. The version file's signed statement is
 * verified before news or package is fetched, and the package is measured against it before
 * opening. FormCreate must run first, because it loads the addresses, key name and installed
 * version used later.
 */
#include "tools/update/updater.h"

#include <cctype>
#include <cstdio>

#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/shell_ops.h"
#include "platform/text_lines.h"
#include "tools/tools_text.h"

namespace tools {

std::string UrlSegment(const std::string& sjisName) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type keeps bytes above 0x7F positive, so the shift gives an index from 0 to 15. A
  // space becomes "%20", and a kana with the UTF-8 bytes E3 81 82 becomes "%E3%81%82".
  for (unsigned char c : plat::SjisToUtf8(sjisName)) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

TFormDownLoad::TFormDownLoad(IUpdateView& view, Synchronize sync, std::string appDir)
    : view_(view), sync_(std::move(sync)), appDir_(FolderString(std::move(appDir))) {}

TFormDownLoad::~TFormDownLoad() {
  // StartDownload gave the thread this object as its sink, so a running download is stopped and
  // detached before the members go.
  if (DownloadThread) {
    DownloadThread->Terminate();
    DownloadThread->Detach();
  }
}

void TFormDownLoad::FormCreate() {
  const std::string fileDir = appDir_ + "File\\";
  if (!plat::DirectoryExists(fileDir) && !plat::ForceDirectories(fileDir))
    view_.InfoMessage(Shown(fileDir) + T(" フォルダの作成に失敗しました. データが保存されません"));
  // What a download cut short by a killed program or a power loss left.
  RemovePartialDownloads(appDir_ + "data\\");
  RemovePartialDownloads(fileDir);

  // "***" stands for a value that is not set, both here and as the default of the INI reads below.
  UpdateFileName = "***";
  plat::IniFile ini(appDir_ + "data\\UPDATE.INI");
  UpdateTitle = ini.ReadString("UPDATE", "TITLE", "***");
  RegKey = ini.ReadString("UPDATE", "REG", "***");
  BaseUrl = ini.ReadString("UPDATE", "URL", "***");
  ServiceName = ini.ReadString("UPDATE", "SCRIPT", "***");
  PublicKeyFile = ini.ReadString("UPDATE", "PUBKEY", "***");

  Installed = false;
  std::string path;
  if (plat::RegKeyExists(plat::RegRoot::CurrentUser, RegKey)) {
    plat::RegReadString(plat::RegRoot::CurrentUser, RegKey, "Path", path);
    InstallDir = path.empty() ? std::string() : WithBackslash(path);
    Installed = true;
  }
  // 100 means 1.00 and stays when the game is not registered, has no path or has no readable
  // version entry.
  LocalVersion = 100;
  if (Installed && !InstallDir.empty())
    LocalVersion = plat::IniFile(InstallDir + "Version.ini").ReadInteger("GAME", "VERSION", 100);

  if (Installed) {
    SetInfo(Shown(InstallDir));
    char ver[32];
    // Versions are kept in hundredths: 150 is shown as "1.50".
    std::snprintf(ver, sizeof ver, "%.02f", LocalVersion / 100.0);
    const std::string lines[] = {
        "Online Update",
        "=================================",
        UpdateTitle,
        "",
        T("現在のバージョンは [ ") + ver + T(" ] です。"),
        "",
        "internet service",
        ServiceName,
        "",
        T("----- バージョンチェック準備 OK です。"),
        T("----- 【次へ】ボタンで更新可能なファイル情報を収得します。"),
        "",
        T("----- ご使用のファイアウォールソフトによっては、"),
        T("----- インターネットによる通信の通知が表示されます。"),
        T("----- 内容をご確認の上、通信を許可してください。"),
        "",
    };
    for (const std::string& l : lines) view_.MemoAdd(l);
    view_.SetNextEnabled(true);
  }
  Step = 1;
  // No modem connections here: hanging up is never offered.
  view_.SetDialupEnabled(false);
}

void TFormDownLoad::SetInfo(const std::string& text) {
  // The view offers no way to read its text back, so a copy is kept for Button_DownLoadClick to
  // save and ThreadDone to restore.
  info_ = text;
  view_.SetInfoBox(text);
}

void TFormDownLoad::StartDownload(const std::string& url, const std::string& file,
                                  uint64_t maxLength) {
  view_.SetProgress(0);
  // The counts of the last file are not this one's.
  view_.SetCounts(0, 0);
  view_.SetStopEnabled(true);
  view_.SetNextEnabled(false);
  view_.SetCloseEnabled(false);
  // The limit and the sink are set before Start, so the worker cannot run without them. The
  // buttons switched above stay that way until ThreadDone.
  DownloadThread = THttpThread::Create(url, file, sync_);
  DownloadThread->MaxLength = maxLength;
  DownloadThread->SetSink(this);
  DownloadThread->Start();
}

void TFormDownLoad::Button_DownLoadClick() {
  // The pointer is set from StartDownload until ThreadDone or FormClose, so a click during a
  // download does nothing.
  if (DownloadThread) return;
  infoBeforeDownload_ = info_;
  // Even steps have no case here: 2 and 4 are passed within ThreadDone, and 6 is the end, where a
  // click starts nothing.
  switch (Step) {
    case 1:
      SetInfo(T("バージョン情報をチェックしています..."));
      view_.MemoAdd(T("version.txt ダウンロード開始"));
      StartDownload(BaseUrl + UrlSegment("version.txt"), appDir_ + "data\\version.txt");
      break;
    case 3:
      SetInfo(T("更新情報をチェックしています..."));
      view_.MemoAdd(T("news.txt ダウンロード開始"));
      StartDownload(BaseUrl + UrlSegment("news.txt"), appDir_ + "data\\news.txt");
      break;
    case 5:
      // CompareVersions has checked this name already. It is tested again because it becomes part
      // of both the address and the local path.
      if (!IsPlainFileName(UpdateFileName)) break;
      SetInfo(T("ファイルをダウンロードしています..."));
      view_.MemoClear();
      view_.MemoAdd(UpdateFileName + T(" ダウンロード開始"));
      // A package longer than the statement says is cut off, not fetched whole.
      StartDownload(BaseUrl + UrlSegment(UpdateFileName), appDir_ + "file\\" + UpdateFileName,
                    Statement.length);
      break;
    default:
      break;
  }
}

void TFormDownLoad::Button_StopClick() {
  view_.SetStopEnabled(false);
  // The pointer is kept, since ThreadDone still has to clear it and put the buttons and the
  // information line back.
  if (DownloadThread) DownloadThread->Terminate();
}

void TFormDownLoad::FormClose() {
  // Set first so that OpenDownloadedPackage, possibly still waiting in its message box, sees it
  // and opens nothing.
  closing_ = true;
  if (DownloadThread) {
    DownloadThread->Terminate();
    DownloadThread->Detach();
    // Keeps the stopped thread reachable for DownloadsSettled, which looks only at this list and
    // so tells nothing about a download until FormClose has run.
    stopped_.push_back(std::move(DownloadThread));
    DownloadThread.reset();
  }
}

bool TFormDownLoad::DownloadsSettled() const {
  for (const auto& t : stopped_)
    if (!t->Settled()) return false;
  return true;
}

void TFormDownLoad::ShowProgress(uint64_t received, uint64_t total) {
  view_.SetProgress(ProgressPercent(received, total));
  view_.SetCounts(received, total);
}

void TFormDownLoad::ShowError(const std::string& downloadError) {
  // A package longer than the statement is refused at the thread's end instead.
  if (DownloadThread && DownloadThread->Oversized()) return;
  view_.ErrorMessage(T("ダウンロード中にエラーが発生しました。") + kBr +
                     T("サービスが混雑しているか、休止している可能性があります。"));
  view_.ErrorMessage(downloadError);
}

// Only records success by moving Step to an even number, apart from filling the memo. ThreadDone
// must come afterwards, since it reads Step to tell success from failure.
void TFormDownLoad::DownloadDone() {
  switch (Step) {
    case 1:
      view_.MemoAdd(T("version.txt ダウンロード完了"));
      Step = 2;
      break;
    case 3: {
      std::string text;
      std::vector<std::string> lines;
      plat::ReadWholeFile(appDir_ + "data\\news.txt", text);
      plat::SplitTextLines(text, lines);
      view_.MemoSetLines(lines);
      Step = 4;
      break;
    }
    case 5:
      view_.MemoAdd(T("ダウンロード完了"));
      Step = 6;
      break;
    default:
      break;
  }
}

void TFormDownLoad::ThreadDone() {
  // Read before the reset below, which gives up the thread that holds the answer.
  const bool oversized = DownloadThread && DownloadThread->Oversized();
  DownloadThread.reset();
  view_.SetProgress(0);
  view_.SetStopEnabled(false);
  // Enabled before the step's work, because CompareVersions, OpenDownloadedPackage and
  // RefusePackage may switch it off again.
  view_.SetNextEnabled(true);
  view_.SetCloseEnabled(true);
  if (Step == 5 && oversized) {
    SetInfo(Shown(InstallDir));
    // Step 6 has no click action, so the refused package cannot be requested again in this window.
    Step = 6;
    RefusePackage(appDir_ + "file\\" + UpdateFileName);
    return;
  }
  switch (Step) {
    case 1:
    case 3:
    case 5:
      // The download failed or was stopped: nothing is being fetched now.
      SetInfo(infoBeforeDownload_);
      break;
    case 2:
      CompareVersions();
      break;
    case 4:
      SetInfo(T("【次へ】ボタンでファイルをダウンロードします"));
      // Step 4 never waits for a click: the news is already in the memo, and the next click
      // fetches the package.
      Step = 5;
      break;
    case 6:
      OpenDownloadedPackage();
      break;
    default:
      break;
  }
}

// Builds the statement from RemoteVersion and UpdateFileName, so CompareVersions sets both before
// calling. On failure Statement may be partly filled, and Refuse clears it.
bool TFormDownLoad::ReadStatement(const std::string& versionFile) {
  plat::IniFile ini(versionFile);
  Statement = ReleaseStatement();
  Statement.version = RemoteVersion;
  Statement.fileName = UpdateFileName;
  const std::string length = ini.ReadString("VERSION", "LENGTH", "");
  // With at most 19 digits the largest value, 9999999999999999999, still fits in 64 bits, so
  // stoull cannot throw. Signs, spaces and an empty entry are turned away too.
  if (length.empty() || length.size() > 19 ||
      length.find_first_not_of("0123456789") != std::string::npos)
    return false;
  Statement.length = std::stoull(length);
  std::string sha = ini.ReadString("VERSION", "SHA256", "");
  // Uppercase digits are accepted in the file, but the signature is checked over the lowercase
  // form, which is also what HashFile returns.
  for (char& c : sha) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (sha.size() != 64 || sha.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
  Statement.sha256 = sha;
  std::string pem;
  if (!IsPlainFileName(PublicKeyFile) || !plat::ReadWholeFile(appDir_ + "data\\" + PublicKeyFile, pem))
    return false;
  return VerifyStatement(Statement, pem, ini.ReadString("VERSION", "SIGNATURE", ""));
}

void TFormDownLoad::Refuse(const std::string& text) {
  UpdateFileName = "***";
  Statement = ReleaseStatement();
  // Back at the first step, the information line shows the game's folder again.
  SetInfo(Shown(InstallDir));
  view_.InfoMessage(text);
  // With Step back at 1, the next click fetches version.txt afresh.
  Step = 1;
}

void TFormDownLoad::CompareVersions() {
  const std::string file = appDir_ + "data\\version.txt";
  plat::IniFile ini(file);
  RemoteVersion = ini.ReadInteger("VERSION", "VERSION", 100);
  const std::string name = ini.ReadString("VERSION", "FILENAME", "***");
  UpdateFileName = "***";
  // Nothing more is fetched for a version file that names no plain file or
  // whose statement does not verify under the publisher's key.
  if (!plat::FileExists(file) || !IsPlainFileName(name)) {
    Refuse(T("ファイルの読み込みに失敗しました."));
    return;
  }
  UpdateFileName = name;
  if (!ReadStatement(file)) {
    Refuse(T("バージョン情報の署名を確認できませんでした。") + kBr + T("アップデートを中止します。"));
    return;
  }

  // Reached only with a verified statement. With 150 installed, 149 ends here with the next button
  // off, 150 offers the same package again, and 151 is announced as new; the last two go on to
  // step 3.
  if (RemoteVersion <= LocalVersion) {
    view_.MemoAdd("");
    view_.MemoAdd(T("【情報】"));
    view_.MemoAdd(T("最新のファイルがインストールされています。"));
    SetInfo(T("最新のファイルがインストールされています"));
  }
  if (RemoteVersion < LocalVersion) {
    view_.InfoMessage(T("最新のバージョンのファイルがインストールされています。") + kBr +
                      T("ダウンロードする必要はありません。"));
    Step = 1;
    view_.SetNextEnabled(false);
  } else if (RemoteVersion == LocalVersion) {
    view_.InfoMessage(T("最新のバージョンのファイルがインストールされています。") + kBr +
                      T("ダウンロードする必要はありませんが、上書きでダウンロードをすることも可能です。") +
                      kBr + kBr + T("【次へ】ボタンで更新情報を表示します。"));
    Step = 3;
  } else {
    view_.MemoAdd("");
    view_.MemoAdd(T("【情報】"));
    view_.MemoAdd(T("新しいファイルが提供されています。"));
    SetInfo(T("【次へ】ボタンで更新情報を表示します"));
    view_.InfoMessage(T("新しいファイルが提供されています。") + kBr +
                      T("バージョンアップが可能です。") + kBr + kBr +
                      T("【次へ】ボタンで更新情報を表示します。"));
    Step = 3;
  }
}

void TFormDownLoad::OpenDownloadedPackage() {
  const std::string folder = appDir_ + "file\\";
  const std::string file = folder + UpdateFileName;
  SetInfo(T("アップデートファイルをダウンロードしました"));
  // The file is checked after this notice returns, just before opening, so a change made while the
  // box was up is noticed.
  view_.InfoMessage(T("アップデートファイルを") + kBr + Shown(file) + kBr + T("にダウンロードしました。") +
                    kBr + kBr + T("続いてアップデートファイルを実行します。"));
  // The program was told to end while the notice was up.
  if (closing_) return;
  // The package must be the one the verified statement describes.
  if (Statement.fileName != UpdateFileName || !FileMatchesStatement(file, Statement)) {
    RefusePackage(file);
    return;
  }
  plat::OpenState state;
  if (OpenPackage) {
    // The replacement hook reports only success or failure, so Busy can come from the shell path
    // alone.
    state = OpenPackage(file, folder) ? plat::OpenState::Opened : plat::OpenState::Failed;
  } else {
    // Stays empty without Post, and the end of a busy opener is then not reported.
    std::function<void(bool)> ended;
    if (Post) {
      // A copy of the hook: the opener's thread never touches the window itself.
      ended = [post = Post, self = this, file](bool ok) {
        post([self, file, ok] { self->PackageOpenerEnded(file, ok); });
      };
    }
    state = plat::OpenDocumentWatched(file, folder, std::move(ended));
  }
  // Switched off whatever the outcome, since step 6 has nothing further to fetch.
  view_.SetNextEnabled(false);
  if (state == plat::OpenState::Failed) view_.ErrorMessage(OpenFailedText(file));
  else if (state == plat::OpenState::Opened) view_.CloseWindow();
  // Busy: the window stays until the opener tells how it went.
}

void TFormDownLoad::RefusePackage(const std::string& file) {
  // Nobody is to open by hand what the check refused.
  plat::DeleteFileAt(file);
  // Shown after the deletion, so the file has been dealt with before the user reads of it.
  view_.InfoMessage(T("ダウンロードしたファイルの署名を確認できませんでした。") + kBr +
                    T("このファイルは実行されていません。"));
  view_.SetNextEnabled(false);
}

void TFormDownLoad::PackageOpenerEnded(const std::string& file, bool ok) {
  // A window already closing gets neither an error box nor another request to close.
  if (closing_) return;
  if (ok) view_.CloseWindow();
  else view_.ErrorMessage(OpenFailedText(file));
}

}  // namespace tools
