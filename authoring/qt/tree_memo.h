// The memo editor window: notes with headings, quotes of the recent game
// text, keyword brackets, date stamps, search and replace. The notes and
// the game text live apart from the controls, which are made when the
// window first opens.
#pragma once
#include <QPlainTextEdit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "authoring/heditor.h"
#include "authoring/qt/heditor_view.h"
#include "platform/qt/lazy_dialog.h"

class QAction;
class QListWidget;
class QMenu;
class QStatusBar;
class QToolBar;

class TTrMemoForm : public plat::LazyDialog {
  Q_OBJECT
 public:
  // `saveDir` is the save folder (Shift-JIS, ending in '\'); empty takes the
  // main window's.
  explicit TTrMemoForm(QWidget* parent = nullptr, std::string saveDir = std::string());
  // Writes the notes to "Memo.txt".
  ~TTrMemoForm() override;

  // Hand-offs from the main window; they need no controls.
  void SetMemoLines(const std::vector<std::string>& lines);
  void AppendText(const std::string& sjis);
  uint8_t QuoteOnOpen = 0;

  // Writes the program's notes (TrMemoForm's) when the program ends through
  // exit() rather than through its own shutdown.
  static void WriteAtExit();

  // The notes, which `Editor` shows once the controls exist.
  hed::Document& Notes() { return notes_; }

  // Writes the notes to "Memo.txt" when they changed since the last try;
  // done when the window closes and when the notes rest a while. The
  // status bar tells when they could not be written.
  void KeepNotes();
  // The status texts while the notes are not kept in "Memo.txt": it cannot
  // be written, or it could not be read at start and is left as it is.
  static QString NotKeptWord();
  static QString UnreadableWord();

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

  // The controls: null until the window first opens.
  QToolBar* ToolBar = nullptr;
  QWidget* Panel1 = nullptr;
  QListWidget* ListBox = nullptr;
  QPlainTextEdit* Memo = nullptr;
  TEditor* Editor = nullptr;
  QStatusBar* StatusBar = nullptr;
  QMenu* PopupHead = nullptr;
  QMenu* PopupQuote = nullptr;
  QAction *acMemoReload = nullptr, *acTopicReload = nullptr, *acQuote = nullptr,
          *acHeadIns = nullptr, *acKeyIns = nullptr, *acDateIns = nullptr, *acSearch = nullptr,
          *acReplace = nullptr, *acSearchDown = nullptr, *acSearchUp = nullptr;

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
  void keyPressEvent(QKeyEvent* e) override;
  void timerEvent(QTimerEvent* e) override;
  void reject() override;
  void Build() override;

 private:
  void FormClose();
  void ReadMemoFile();
  // False when the notes could not be kept in "Memo.txt".
  bool WriteMemoFile();
  // The lines on the error output for notes that could not be written,
  // naming the file they were kept in instead (`aside`, when not empty).
  void ReportNotKept(const std::string& aside) const;
  QString NotKeptStatus() const;
  // The notes in a file of their own when they cannot be kept in
  // "Memo.txt"; its native path, or empty.
  std::string KeepNotesAside() const;
  // Memo.txt as another program changed it while the notes were open is
  // kept in a file of its own before the notes are written over it.
  void KeepChangedOnDisk();
  void ReplaceHit();
  // Every hit from the caret on, without asking, as one change of the notes.
  void ReplaceRest();
  int AskReplaceBox(const QString& question);
  void Sound(int slot);
  // Set when one of the window's own modal dialogs has closed, until the
  // next key or click in the window: activations meanwhile leave the keys
  // where the action put them.
  bool dialogClosed_ = false;
  std::string saveDir_;
  std::vector<std::string> memoLog_;
  hed::Document notes_;
  // "Memo.txt" as read at start: it is written at the end only when the
  // notes differ from it (or it did not exist), and never when it existed
  // but could not be read.
  bool memoReadFailed_ = false;
  bool memoExisted_ = false;
  std::string memoRead_;
  std::string startText_;  // the notes as the run began
  uint64_t keptVersion_ = 0;  // of the notes last tried to keep
  bool notKept_ = false;      // that try failed
  uint64_t seenVersion_ = 0;  // of the notes at the last look
  int keepTimer_ = 0;         // looks at changed notes every two seconds
};

extern TTrMemoForm* TrMemoForm;
