// The main window's actions: save, load, title, end, the skip modes, the
// main-menu toggle, the source menu, help, the About dialog and the click
// that brings open dialogs forward.
#include <string>
#include <vector>

#include "engine/u_xbook.h"
#include "engine/u_ybook.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/sjis.h"
#include "player/main.h"
#include "platform/sjis_text.h"

namespace {

// Handlers that open an outside file wait this long after the shell call.
constexpr uint32_t kShellWait = 1000;

// The refusals shared by save and load; true when the action goes on.
bool PassesSaveLoadGuards(TMainForm& f, bool needSavePoint) {
  if (!f.GameReady || f.IsDialogOpenExceptCard()) return false;
  if (needSavePoint && !f.SavePointPassed) {
    // 情報 / セーブポイント未通過 / セーブポイントを通過していないため、セーブは行えません。
    f.ShowInfo(SJ("情報"), SJ("セーブポイント未通過"),
               SJ("セーブポイントを通過していないため、セーブは行えません。"));
    return false;
  }
  if (f.CardOpen) {
    f.CardWasOpen = 1;
    f.CloseCardFormAborted();
  }
  // A stopped game (an error, or an exception that left no code) refuses both.
  if (f.ErrorCode != 0 || !f.Running) {
    f.ShowInfo(SJ("情報"), SJ("エラー発生"),
               SJ("エラーが発生しているため、実行できません。「タイトルに戻る」かゲームを"
                  "再起動してください。"));
    return false;
  }
  return true;
}

// Opens the file with the desktop's program when it exists.
void OpenIfExists(TMainForm& f, const std::string& path) {
  if (!path.empty() && plat::FileExists(path)) f.presenter.ShellOpen(path);
}

// The handlers that open outside files leave full screen first.
void LeaveFullScreen(TMainForm& f) {
  if (f.FullScreen) f.acAltEnterExecute();
}

// A help file is opened by the desktop; a missing one is named in a box.
void OpenHelp(TMainForm& f, const std::string& path) {
  if (!plat::FileExists(path)) {
    f.presenter.MessageBox(IPresenter::BoxKind::Information,
                           SJ("ヘルプファイル ") + plat::ShownPath(path) + SJ(" がみつかりません."),
                           IPresenter::BoxButtons::Ok);
    return;
  }
  LeaveFullScreen(f);
  f.presenter.ShellOpen(path);
  plat::Clock().Sleep(kShellWait);
}

}  // namespace

// ---- Save and load ------------------------------------------------------------

void TMainForm::acSaveExecute() {
  if (!PassesSaveLoadGuards(*this, true)) return;
  PlaySystemSound(1);
  SaveOpen = 1;
  presenter.SetBusyCursor(true);
  const int32_t code = PrepareSaveForm();
  presenter.SetBusyCursor(false);
  if (code != 0) {
    // The dialog is not shown, so it is not open either: the title command
    // stays available to clear the error.
    SaveOpen = 0;
    // A file that cannot be written is told as such; the game goes on.
    if (code == PrepareWriteFailed) {
      SaveLogic.ReportWriteFailure();
      return;
    }
    SetScriptError(code, Ybook->FileName, Ybook->LineIndex, Xbook->XbookFile, Xbook->SceneId,
                   SJ("<セーブ> : ") + SaveDir);
    return;
  }
  presenter.CentreDialog(Dialog::Save);
  presenter.ShowDialog(Dialog::Save);
}

void TMainForm::acLoadExecute() {
  if (!PassesSaveLoadGuards(*this, false)) return;
  LoadOpen = 1;
  presenter.SetBusyCursor(true);
  const int32_t code = PrepareLoadForm();
  presenter.SetBusyCursor(false);
  if (code != 0) {
    LoadOpen = 0;
    if (code == PrepareWriteFailed) {
      LoadLogic.ReportWriteFailure();
      return;
    }
    SetScriptError(code, Ybook->FileName, Ybook->LineIndex, Xbook->XbookFile, Xbook->SceneId,
                   SJ("<ロード> : ") + SaveDir);
    return;
  }
  presenter.CentreDialog(Dialog::Load);
  presenter.ShowDialog(Dialog::Load);
}

// ---- Title and end -----------------------------------------------------------

void TMainForm::acGameTitleExecute() {
  if (!GameReady || IsDialogOpen()) return;
  PlaySystemSound(0);
  AskYesNo(SJ("問い合わせ"), SJ("タイトル画面"), SJ("「タイトル画面」にもどります."),
           fuReturnToTitle);
}

void TMainForm::acGameEndExecute() {
  if (IsDialogOpen()) return;
  AskYesNo(SJ("問い合わせ"), SJ("ゲーム終了"), SJ("ゲームを終了しますか?"), fuEndGame);
}

// ---- Skip modes -----------------------------------------------------------------

void TMainForm::acViewSkipExecute() {
  if (presenter.ActionChecked(Action::ViewSkip)) {
    PlaySystemSound(0);
    presenter.SetActionChecked(Action::ViewSkip, false);
    ViewSkip = 0;
    EraseIcon(1);
  } else {
    PlaySystemSound(1);
    presenter.SetActionChecked(Action::ViewSkip, true);
    ViewSkip = 1;
  }
}

void TMainForm::acViewSkipYayaExecute() {
  if (presenter.ActionChecked(Action::ViewSkipYaya)) {
    PlaySystemSound(0);
    presenter.SetActionChecked(Action::ViewSkipYaya, false);
    ViewSkipAll = 0;
    EraseIcon(2);
  } else {
    PlaySystemSound(1);
    presenter.SetActionChecked(Action::ViewSkipYaya, true);
    ViewSkipAll = 1;
  }
}

void TMainForm::acSentakuSkipExecute() {
  if (!SkipAllowed) return;
  if (ChoiceSkip) {
    PlaySystemSound(0);
    ChoiceSkip = 0;
    EraseIcon(0);
  } else {
    PlaySystemSound(1);
    ChoiceSkip = 1;
  }
}

void TMainForm::acCTRLSkipExecute() {
  if (IsDialogOpen()) return;
  if (CtrlSkipEnabled) {
    PlaySystemSound(0);
    CtrlSkipEnabled = 0;
  } else {
    ShowInfo(SJ("情報"), SJ("CTRLスキップ"),
             SJ("メッセージのスキップは、矢印キーの「→」でも代用できます。CTRL キーは、"
                "ショートカットキーと割り当てが重複するため、本システムではこのチェックを "
                "OFF にすることを推奨しています。"));
    PlaySystemSound(1);
    CtrlSkipEnabled = 1;
  }
  presenter.SetActionChecked(Action::CTRLSkip, CtrlSkipEnabled != 0);
}

// ---- Full-screen menu -----------------------------------------------------------

void TMainForm::acViewMainMenuExecute() {
  if (!FullScreen) return;
  // The mouse handler shows the menu bar above y = 60 and hides it below
  // y = 150, so moving the pointer toggles it.
  if (presenter.MenuBarShown()) {
    presenter.SetCursorPos(20, 200);
  } else {
    presenter.SetCursorPos(20, 20);
  }
}

// ---- Source menu ----------------------------------------------------------------

void TMainForm::mnScriptClick() {
  if (!SourceMenuEnabled) return;
  LeaveFullScreen(*this);
  OpenIfExists(*this, Ybook->FileName);
  OpenIfExists(*this, Xbook->XbookFile);
  plat::Clock().Sleep(kShellWait);
}

void TMainForm::mnTagFileClick() {
  if (!SourceMenuEnabled) return;
  LeaveFullScreen(*this);
  // The file is for an editor on this system: native paths, UTF-8 text.
  std::vector<std::string> lines;
  const std::string& ybook = Ybook->FileName;
  const std::string& xbook = Xbook->XbookFile;
  if (!ybook.empty() && plat::FileExists(ybook))
    lines.push_back("\"" + plat::NativePath(ybook) + "\" " + std::to_string(Ybook->LineIndex) +
                    ",1 " + plat::SjisToUtf8(Ybook->Label));
  if (!xbook.empty() && plat::FileExists(xbook)) {
    lines.emplace_back();
    lines.push_back(plat::SjisToUtf8(Xbook->SceneId));
    lines.push_back("\"" + plat::NativePath(xbook) + "\"");
  }
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  const std::string path = SaveDir + "TagFile.Txt";
  if (plat::WriteWholeFile(path, text)) {
    presenter.ShellOpen(path);
  } else {
    presenter.MessageBox(IPresenter::BoxKind::Error,
                         SJ("ファイル ") + plat::ShownPath(path) + SJ(" を作成できません。"),
                         IPresenter::BoxButtons::Ok);
  }
  plat::Clock().Sleep(kShellWait);
}

// ---- Help and About -------------------------------------------------------------

void TMainForm::mnGameHelpClick() { OpenHelp(*this, AppDir + "help\\game.html"); }

void TMainForm::mnSystemHelpClick() { OpenHelp(*this, AppDir + "help\\tessarin.chm"); }

void TMainForm::freeKorvane1Click() {
  if (!GameReady || IsDialogOpen()) return;
  PlaySystemSound(0);
  presenter.SetAboutLines({GameTitle, std::string(), CreditLine});
  AboutOpen = 1;
  presenter.CentreDialog(Dialog::About);
  presenter.ShowDialog(Dialog::About);
}

void TMainForm::AboutFormClose() {
  PlaySystemSound(1);
  AboutOpen = 0;
}

// ---- A click on the main window -----------------------------------------------

void TMainForm::FormClick() {
  if (!IsDialogOpen()) return;
  const struct {
    uint8_t open;
    Dialog dialog;
  } order[] = {
      {CardOpen, Dialog::Card},     {SaveOpen, Dialog::Save},   {LoadOpen, Dialog::Load},
      {TrMemoOpen, Dialog::TrMemo}, {AboutOpen, Dialog::About}, {InfoOpen, Dialog::Info},
  };
  for (const auto& d : order)
    if (d.open) presenter.ShowDialog(d.dialog);
}
