// The About dialog: the game's title and credit line above a fixed credits
// text.
#pragma once
#include <string>
#include <vector>

#include "platform/qt/lazy_dialog.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TAboutForm : public plat::LazyDialog {
  Q_OBJECT
 public:
  explicit TAboutForm(QWidget* parent = nullptr);
  // AboutMemo's lines (Shift-JIS). Closing the dialog, by its button, Esc
  // or its close box, runs the main window's About close handler.
  void SetLines(const std::vector<std::string>& lines);

  // Made when the dialog is first shown.
  QLabel* Image1 = nullptr;
  QPlainTextEdit* AboutMemo = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* Button1 = nullptr;

 protected:
  void done(int result) override;
  void Build() override;

 private:
  void FormClose();
  void ShowLines();

  std::vector<std::string> lines_;
};
