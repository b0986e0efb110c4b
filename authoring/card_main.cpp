// The main window's side of the card composer: opening it for CARDSELECT,
// showing it again after the save and load dialogs, closing it for them,
// and the info dialog's follow-up that deletes a search word.
#include "authoring/card_composer.h"
#include "player/main.h"
#include "platform/sjis_text.h"

void TMainForm::OpenCardForm(int32_t a, int32_t b, const std::string& s) {
  if (CardComposer) {
    // "NASI" is how a string flag holds nothing.
    const std::string text = s == "NASI" ? std::string() : s;
    CardComposer->SetGauges(a, b);
    CardComposer->CardLabel = SJ("情動 : ") + text;
    CardComposer->Caption = text + SJ(" : カードの選択");
  }
  CardOpen = 1;
  presenter.CentreDialog(Dialog::Card);
  if (CardComposer) CardComposer->FormShow();
  presenter.ShowDialog(Dialog::Card);
}

void TMainForm::ReopenCardForm(bool wasOpen) {
  if (!wasOpen) return;
  CardOpen = 1;
  if (CardComposer) CardComposer->FormShow();
  presenter.ShowDialog(Dialog::Card);
}

void TMainForm::CloseCardFormAborted() {
  if (!CardComposer) {
    CardOpen = 0;
    return;
  }
  CardComposer->Aborted = 1;
  CardComposer->Close();
}

void TMainForm::DeleteSearchWord() {
  if (CardComposer) CardComposer->DeleteSearchWord();
}
