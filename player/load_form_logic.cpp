/*
 * Runs the load dialog as plain state, which a View, when there is one, is told to show. Prepare
 * reads the categories and empties the selection; FormShow then brings back the last one from
 * Game.ini. Picking a category lists its saves, and picking a save enables loading. btLoadClick
 * only asks: the load is settled later in LoadConfirmed, which checks the save again and leaves
 * LoadChosen and LoadSavePath in the main form. Close leads through FormCloseQuery to FormClose,
 * which ends with FinishLoad.
 */
#include "player/load_form_logic.h"

#include "platform/paths.h"
#include "player/main.h"
#include "platform/sjis_text.h"

TLoadFormLogic::TLoadFormLogic(TMainForm& main) : TSaveFiles(main) {}

void TLoadFormLogic::Refresh() {
  if (View) View->Refresh();
}

void TLoadFormLogic::SetFocusTo(SaveFocus f) {
  Focus = f;
  if (View) View->SetFocus(f);
}

int32_t TLoadFormLogic::Prepare() {
  CategoryLines.clear();
  UniqueLines.clear();
  if (!ReadCategoryFiles()) return FailedWrite.empty() ? erSaveRead : PrepareWriteFailed;
  FillTree();
  SelectedNode = -1;
  ItemIndex = -1;
  ListCount = 0;
  LoadEnabled = false;
  ResetNodeIcons();
  Refresh();
  // A choice left from an earlier showing must not count for this one.
  main_.LoadChosen = 0;
  return 0;
}

void TLoadFormLogic::RestoreLoadSelection() {
  if (!plat::DirectoryExists(main_.SaveDir)) return;
  CloseChecked = main_.ReadDialogKey("LOAD", "CLOSE", 1) != 0;
  const int s = main_.ReadDialogKey("SAVE", "LASTSAVE", -1);
  const int e = main_.ReadDialogKey("SAVE", "LASTINDEX", -1);
  Refresh();
  if (s >= 0 && size_t(s) < Nodes.size()) {
    SelectNode(s);
    StatusText = SJ("最近の保存カテゴリ : ") + Nodes[size_t(s)].Name;
    Refresh();
  }
  // The entry comes after the category, because SelectNode sets ItemIndex to -1 and turns loading
  // off.
  if (EntryValid(e)) {
    ItemIndex = e;
    LoadEnabled = true;
    Refresh();
  }
}

bool TLoadFormLogic::WriteLoadSettings() {
  // Without a save folder nothing is written, and that counts as success, so FormClose tells no
  // failure.
  if (!plat::DirectoryExists(main_.SaveDir)) return true;
  return main_.WriteDialogKeys("LOAD", {{"CLOSE", CloseChecked ? "1" : "0"}});
}

bool TLoadFormLogic::SelectLoadEntry(int k, std::string& comment) {
  comment.clear();
  // Taken before EntryLines is replaced below, or the comparison would hold the new list against
  // itself.
  const std::string shown = EntryLine(k, 3);
  std::vector<std::string> list;
  if (!EntryValid(k) || EntryListPath.empty() || !LoadTextList(EntryListPath, list)) return false;
  EntryLines = list;
  // The list may have changed since it was shown: only the save picked is
  // taken.
  if (EntryLine(k, 3) != shown) return false;
  comment = EntryLine(k, 2);
  // The path stays in the save folder whatever the list says; a name that
  // would leave it makes the load fail.
  main_.LoadSavePath = main_.SaveDir + shown;
  return true;
}

void TLoadFormLogic::FormShow() {
  Shown = true;
  SetFocusTo(SaveFocus::Tree);
  RestoreLoadSelection();
}

void TLoadFormLogic::FormActivate() { main_.BringInfoToFront(); }

void TLoadFormLogic::SelectNode(int node) {
  SelectedNode = node;
  TreeViewChange();
}

void TLoadFormLogic::TreeViewChange() {
  if (main_.BringInfoToFront()) return;
  main_.PlaySystemSound(0);
  ShowSelectedEntries();
}

// Empties the list state first, so a node out of range, such as -1, leaves no entries and loading
// off.
void TLoadFormLogic::ShowSelectedEntries() {
  LoadEnabled = false;
  ItemIndex = -1;
  ListCount = 0;
  if (SelectedNode >= 0 && size_t(SelectedNode) < Nodes.size()) ShowEntries(SelectedNode);
  Refresh();
}

void TLoadFormLogic::ListBoxClick() {
  if (main_.BringInfoToFront()) return;
  main_.PlaySystemSound(0);
  LoadEnabled = EntryValid(ItemIndex);
  Refresh();
}

void TLoadFormLogic::ListBoxDblClick() {
  if (main_.BringInfoToFront()) return;
  if (LoadEnabled) btLoadClick();
}

void TLoadFormLogic::TreeViewKeyPress(char& key) {
  if (main_.BringInfoToFront()) return;
  main_.PlaySystemSound(0);
  if (key == '\r') {
    // A zero key swallows the Enter, which here only moves the focus on from the tree to the list.
    key = 0;
    SetFocusTo(SaveFocus::List);
  }
}

void TLoadFormLogic::ListBoxKeyPress(char& key) {
  if (main_.BringInfoToFront()) return;
  if (key != '\r') return;
  key = 0;
  main_.PlaySystemSound(0);
  SetFocusTo(LoadEnabled ? SaveFocus::Load : SaveFocus::Close);
}

void TLoadFormLogic::btLoadClick() {
  if (main_.BringInfoToFront()) return;
  if (!EntryValid(ItemIndex)) return;
  main_.PlaySystemSound(0);
  // fuLoadSave marks this question, so that FormCloseQuery can recognise its answer.
  main_.AskYesNo(SJ("問い合わせ"), SJ("ロード"), SJ("データを読み込みます。よいでしょうか?"),
                 fuLoadSave);
}

void TLoadFormLogic::btCloseClick() {
  if (main_.BringInfoToFront()) return;
  Close();
}

void TLoadFormLogic::LoadConfirmed() {
  const int k = ItemIndex;
  std::string comment;
  if (!SelectLoadEntry(k, comment)) {
    // The save picked is gone: nothing is chosen, not even a save confirmed
    // before; the list shows what is there now.
    main_.LoadChosen = 0;
    main_.LoadSavePath.clear();
    main_.presenter.MessageBox(IPresenter::BoxKind::Error,
                               main_.Messages[erSaveRead] + "\n\r" +
                                   plat::ShownPath(EntryListPath),
                               IPresenter::BoxButtons::Ok);
    ShowSelectedEntries();
    SetFocusTo(SaveFocus::List);
    return;
  }
  main_.LoadChosen = 1;
  main_.PlaySystemSound(1);
  StatusText = SJ("読み込みました. : ") + comment;
  ItemIndex = k < ListCount ? k : -1;
  Refresh();
  SetFocusTo(SaveFocus::List);
  // Closing comes last: FormClose clears StatusText and calls FinishLoad, and by then LoadChosen
  // and LoadSavePath are set.
  if (CloseChecked) Close();
}

bool TLoadFormLogic::FormCloseQuery() {
  // An answered load question lets the close through at once, so that Close called from
  // LoadConfirmed is not held back by BringInfoToFront.
  if (main_.InfoAnswered(fuLoadSave)) return true;
  return !main_.BringInfoToFront();
}

void TLoadFormLogic::FormClose() {
  Shown = false;
  StatusText.clear();
  Refresh();
  if (!WriteLoadSettings()) main_.TellGameIniFailure();
  main_.FinishLoad();
}

void TLoadFormLogic::Close() {
  // With no load dialog open, the settings are not written and FinishLoad is not called.
  if (!main_.LoadOpen) return;
  if (!FormCloseQuery()) return;
  if (View) View->HideForm();
  FormClose();
}

// The record's entry points into the load dialog.
int32_t TMainForm::PrepareLoadForm() { return LoadLogic.Prepare(); }
void TMainForm::LoadConfirmed() { LoadLogic.LoadConfirmed(); }
