// The program's one information, question and notice dialog. It is never
// modal; the main window's wrappers fill it and the game's record holds its
// follow-up and answer.
#pragma once
#include <QPixmap>
#include <string>

#include "platform/qt/lazy_dialog.h"
#include "player/main.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TInfoForm : public plat::LazyDialog {
  Q_OBJECT
 public:
  explicit TInfoForm(QWidget* parent = nullptr);
  // Caption, icon, heading, text and buttons of the kind; texts are
  // Shift-JIS with LF CR line breaks.
  void Prepare(InfoKind kind, const std::string& caption, const std::string& heading,
               const std::string& text);
  // Centres the dialog on `over`, shows it in front and focuses the text,
  // then the default button.
  void ShowOver(QWidget* over);

  // Made when the dialog is first shown.
  QLabel* IconImage = nullptr;
  QLineEdit* InfoEdit = nullptr;
  QPlainTextEdit* InfoMemo = nullptr;
  QPushButton* YesBitBtn = nullptr;
  QPushButton* NoBitBtn = nullptr;
  QPushButton* OkBtn = nullptr;
  // Image 0 for information, image 1 for questions and notices.
  QPixmap IconImageList[2];

 protected:
  void Build() override;

 private:
  // Puts the prepared kind and texts into the controls.
  void ShowPrepared();

  bool prepared_ = false;
  InfoKind kind_ = InfoKind::Information;
  std::string heading_;
  std::string text_;
  QPushButton* defaultButton_ = nullptr;
};

extern TInfoForm* InfoForm;
