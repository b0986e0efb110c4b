// Start-up and shutdown of the main window.
#include <cstdlib>
#include <ctime>
#include <iterator>

#include "engine/u_kotodama.h"
#include "engine/u_loop.h"
#include "engine/u_select.h"
#include "engine/u_xbook.h"
#include "engine/u_ybook.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/vorbis_lib.h"
#include "player/main.h"
#include "graphics/pemlib2002.h"
#include "platform/sjis_text.h"

namespace {

// Defaults of the two web base addresses when savepath.ini lacks them.
const char kDefaultCommentBase[] = "http://www.korvane.net/tarvo/";
const char kDefaultWebApiBase[] = "http://www.korvane.net/xbook/morin/";

// SAVEPATH must name a folder inside the data folder.
bool IsSafeSavePath(const std::string& p) {
  if (p.empty()) return false;
  // A leading separator would make the path start from the root and a colon in second place would
  // name a drive, so neither stays below the data folder.
  if (p[0] == '\\' || p[0] == '/') return false;
  if (p.size() >= 2 && p[1] == ':') return false;
  // Walk the components; ".." anywhere leaves the data folder.
  std::string part;
  // The loop runs one step past the last byte so that the final component is tested like those
  // before a separator: for "a\.." the step at i == 4 finds part ".." and refuses the path.
  for (size_t i = 0; i <= p.size(); ++i) {
    const unsigned char c = i < p.size() ? static_cast<unsigned char>(p[i]) : 0;
    // The trail byte of a double-byte character can be 0x5C, the same value as a backslash. Both
    // bytes are taken together so that such a character does not split a component.
    if (i < p.size() && plat::IsSjisLead(c) && i + 1 < p.size()) {
      part += p[i];
      part += p[++i];
      continue;
    }
    if (i == p.size() || c == '\\' || c == '/') {
      if (part == "..") return false;
      part.clear();
    } else {
      part += static_cast<char>(c);
    }
  }
  return true;
}

bool EndsWithBackslash(const std::string& s) {
  // A trailing 0x5C counts only when it is not the trail byte of a
  // double-byte character.
  bool last = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (plat::IsSjisLead(c) && i + 1 < s.size()) {
      ++i;
      last = false;
    } else {
      last = c == '\\' || c == '/';
    }
  }
  return last;
}

}  // namespace

// Needs AppDir set and ending in a separator, because the file name is appended to it directly. A
// missing file gives "save00", and so does a SAVEPATH that IsSafeSavePath refuses.
std::string TMainForm::ReadSavePathIni() {
  InstallName = SJ("　");
  std::string result = "save00";
  const std::string path = AppDir + "savepath.ini";
  if (!plat::FileExists(path)) return result;
  plat::IniFile ini(path);
  CommentBase = ini.ReadString("SYSTEM", "TARVO", kDefaultCommentBase);
  WebApiBase = ini.ReadString("SYSTEM", "WEBAPI", kDefaultWebApiBase);
  InstallName = ini.ReadString("SYSTEM", "INSTNAME", SJ("　"));
  result = ini.ReadString("SYSTEM", "SAVEPATH", "save00");
  if (!IsSafeSavePath(result)) result = "save00";
  return result;
}

// The order matters: AppDir is needed by ReadSavePathIni, the save path by SaveDir, and FontList
// by BuildFontMenus. The engine objects are created one after another and FormDestroy deletes them
// in reverse.
void TMainForm::FormCreate() {
  MainForm = this;
  AppDir = StartFolder.empty() ? plat::ProgramDir() : StartFolder;
  // The folders below are built by plain joining, so AppDir has to end in a separator whichever
  // source it came from.
  if (!EndsWithBackslash(AppDir)) AppDir += '\\';
  const std::string savePath = ReadSavePathIni();
  SaveDir = AppDir + "emotion\\" + savePath;
  if (!EndsWithBackslash(SaveDir)) SaveDir += '\\';
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  EnumFontNames(FontList, true, false);
  BuildFontMenus();
  TextLog.clear();
  SeedTextLog();
  // A missing decoder does not stop the start: the warning is shown, ErrorCode becomes 1 and the
  // remaining objects are still created.
  if (!LoadDecoderLibrary()) {
    presenter.MessageBox(IPresenter::BoxKind::Warning,
                         SJ("エラー : ") + DecoderFile + SJ(" がみつかりません."),
                         IPresenter::BoxButtons::Ok);
    ErrorCode = 1;
  }
  CreateSoundObjects();
  GothicFont = SJ("ＭＳ Ｐゴシック");
  MinchoFont = SJ("ＭＳ Ｐ明朝");
  DataDir = AppDir + "emotion\\";
  // The global is named with :: because the bare name would mean the member, and the line would
  // assign it to itself.
  ScrambleKey = ::ScrambleKey;
  ScreenWidth = 800;
  ScreenHeight = 600;
  FullScreen = 0;
  Ybook = new TYbook();
  Loop = new TLoop();
  Xbook = new TXbook();
  Koto = new TKoto();
  Select = new TSelect();
  InitGameState();
  AltEnterRequest = 0;
  ReadGameIni();
  Mode = mdTitle;
  LastTick = plat::timeGetTime();
  Running = 1;
}

// Files are written first, while the engine objects still exist. The sound channels are stopped
// and given a second before their objects are freed, and the decoder library is unloaded last
// because a loaded TOggData calls ov_clear through it.
void TMainForm::FormDestroy() {
  TextLog.clear();
  WriteEndFiles([this](const std::string& text) {
    presenter.MessageBox(IPresenter::BoxKind::Warning, text, IPresenter::BoxButtons::Ok);
  });
  if (EndFilesWritten) EndFilesWritten();
  StopSoundChannels();
  plat::Clock().Sleep(1000);
  FreeSoundObjects();
  FontList.clear();
  delete Select;
  // Nulling the pointers lets checks such as the one on Koto in the font menu handlers see that
  // the object is gone.
  Select = nullptr;
  delete Koto;
  Koto = nullptr;
  delete Xbook;
  Xbook = nullptr;
  delete Loop;
  Loop = nullptr;
  delete Ybook;
  Ybook = nullptr;
  UnloadDecoderLibrary();
}

// Progress is kept in members, so a call that is cut short can be taken up by the next one. If
// tell throws after MesFlag.mfg failed, the next call reports that failure again without a second
// write and then goes on to Game.ini. Once both entries are done, further calls do nothing.
void TMainForm::WriteEndFiles(const std::function<void(const std::string&)>& tell) {
  const struct {
    std::function<bool()> write;
    const char* failure;
  } files[] = {
      {[this] { return SaveMesFlags("MesFlag.mfg"); }, "エラー : MesFlag.mfg の保存に失敗しました."},
      {[this] { return WriteGameIni(); }, "エラー : Game.ini の保存に失敗しました."},
  };
  for (; endFilesDone_ < int(std::size(files)); ++endFilesDone_) {
    const auto& file = files[endFilesDone_];
    if (!endFileWritten_) {
      endFileOk_ = file.write();
      endFileWritten_ = true;
    }
    if (!endFileOk_) tell(SJ(file.failure));
    // Cleared only after tell has returned, so that the next entry gets its own write.
    endFileWritten_ = false;
  }
}

void TMainForm::WriteOpenDialogKeys() {
  if (SaveOpen) SaveLogic.WriteSaveSettings();
  if (LoadOpen) LoadLogic.WriteLoadSettings();
}

// The flags are tested one by one and left unchanged, so one activation can show several dialogs.
void TMainForm::FormActivate() {
  if (CardOpen) presenter.ShowDialog(Dialog::Card);
  if (SaveOpen) presenter.ShowDialog(Dialog::Save);
  if (LoadOpen) presenter.ShowDialog(Dialog::Load);
  if (TrMemoOpen) presenter.ShowDialog(Dialog::TrMemo);
  if (AboutOpen) presenter.ShowDialog(Dialog::About);
  if (InfoOpen) presenter.ShowDialog(Dialog::Info);
}

bool TMainForm::FormCloseQuery() {
  bool canClose = true;
  if (IsDialogOpenExceptCard()) canClose = false;
  // Tested after the dialog check so that an answered end-game question allows closing even while
  // a dialog is open.
  if (InfoAnswered(fuEndGame)) canClose = true;
  return canClose;
}

// Decoder stays set when Load fails, so a non-null pointer does not prove that the library is
// there; TOggData::LoadFromMemory asks Loaded() for that.
bool TMainForm::LoadDecoderLibrary() {
  Decoder = std::make_unique<plat::VorbisLib>();
  return Decoder->Load(DecoderFile.c_str());
}

void TMainForm::UnloadDecoderLibrary() {
  if (Decoder) Decoder->Unload();
  Decoder.reset();
}
