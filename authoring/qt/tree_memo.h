// The memo editor window: notes with headings, quotes of the recent game
// text, keyword brackets, date stamps, search and replace.
#pragma once
#include <QDialog>
#include <QPlainTextEdit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "authoring/qt/heditor_view.h"

class QAction;
class QListWidget;
class QMenu;
class QStatusBar;
class QToolBar;

class TTrMemoForm : public QDialog {
  Q_OBJECT
 public:
  // `saveDir` is the save folder (Shift-JIS, ending in '\'); empty takes the
  // main window's.
  explicit TTrMemoForm(QWidget* parent = nullptr, std::string saveDir = std::string());
  // Writes the notes to "Memo.txt".
  ~TTrMemoForm() override;

  // Hand-offs from the main window.
  void SetMemoLines(const std::vector<std::string>& lines);
  void AppendText(const std::string& sjis);
  uint8_t QuoteOnOpen = 0;

  void setVisible(bool visible) override;

  void FormActivate();
  void RebuildTopics();
  void MakeHeading(int level);
  void KeyIns();
  void DateIns();
  void Quote(int which);  // acQuo1 .. acQuo6
  void SearchAction();
  void SearchAgain(bool down);
  void ReplaceAction();
  bool FindNextInEditor();
  void TopicClick();
  void ToggleTopicPane();
  QString StatusText() const;
  void SetStatus(const QString& s);

  QToolBar* ToolBar;
  QWidget* Panel1;
  QListWidget* ListBox;
  QPlainTextEdit* Memo;
  TEditor* Editor;
  QStatusBar* StatusBar;
  QMenu* PopupHead;
  QMenu* PopupQuote;
  QAction *acMemoReload, *acTopicReload, *acQuote, *acHeadIns, *acKeyIns, *acDateIns,
      *acSearch, *acReplace, *acSearchDown, *acSearchUp;

  std::vector<int> TopicLines;
  std::string SearchText;
  std::string ReplaceText;
  uint16_t SearchOptions = 0;

  // The dialogs, replaceable in tests. The confirmation answers with
  // QMessageBox::Yes, No, Cancel or YesToAll.
  std::function<bool(std::string&, uint16_t&)> searchDialog;
  std::function<bool(std::string&, std::string&, uint16_t&)> replaceDialog;
  std::function<int(const QString&)> confirmReplace;

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void reject() override;

 private:
  void FormClose();
  void ReadMemoFile();
  void WriteMemoFile();
  void ReplaceHit();
  int AskReplaceBox(const QString& question);
  void Sound(int slot);
  std::string saveDir_;
  std::vector<std::string> memoLog_;
  // "Memo.txt" as read at start: it is written at the end only when the
  // notes differ from it (or it did not exist), and never when it existed
  // but could not be read.
  bool iconsSet_ = false;
  bool memoReadFailed_ = false;
  bool memoExisted_ = false;
  std::string memoRead_;
};

extern TTrMemoForm* TrMemoForm;
