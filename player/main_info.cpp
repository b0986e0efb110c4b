// The info dialog's wrappers and follow-ups, the return to the title and
// the end of the load dialog.
#include "engine/u_xbook.h"
#include "engine/u_ybook.h"
#include "player/main.h"
#include "platform/sjis_text.h"

namespace {

void ShowPrepared(TMainForm& f, InfoKind kind, const std::string& caption,
                  const std::string& heading, const std::string& text) {
  f.presenter.PrepareInfoForm(kind, caption, heading, text);
  f.InfoOpen = 1;
  f.presenter.ShowInfoForm();
}

}  // namespace

void TMainForm::ShowInfo(const std::string& caption, const std::string& heading,
                         const std::string& text) {
  PlaySystemSound(0);
  // The answer of the last use stays; no follow-up makes it irrelevant.
  InfoDialog.FollowUp = fuNone;
  ShowPrepared(*this, InfoKind::Information, caption, heading, text);
}

void TMainForm::AskYesNo(const std::string& caption, const std::string& heading,
                         const std::string& text, int32_t followUp) {
  PlaySystemSound(0);
  InfoDialog.FollowUp = followUp;
  InfoDialog.Answer = 0;
  ShowPrepared(*this, InfoKind::Question, caption, heading, text);
}

void TMainForm::ShowNotice(const std::string& caption, const std::string& heading,
                           const std::string& text, int32_t followUp) {
  PlaySystemSound(0);
  InfoDialog.FollowUp = followUp;
  InfoDialog.Answer = 1;
  ShowPrepared(*this, InfoKind::Notice, caption, heading, text);
}

bool TMainForm::BringInfoToFront() {
  if (!InfoOpen) return false;
  presenter.ShowDialog(Dialog::Info);
  return true;
}

bool TMainForm::InfoAnswered(int32_t followUp) const {
  return InfoOpen && InfoDialog.FollowUp == followUp && InfoDialog.Answer;
}

void TMainForm::InfoYesClick() { InfoDialog.Answer = 1; }

void TMainForm::InfoNoClick() { InfoDialog.Answer = 0; }

void TMainForm::InfoFormClose() {
  // The dialog closes only after it was shown; a second close acts no more.
  if (!InfoOpen) return;
  // The action runs while InfoOpen is still set, so that the main window's
  // close query sees the answered end-game question.
  const bool yes = InfoDialog.Answer != 0;
  switch (InfoDialog.FollowUp) {
    case fuDeleteSearchWord:
      if (yes) DeleteSearchWord();
      break;
    case fuEndGame:
      if (yes) CloseMainForm();
      break;
    case fuReturnToTitle:
      if (yes) ReturnToTitle();
      break;
    case fuLoadSave:
      if (yes) LoadConfirmed();
      break;
    case fuCloseSaveForm:
      CloseSaveForm();
      break;
    case fuOverwriteSave:
      if (yes) OverwriteConfirmed();
      break;
    default:
      break;
  }
  InfoOpen = 0;
}

void TMainForm::ReturnToTitle() {
  SaveMesFlags("MesFlag.mfg");
  PlaySystemSound(1);
  Mode = mdTitle;
  ErrorCode = 0;
  ErrorText = Messages[0];
  Running = 1;
  StepOn = 1;
}

void TMainForm::CloseMainForm() { presenter.CloseMainWindow(); }

void TMainForm::FinishLoad() {
  PlaySystemSound(0);
  if (LoadChosen) {
    CardWasOpen = 0;
    SaveMesFlags("MesFlag.mfg");
    PlaySystemSound(1);
    if (!ReadSaveFile(LoadSavePath)) {
      SetScriptError(erLoadRead, Ybook->FileName, Ybook->LineIndex, Xbook->XbookFile,
                     Xbook->SceneId, SJ("<ロード> : ") + LoadSavePath);
      LoadOpen = 0;
      return;
    }
    Ybook->LineIndex = 0;
    Mode = mdNewGame;
    Running = 1;
  }
  ReopenCardForm(CardWasOpen);
  CardWasOpen = 0;
  LoadOpen = 0;
}
