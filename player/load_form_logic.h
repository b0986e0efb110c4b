// The load dialog's state and handlers, apart from its window.
#pragma once
#include <string>
#include <vector>

#include "player/save_data.h"
#include "player/save_form_logic.h"

class TLoadFormLogic : public TSaveFiles {
 public:
  explicit TLoadFormLogic(TMainForm& main);

  // The window's state. Tree icons: 0 category, 1 selected category.
  int SelectedNode = -1;
  int ItemIndex = -1;
  bool LoadEnabled = false;   // btLoad
  bool CloseChecked = true;   // chHozonClose "読み込み後閉じる"
  std::string StatusText;
  bool Shown = false;
  SaveFocus Focus = SaveFocus::None;
  ISaveFormView* View = nullptr;

  // Made ready by the load action (TMainForm::PrepareLoadForm), which then
  // shows the window: reads the tree and resets the state. 0, or error 101
  // for the action to report.
  int32_t Prepare();
  void ResetNodeIcons() {}
  // Game.ini [LOAD] CLOSE and [SAVE] LASTSAVE / LASTINDEX at each show.
  void RestoreLoadSelection();
  bool WriteLoadSettings();
  // The comment of entry k and LoadSavePath := SaveDir + its .Sav name.
  // The list is read again: false (LoadSavePath kept) when it is gone or
  // its entry k no longer names the save shown.
  bool SelectLoadEntry(int k, std::string& comment);

  // Event handlers; FormShow runs when the window is shown. The window sets SelectedNode, ItemIndex and
  // CloseChecked from its controls before it calls them.
  void FormShow();
  void FormActivate();
  void TreeViewChange();
  void ListBoxClick();
  void ListBoxDblClick();
  void TreeViewKeyPress(char& key);
  void ListBoxKeyPress(char& key);
  void btLoadClick();
  void btCloseClick();
  bool FormCloseQuery();
  void FormClose();
  // Follow-up of the info dialog.
  void LoadConfirmed();
  void Close();
  void SelectNode(int node);

 private:
  // The selected node's list anew, nothing selected.
  void ShowSelectedEntries();
  void Refresh();
  void SetFocusTo(SaveFocus f);
};
