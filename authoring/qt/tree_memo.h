// The memo editor window: notes with headings, quotes of the recent game
// text, keyword brackets, date stamps, search and replace.
#pragma once
#include <QDialog>
#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QListWidget;
class QMenu;
class QStatusBar;
class QToolBar;

// Colours the bracket pairs, reserved words and addresses of the notes.
class TEditorFountain : public QSyntaxHighlighter {
 public:
  explicit TEditorFountain(QTextDocument* doc);

 protected:
  void highlightBlock(const QString& text) override;
};

// The notes' text control. Texts cross its edges as Shift-JIS.
class TEditor : public QPlainTextEdit {
  Q_OBJECT
 public:
  enum HitStyle { hsSelect, hsDraw, hsCaret };
  explicit TEditor(QWidget* parent = nullptr);

  std::vector<std::string> Lines() const;
  void SetLines(const std::vector<std::string>& lines);
  // Adds the text after the last line; its line breaks start new lines.
  void AppendText(const std::string& sjis);
  std::string SelText() const;
  // Replaces the selection (or inserts at the caret); the caret ends after it.
  void SetSelText(const std::string& sjis);
  int CaretOffset() const;
  void SetCaretOffset(int offset);
  // Caret to the start of line `index`, that line scrolled to the top.
  void GotoLineTop(int index);
  void ScrollCaret();
  // Searches from the caret (forward from the selection's end, backward
  // from its start); a hit is shown as `hitStyle` says.
  bool Search(const std::string& sjisPattern, uint16_t options);
  void HitToSelected();
  HitStyle hitStyle = hsSelect;
  // Paints the row numbers of the left bar.
  void PaintLeftbar(QPaintEvent* e);

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  int hitStart_ = -1, hitLength_ = 0;
  QWidget* leftbar_ = nullptr;
  int leftbarWidth_ = 0;
};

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
  void reject() override;

 private:
  void FormClose();
  void ReadMemoFile();
  void WriteMemoFile();
  void SetStatus(const QString& s);
  void ReplaceHit();
  int AskReplaceBox(const QString& question);
  void Sound(int slot);
  std::string saveDir_;
  std::vector<std::string> memoLog_;
  bool memoReadFailed_ = false;
};

extern TTrMemoForm* TrMemoForm;
