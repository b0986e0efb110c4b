/*
 * Runs the save dialog on plain fields: the window forwards its events here, the handlers change
 * the fields, and Refresh tells the attached view to show them anew. Prepare has to return 0
 * before the window is shown, because it sets the tree, thumbnail, texts and TargetNode that the
 * later steps use. btNewClick then saves at once, while btUwakakiClick merely asks and
 * OverwriteConfirmed writes after the answer. Both paths meet in WriteEntryFiles, which changes
 * save, thumbnail and list as one. Close asks FormCloseQuery, hides the window and lets FormClose
 * store the settings and reset the record's flags.
 */
#include "player/save_form_logic.h"

#include "engine/u_xbook.h"
#include "platform/paths.h"
#include "graphics/bitmap_utils.h"
#include "player/main.h"
#include "graphics/png_write.h"
#include "platform/sjis_text.h"

namespace {

constexpr int kThumbWidth = 96;
constexpr int kThumbHeight = 72;

// The name ends in `ext` (a dot and lower-case letters), letters in either
// case.
bool EndsWithExtension(const std::string& name, const std::string& ext) {
  // Equal length fails too, so a bare ".sav" is no save name. The check also keeps the index below
  // from wrapping under zero.
  if (name.size() <= ext.size()) return false;
  for (size_t i = 0; i < ext.size(); ++i) {
    char c = name[name.size() - ext.size() + i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != ext[i]) return false;
  }
  return true;
}

}  // namespace

TSaveFormLogic::TSaveFormLogic(TMainForm& main) : TSaveFiles(main) {}

void TSaveFormLogic::Refresh() {
  if (View) View->Refresh();
}

void TSaveFormLogic::SetFocusTo(SaveFocus f) {
  Focus = f;
  if (View) View->SetFocus(f);
}

// A list entry is a fixed run of lines, so a line break inside a text would shift the entries
// after it. A CR LF pair becomes two spaces; the length stays the same.
std::string TSaveFormLogic::SingleLine(const std::string& s) const {
  std::string out = s;
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

int32_t TSaveFormLogic::Prepare() {
  const std::vector<std::string>& path = main_.PathParts;
  // Without a newly given category the tree of the last opening is kept and only the target is
  // looked up again.
  if (main_.CategoryGiven) {
    CategoryLines.clear();
    UniqueLines.clear();
    // FailedWrite separates the causes: empty means the step itself failed and gets its error
    // code, a name in it means a file could not be written.
    if (!ReadCategoryFiles()) return FailedWrite.empty() ? erSaveRead : PrepareWriteFailed;
    const int made = EnsureCategoryPath(path);
    if (made < 0) return FailedWrite.empty() ? erCategoryCreate : PrepareWriteFailed;
    StatusText = made == 1 ? SJ("新規にカテゴリツリーを作成しました") : SJ("既存のカテゴリツリーです");
    // The category of the last save keeps its name in the load dialog when
    // new categories went in above it.
    if (made == 1 && InsertedAt >= 0) {
      // With LASTSAVE 5 and two categories inserted at node 3, the saved node is now 7; a LASTSAVE
      // of 2 lies above the insertion and stays. A missing key reads as -1, which is below
      // InsertedAt here, so nothing is written.
      const int last = main_.ReadDialogKey("SAVE", "LASTSAVE", -1);
      if (last >= InsertedAt)
        main_.WriteDialogKeys("SAVE", {{"LASTSAVE", std::to_string(last + InsertedCount)}});
    }
    FillTree();
    ResetNodeIcons();
  }
  MakeThumbnail();
  ShowSaveInfo();
  TargetNode = FindCategoryPath(path, TargetUnique);
  if (TargetNode < 0 || size_t(TargetNode) >= Nodes.size()) {
    TargetNode = -1;
    return erCategoryNotFound;
  }
  // Icons runs parallel to Nodes, and the indexing below needs one icon per node even when the
  // tree was not refilled above.
  if (Icons.size() != Nodes.size()) ResetNodeIcons();
  Icons[size_t(TargetNode)] = {2, 3};
  Refresh();
  SelectNode(TargetNode);
  // -1 means nothing was saved during this opening; WriteSaveSettings then leaves LASTSAVE and
  // LASTINDEX out.
  LastSaveNode = -1;
  LastSaveIndex = -1;
  return 0;
}

void TSaveFormLogic::ResetNodeIcons() {
  Icons.assign(Nodes.size(), TIcons{});
  Refresh();
}

void TSaveFormLogic::MakeThumbnail() {
  TBitmap small = ResampleArea(Xbook->BackBuffer, kThumbWidth, kThumbHeight);
  // An empty resampling result is replaced by a bitmap of the same size, so Preview still has the
  // dimensions the window and the PNG expect.
  if (small.Empty()) small = TBitmap(kThumbWidth, kThumbHeight, pf24bit);
  Preview = ReduceMedianCut(small, 256);
}

void TSaveFormLogic::ShowSaveInfo() {
  CategoryText.clear();
  // Starts at 1 to leave out the root: the parts "ゲームデータ" and "a" give "a : ". A path of the root
  // alone gives an empty text.
  for (size_t i = 1; i < main_.PathParts.size(); ++i) CategoryText += main_.PathParts[i] + " : ";
  SaveTime = Now();
  MemoLines = {SJ("// カテゴリ"), CategoryText, std::string(), SJ("// 更新日"), SaveTime};
  CommentText = main_.SaveComment;
  Refresh();
}

void TSaveFormLogic::ReadSaveSettings() {
  if (!plat::DirectoryExists(main_.SaveDir)) return;
  CloseChecked = main_.ReadDialogKey("SAVE", "CLOSE", 0) != 0;
  Refresh();
}

bool TSaveFormLogic::WriteSaveSettings() {
  // With no save folder there is nothing to store, and true keeps FormClose from reporting a
  // failure.
  if (!plat::DirectoryExists(main_.SaveDir)) return true;
  std::vector<std::pair<std::string, std::string>> keys = {{"CLOSE", CloseChecked ? "1" : "0"}};
  if (LastSaveNode != -1) keys.push_back({"LASTSAVE", std::to_string(LastSaveNode)});
  if (LastSaveIndex != -1) keys.push_back({"LASTINDEX", std::to_string(LastSaveIndex)});
  return main_.WriteDialogKeys("SAVE", keys);
}

bool TSaveFormLogic::WriteEntryFiles(const std::string& sav, const std::string& png,
                                     const std::string& listPath,
                                     const std::vector<std::string>& list) {
  const std::string& dir = main_.SaveDir;
  std::string thumbnail;
  // Encoding comes before the write, so a thumbnail that cannot be encoded leaves save and list
  // untouched.
  if (!EncodePng(Preview, thumbnail)) {
    FailedWrite = dir + png;
    return false;
  }
  // The save, its thumbnail and the list entry change together.
  return WriteTogether({{dir + sav, EncodeSaveFile(main_.SaveFile, main_.SaveLabel,
                                                   main_.SavedIntFlags, main_.SavedStrFlags)},
                        {dir + png, thumbnail},
                        {listPath, TextListBytes(list)}});
}

bool TSaveFormLogic::NewSaveEntry(const std::string& number) {
  FailedWrite.clear();
  const std::string sav = "g" + number + ".Sav";
  const std::string png = "g" + number + ".Png";
  const std::string listPath = main_.SaveDir + "u" + std::to_string(TargetUnique) + ".Lst";
  std::vector<std::string> list;
  // A list that exists but cannot be read is not replaced.
  if (plat::FileExists(listPath) && !LoadTextList(listPath, list)) {
    FailedWrite = listPath;
    ReportWriteFailure();
    return false;
  }
  // Six lines make an entry: category, time, comment, save name, thumbnail name and an empty line.
  // OverwriteSaveEntry counts on this order.
  const std::vector<std::string> entry = {SingleLine(CategoryText), SingleLine(SaveTime),
                                          SingleLine(CommentText), sav, png, std::string()};
  // Goes in at the front, so the new save is entry 0 and older ones move down by one.
  list.insert(list.begin(), entry.begin(), entry.end());
  if (!WriteEntryFiles(sav, png, listPath, list)) {
    ReportWriteFailure();
    return false;
  }
  return true;
}

bool TSaveFormLogic::OverwriteSaveEntry(int k) {
  // Set before the checks so that each refusal below has the list's name to report.
  FailedWrite = main_.SaveDir + "u" + std::to_string(TargetUnique) + ".Lst";
  const std::string listPath = FailedWrite;
  std::vector<std::string> list;
  // Entry k needs its first five lines: for k = 1 that is 11 lines, with the names at 9 and 10.
  // The empty sixth line of the last entry may be missing.
  if (k < 0 || !plat::FileExists(listPath) || !LoadTextList(listPath, list) ||
      list.size() < size_t(k) * 6 + 5) {
    ReportWriteFailure();
    return false;
  }
  const std::string sav = list[size_t(k) * 6 + 3];
  const std::string png = list[size_t(k) * 6 + 4];
  // The entry's files must lie in the save folder and be a save and a
  // thumbnail: a list written by hand that names the maps, another list or
  // the settings does not get them overwritten.
  if (!IsPlainFileName(sav) || !IsPlainFileName(png) || !EndsWithExtension(sav, ".sav") ||
      !EndsWithExtension(png, ".png")) {
    ReportWriteFailure();
    return false;
  }
  // The file names stay, so the entry keeps its place and its files.
  list[size_t(k) * 6] = SingleLine(CategoryText);
  list[size_t(k) * 6 + 1] = SingleLine(SaveTime);
  list[size_t(k) * 6 + 2] = SingleLine(CommentText);
  if (!WriteEntryFiles(sav, png, listPath, list)) {
    ReportWriteFailure();
    return false;
  }
  return true;
}

void TSaveFormLogic::SelectNode(int node) {
  SelectedNode = node;
  TreeViewChange();
}

void TSaveFormLogic::FormShow() {
  Shown = true;
  SetFocusTo(SaveFocus::Tree);
}

void TSaveFormLogic::FormActivate() { main_.BringInfoToFront(); }

void TSaveFormLogic::TreeViewChange() {
  if (main_.BringInfoToFront()) return;
  main_.PlaySystemSound(0);
  // Cleared before the node is checked, so an invalid selection shows an empty list with
  // overwriting off.
  UwakakiEnabled = false;
  ItemIndex = -1;
  ListCount = 0;
  if (SelectedNode >= 0 && size_t(SelectedNode) < Nodes.size()) ShowEntries(SelectedNode);
  Refresh();
}

void TSaveFormLogic::ListBoxClick() {
  if (main_.BringInfoToFront()) return;
  // Icon 3 marks the target category. Overwriting is offered there alone, because
  // OverwriteSaveEntry takes its list from TargetUnique, not from the selected node.
  if (SelectedNode < 0 || size_t(SelectedNode) >= Icons.size() ||
      Icons[size_t(SelectedNode)].Selected != 3)
    return;
  main_.PlaySystemSound(0);
  UwakakiEnabled = EntryValid(ItemIndex);
  Refresh();
}

void TSaveFormLogic::ListBoxDblClick() {
  if (main_.BringInfoToFront()) return;
  if (UwakakiEnabled) btUwakakiClick();
}

void TSaveFormLogic::TreeViewKeyPress(char& key) {
  if (main_.BringInfoToFront()) return;
  main_.PlaySystemSound(0);
  if (key == '\r') {
    key = 0;
    SetFocusTo(SaveFocus::List);
  }
}

void TSaveFormLogic::ListBoxKeyPress(char& key) {
  if (main_.BringInfoToFront()) return;
  if (key != '\r') return;
  key = 0;
  main_.PlaySystemSound(0);
  SetFocusTo(UwakakiEnabled ? SaveFocus::Overwrite : SaveFocus::New);
}

void TSaveFormLogic::FormKeyPress(char& key) {
  if (main_.BringInfoToFront()) return;
  if (key != 27) return;
  key = 0;
  btCloseClick();
}

void TSaveFormLogic::btCloseClick() {
  if (main_.BringInfoToFront()) return;
  Close();
}

void TSaveFormLogic::btNewClick() {
  if (main_.BringInfoToFront()) return;
  const std::string number = NextSaveNumber(main_.SaveDir);
  if (number.empty()) return;
  if (!NewSaveEntry(number)) return;
  main_.PlaySystemSound(1);
  const std::string report = SJ("新規保存を行いました : ") + CommentText;
  StatusText = report;
  // Shows the new entry if the target is already selected; otherwise SelectNode moves there.
  // SelectNode resets ItemIndex to -1, so the index is set after it.
  if (SelectedNode >= 0 && size_t(SelectedNode) < Nodes.size()) ShowEntries(SelectedNode);
  if (SelectedNode != TargetNode) SelectNode(TargetNode);
  ItemIndex = ListCount > 0 ? 0 : -1;
  Refresh();
  SetFocusTo(SaveFocus::Close);
  LastSaveNode = TargetNode;
  LastSaveIndex = 0;
  // The dialog stays open under the notice; the notice's follow-up, fuCloseSaveForm, closes it.
  if (CloseChecked) main_.ShowNotice(SJ("情報"), SJ("セーブ"), report, fuCloseSaveForm);
}

void TSaveFormLogic::btUwakakiClick() {
  if (main_.BringInfoToFront()) return;
  if (!EntryValid(ItemIndex)) return;
  main_.PlaySystemSound(0);
  main_.AskYesNo(SJ("問い合わせ"), SJ("上書きセーブ"),
                 SJ("データの上書き保存を行います。よいでしょうか?"), fuOverwriteSave);
}

void TSaveFormLogic::OverwriteConfirmed() {
  const int k = ItemIndex;
  if (k < 0) return;
  if (!OverwriteSaveEntry(k)) return;
  main_.PlaySystemSound(1);
  StatusText = SJ("上書き保存を行いました : ") + CommentText;
  if (SelectedNode >= 0 && size_t(SelectedNode) < Nodes.size()) ShowEntries(SelectedNode);
  // The list was just read again and may be shorter, so k is checked against the new count.
  ItemIndex = k < ListCount ? k : -1;
  Refresh();
  SetFocusTo(SaveFocus::List);
  LastSaveNode = TargetNode;
  LastSaveIndex = k;
  if (CloseChecked) Close();
}

bool TSaveFormLogic::FormCloseQuery() {
  // The notice of a new save closes the dialog however it was closed.
  if (main_.InfoOpen && main_.InfoDialog.FollowUp == fuCloseSaveForm) return true;
  // Lets the window close when OverwriteConfirmed calls Close as the answer to its own question.
  if (main_.InfoAnswered(fuOverwriteSave)) return true;
  return !main_.BringInfoToFront();
}

void TSaveFormLogic::FormClose() {
  Shown = false;
  main_.PlaySystemSound(0);
  StatusText.clear();
  // Ends this save point's category, so an opening without a new one skips the tree work in
  // Prepare.
  main_.CategoryGiven = 0;
  if (!WriteSaveSettings()) main_.TellGameIniFailure();
  main_.SaveOpen = 0;
  main_.ReopenCardForm(main_.CardWasOpen);
  main_.CardWasOpen = 0;
  Refresh();
}

void TSaveFormLogic::CloseSaveForm() { Close(); }

void TSaveFormLogic::Close() {
  // FormClose sets SaveOpen to 0, so a second call does nothing and the settings are not written
  // twice.
  if (!main_.SaveOpen) return;
  if (!FormCloseQuery()) return;
  if (View) View->HideForm();
  FormClose();
}

// The record's entry points into the save dialog.
int32_t TMainForm::PrepareSaveForm() { return SaveLogic.Prepare(); }
void TMainForm::ReadSaveSettings() { SaveLogic.ReadSaveSettings(); }
void TMainForm::CloseSaveForm() { SaveLogic.CloseSaveForm(); }
void TMainForm::OverwriteConfirmed() { SaveLogic.OverwriteConfirmed(); }
