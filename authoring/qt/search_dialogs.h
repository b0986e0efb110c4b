// The memo editor's modal search and replace dialogs.
#pragma once
#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "authoring/memo_search.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;

// Search dialog (TFormSearch). Texts are Shift-JIS at its edges.
class TFormSearch : public QDialog {
  Q_OBJECT
 public:
  explicit TFormSearch(std::string saveDir, QWidget* parent = nullptr);
  // Loads the options and the history and shows the newest entry.
  void LoadSearchDialogOptions();
  void SaveSearchDialogOptions();
  // The OK handler: takes the text into the history and stores everything.
  void btnOKClick();
  uint16_t GetSearchDialogOptions() const;
  memo::SearchSettings Settings() const;

  QComboBox* ComboBox1;
  QCheckBox* chkMatchCase;
  QCheckBox* chkWholeWord;
  QCheckBox* chkNoMatchZenkaku;
  QCheckBox* chkIncludeCRLF;
  QRadioButton* dirUp;
  QRadioButton* dirDown;
  QPushButton* btnOK;
  QPushButton* btnCancel;
  std::string SearchText;
  std::vector<std::string> History;

 private:
  std::string saveDir_;
};

// Replace dialog (TFormReplace).
class TFormReplace : public QDialog {
  Q_OBJECT
 public:
  enum { ResultAll = 2 };
  explicit TFormReplace(std::string saveDir, QWidget* parent = nullptr);
  void LoadReplaceDialogOptions();
  void SaveReplaceDialogOptions();
  void AcceptReplaceDialog();
  void btnOKClick();
  void btnAllClick();
  uint16_t GetReplaceDialogOptions() const;

  QComboBox* ComboBox1;
  QComboBox* ComboBox2;
  QCheckBox* chkMatchCase;
  QCheckBox* chkWholeWord;
  QCheckBox* chkNoMatchZenkaku;
  QCheckBox* chkIncludeCRLF;
  QCheckBox* chkReplaceConfirm;
  QRadioButton* dirUp;
  QRadioButton* dirDown;
  QPushButton* btnOK;
  QPushButton* btnAll;
  QPushButton* btnCancel;
  std::string SearchText;
  std::string ReplaceText;
  uint16_t ReplaceMode = 0;
  std::vector<std::string> SearchHistory;
  std::vector<std::string> ReplaceHistory;

 private:
  memo::SearchSettings Settings() const;
  std::string saveDir_;
};

// Empties text and options, shows the dialog; true when it closed with OK
// and a text that converts to Shift-JIS, then text and options are filled.
bool ShowSearchDialog(const std::string& saveDir, QWidget* parent, std::string& text,
                      uint16_t& options);
// The same for the replace dialog, closed with OK or All; both texts must be
// given.
bool ShowReplaceDialog(const std::string& saveDir, QWidget* parent, std::string& text,
                       std::string& replacement, uint16_t& options);
