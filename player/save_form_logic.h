// The save dialog's state and handlers, apart from its window: the window
// (ISaveFormView) shows the fields below and forwards its events here.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "graphics/pemlib2002.h"
#include "player/save_data.h"

// Controls of the save and load dialogs that take the focus.
enum class SaveFocus { None, Tree, List, New, Overwrite, Close, Load };

// What the save and load dialogs' logic asks of their windows.
class ISaveFormView {
 public:
  virtual ~ISaveFormView() = default;
  // The logic's fields changed: tree, icons, selection, list, texts,
  // buttons and check box are shown anew (without raising their events).
  virtual void Refresh() = 0;
  // Hides the window (its close handlers have run or will run here).
  virtual void HideForm() = 0;
  virtual void SetFocus(SaveFocus control) = 0;
};

class TSaveFormLogic : public TSaveFiles {
 public:
  explicit TSaveFormLogic(TMainForm& main);

  // The save-point fields (PathParts, SaveFile, SaveLabel, SaveComment)
  // are the record's. Prepared at each opening:
  std::string CategoryText;
  std::string SaveTime;
  int32_t TargetUnique = -1;
  int32_t TargetNode = -1;
  int32_t LastSaveNode = -1;
  int32_t LastSaveIndex = -1;

  // The window's state. Tree icons: 0 category, 1 selected, 2 target,
  // 3 selected target.
  struct TIcons {
    int Image = 0;
    int Selected = 1;
  };
  std::vector<TIcons> Icons;
  int SelectedNode = -1;
  int ItemIndex = -1;
  bool UwakakiEnabled = false;
  bool CloseChecked = false;  // CheckBox "保存後閉じる"
  std::string StatusText;
  std::vector<std::string> MemoLines;  // SaveMemo
  std::string CommentText;             // edSaveComment
  TBitmap Preview;                     // Image: 96 x 72
  bool Shown = false;
  SaveFocus Focus = SaveFocus::None;
  ISaveFormView* View = nullptr;
  // The date-time text of an opening; replaceable in tests.
  std::function<std::string()> Now = DateTimeText;

  // Made ready by the save action (TMainForm::PrepareSaveForm), which then
  // shows the window: reads and extends the tree when a save point gave a
  // path, makes the thumbnail, finds and selects the target. 0, or the
  // error code (101, 102, 103) for the action to report; the window is then
  // not to be shown. PrepareWriteFailed when a write failed (FailedWrite).
  int32_t Prepare();
  void MakeThumbnail();
  void ShowSaveInfo();
  void ResetNodeIcons();
  // Game.ini [SAVE]: CLOSE into CloseChecked (new-game step); CLOSE,
  // LASTSAVE and LASTINDEX at the close (false when they were not written).
  void ReadSaveSettings();
  bool WriteSaveSettings();
  // New save and overwrite of entry k; false when nothing was saved.
  bool NewSaveEntry(const std::string& number);
  bool OverwriteSaveEntry(int k);

  // Event handlers. FormShow runs when the window is shown. The window sets SelectedNode, ItemIndex, CommentText
  // and CloseChecked from its controls before it calls them.
  void FormShow();
  void FormActivate();
  void TreeViewChange();
  void ListBoxClick();
  void ListBoxDblClick();
  // Key handlers: key '\r' (Enter) or 27 (Esc); a consumed key becomes 0.
  void TreeViewKeyPress(char& key);
  void ListBoxKeyPress(char& key);
  void FormKeyPress(char& key);
  void btCloseClick();
  void btNewClick();
  void btUwakakiClick();
  bool FormCloseQuery();
  void FormClose();
  // Follow-ups of the info dialog.
  void CloseSaveForm();
  void OverwriteConfirmed();
  // Closes the window as its close box does: asks FormCloseQuery, then
  // hides it and runs FormClose.
  void Close();

  // Selects node `node` as a click on the tree does (TreeViewChange runs).
  void SelectNode(int node);

 private:
  void Refresh();
  void SetFocusTo(SaveFocus f);
  // Writes the .Sav and the thumbnail of an entry and the list holding it,
  // as one change; false with FailedWrite set.
  bool WriteEntryFiles(const std::string& sav, const std::string& png,
                       const std::string& listPath, const std::vector<std::string>& list);
  std::string SingleLine(const std::string& s) const;
};
