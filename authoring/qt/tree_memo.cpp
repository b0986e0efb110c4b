#include "authoring/qt/tree_memo.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTextBlock>
#include <QTimerEvent>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "authoring/memo_search.h"
#include "authoring/memo_text.h"
#include "authoring/qt/search_dialogs.h"
#include "platform/qt/cursors.h"
#include "platform/qt/message_box.h"
#include "platform/qt/signals.h"
#include "platform/paths.h"
#include "platform/sjis.h"
#include "platform/thread_exit.h"
#include "player/main.h"

TTrMemoForm* TrMemoForm = nullptr;

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Shift-JIS to the control's text: every line break becomes LF.
QString FromSjis(const std::string& sjis) {
  QString s = QString::fromStdString(plat::SjisToUtf8(sjis));
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

// A control's text to Shift-JIS: paragraph breaks become CR LF.
std::string ToSjis(QString s) {
  s.replace(QChar(0x2029), QStringLiteral("\r\n"));
  s.replace(QChar(0x2028), QStringLiteral("\r\n"));
  return plat::Utf8ToSjis(s.toStdString());
}

std::string SelectionOf(const QPlainTextEdit* e) { return ToSjis(e->textCursor().selectedText()); }

}  // namespace

// ---------------------------------------------------------------------------

TTrMemoForm::TTrMemoForm(QWidget* parent, std::string saveDir)
    : plat::LazyDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      saveDir_(std::move(saveDir)) {
  if (saveDir_.empty() && MainForm) saveDir_ = MainForm->SaveDir;
  setWindowTitle(QStringLiteral("TreeMemo"));
  setFixedSize(750, 550);

  searchDialog = [this](std::string& text, uint16_t& options) {
    return ShowSearchDialog(saveDir_, this, text, options);
  };
  replaceDialog = [this](std::string& text, std::string& repl, uint16_t& options) {
    return ShowReplaceDialog(saveDir_, this, text, repl, options);
  };
  confirmReplace = [this](const QString& question) { return AskReplaceBox(question); };

  // Creation: the notes from "Memo.txt", kept as they were in "Memo.old".
  notes_.SetLines(memo::SampleMemo());
  ReadMemoFile();
  startText_ = notes_.Text();
  // When the toolkit ends the program with exit() (its display connection
  // broke), the notes are kept as at a normal end; after a normal end the
  // window is gone and there is nothing to do.
  static const bool atExit = (plat::AtThreadExit(&TTrMemoForm::WriteAtExit), true);
  (void)atExit;
  // Changed notes go to "Memo.txt" once they rest, so that a program killed
  // or a machine that goes down keeps them. The timer that looks at them
  // runs only while a change waits to be kept: the game, which goes on while
  // the window is closed, is not woken for nothing.
  keptVersion_ = seenVersion_ = notes_.Version();
  notes_.changed = [this] {
    if (keepTimer_) return;
    seenVersion_ = notes_.Version();
    keepTimer_ = startTimer(2000);
  };
}

void TTrMemoForm::timerEvent(QTimerEvent* e) {
  if (e->timerId() != keepTimer_) return QDialog::timerEvent(e);
  if (notes_.Version() == seenVersion_) KeepNotes();
  seenVersion_ = notes_.Version();
}

void TTrMemoForm::KeepNotes() {
  // Tried once per change. A failure is told in the status bar at once,
  // and again whenever the window opens, until a later try keeps the
  // notes; the end of the run writes them again.
  if (keepTimer_) killTimer(keepTimer_);
  keepTimer_ = 0;
  if (notes_.Version() == keptVersion_) return;
  keptVersion_ = notes_.Version();
  const bool kept = WriteMemoFile();
  if (kept != notKept_) return;
  notKept_ = !kept;
  SetStatus(kept ? U("Memo.txt に保存しました.") : NotKeptStatus());
}

QString TTrMemoForm::NotKeptWord() {
  return U("Memo.txt に保存できませんでした. 空き容量と書き込みの権限を確かめてください "
           "(次の変更で再び保存します)");
}

QString TTrMemoForm::UnreadableWord() {
  return U("Memo.txt を読み込めませんでした. 読み込みの権限を確かめてください "
           "(Memo.txt はそのまま残します)");
}

QString TTrMemoForm::NotKeptStatus() const {
  // Notes that could not be read stay as they are: that is the cause.
  return memoReadFailed_ ? UnreadableWord() : NotKeptWord();
}

void TTrMemoForm::WriteAtExit() {
  // Nobody is left to answer a box: a failure goes to the error output,
  // and the notes to a file of their own.
  if (TrMemoForm && !TrMemoForm->WriteMemoFile())
    TrMemoForm->ReportNotKept(TrMemoForm->KeepNotesAside());
}

void TTrMemoForm::ReportNotKept(const std::string& aside) const {
  std::fprintf(stderr, "tessarin: %s could not be written\n",
               plat::NativePath(saveDir_ + "Memo.txt").c_str());
  if (!aside.empty()) std::fprintf(stderr, "tessarin: the notes were kept in %s\n", aside.c_str());
}

std::string TTrMemoForm::KeepNotesAside() const {
  std::vector<std::string> folders;
  if (std::string home = plat::HomeFolder(); !home.empty()) folders.push_back(home);
  std::error_code ec;
  folders.push_back(std::filesystem::temp_directory_path(ec).string());
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return memo::KeepNotesAside(notes_.Text(), folders, local);
}

void TTrMemoForm::Build() {
  setStyleSheet(QStringLiteral("TTrMemoForm { background: rgb(239, 236, 225); }"));
  QFont f(U("ＭＳ Ｐゴシック"));
  f.setPixelSize(12);
  setFont(f);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  ToolBar = new QToolBar;
  ToolBar->setFixedHeight(41);
  ToolBar->setIconSize(QSize(22, 22));
  root->addWidget(ToolBar);

  auto* split1 = new QSplitter(Qt::Horizontal);
  split1->setHandleWidth(6);
  split1->setStyleSheet(QStringLiteral("QSplitter::handle { background: rgb(192, 220, 192); }"));
  Panel1 = new QWidget;
  auto* p1 = new QVBoxLayout(Panel1);
  p1->setContentsMargins(0, 0, 0, 0);
  ListBox = new QListWidget;
  QFont lf(U("ＭＳ Ｐゴシック"));
  lf.setPixelSize(13);
  ListBox->setFont(lf);
  p1->addWidget(ListBox);
  split1->addWidget(Panel1);
  auto* split2 = new QSplitter(Qt::Vertical);
  split2->setHandleWidth(6);
  Memo = new QPlainTextEdit;
  Memo->setReadOnly(true);
  Memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo->setStyleSheet(QStringLiteral("QPlainTextEdit { background: rgb(236, 236, 236); }"));
  Editor = new TEditor(&notes_);
  split2->addWidget(Memo);
  split2->addWidget(Editor);
  split2->setSizes({105, 550 - 41 - 19 - 105 - 6});
  split1->addWidget(split2);
  split1->setSizes({153, 750 - 153 - 6});
  split1->setCollapsible(0, true);
  root->addWidget(split1, 1);
  StatusBar = new QStatusBar;
  StatusBar->setFixedHeight(19);
  StatusBar->setSizeGripEnabled(false);
  root->addWidget(StatusBar);

  auto act = [this](const char* hint, const QKeySequence& key, auto handler) {
    auto* a = new QAction(U(hint), this);
    a->setToolTip(U(hint));
    if (!key.isEmpty()) a->setShortcut(key);
    connect(a, &QAction::triggered, this, handler);
    addAction(a);
    return a;
  };
  acMemoReload = act("文章再読込", QKeySequence("Ctrl+R"), [this] {
    Sound(0);
    SetMemoLines(MainForm ? MainForm->TextLog : memoLog_);
    Memo->ensureCursorVisible();
    SetStatus(U("ゲームテキストを再読込しました."));
    Memo->setFocus();
    SetStatus(StatusText() + U(" (フォーカスをメモに移しました)"));
  });
  acMemoReload->setToolTip(U("文章読み込み"));
  acTopicReload = act("ツリー再構築", QKeySequence("Ctrl+T"), [this] {
    Sound(0);
    RebuildTopics();
    ListBox->setFocus();
    // The list that kept the keys gets no focus-in to put the focus mark
    // on the first topic: it is put there, so the next key moves on from it.
    if (ListBox->count() > 0 && !ListBox->currentItem())
      ListBox->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    SetStatus(StatusText() + U(" (フォーカスをリストに移しました)"));
  });
  acQuote = act("文字列引用 (Ctrl+Q)", QKeySequence(), [this] { Quote(4); });
  acHeadIns = act("ヘッダ作成 (Ctrl+E)", QKeySequence(), [this] { MakeHeading(2); });
  acKeyIns = act("キーワード囲い作成", QKeySequence("Ctrl+U"), [this] { KeyIns(); });
  acDateIns = act("日時挿入", QKeySequence("Ctrl+D"), [this] { DateIns(); });
  acSearch = act("検索", QKeySequence("Ctrl+F"), [this] { SearchAction(); });
  acReplace = act("置換", QKeySequence("Ctrl+H"), [this] { ReplaceAction(); });
  acSearchDown = act("下方向検索", QKeySequence(Qt::Key_F3), [this] { SearchAgain(true); });
  acSearchUp = act("上方向検索", QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { SearchAgain(false); });

  PopupHead = new QMenu(this);
  const char* heads[] = {"H1", "H2 (デフォルト)", "H3", "H4", "H5", "H6"};
  for (int n = 1; n <= 6; ++n) {
    PopupHead->addAction(U(heads[n - 1]), this, [this, n] { MakeHeading(n); });
  }
  PopupQuote = new QMenu(this);
  const char* quotes[] = {"選択範囲をカーソル位置に挿入", "選択範囲を末尾に挿入",
                          "最近10行をカーソル位置に挿入", "最近10行を末尾に挿入(デフォルト)",
                          "エディタの選択範囲を <quote> で括る", "コピー"};
  for (int n = 1; n <= 6; ++n) {
    PopupQuote->addAction(U(quotes[n - 1]), this, [this, n] { Quote(n); });
  }
  // The game-text pane's own pop-up menu is the quote menu.
  Memo->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Memo, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    PopupQuote->popup(Memo->viewport()->mapToGlobal(at));
  });
  act("acSyQuote", QKeySequence("Ctrl+Q"), [this] {
    PopupQuote->popup(geometry().topLeft() + QPoint(50, ToolBar->height() + Memo->height() + 50));
  });
  act("acSyHead", QKeySequence("Ctrl+E"), [this] {
    PopupHead->popup(geometry().topLeft() + QPoint(50, ToolBar->height()));
  });
  act("閉じる", QKeySequence("Ctrl+W"), [this] { close(); });
  act("すべて選択", QKeySequence("Ctrl+A"), [] {});
  // Keys that are shortcuts of the main window do nothing here (Ctrl+T is
  // the topic rebuild's).
  for (const char* key : {"Ctrl+L", "Ctrl+Ins", "Ctrl+Del", "Ctrl+M", "Ctrl+S"}) {
    act("", QKeySequence(key), [] {});
  }

  ToolBar->addSeparator();
  ToolBar->addAction(acMemoReload);
  ToolBar->addSeparator();
  ToolBar->addAction(acTopicReload);
  ToolBar->addSeparator();
  ToolBar->addAction(acQuote);
  if (auto* b = qobject_cast<QToolButton*>(ToolBar->widgetForAction(acQuote))) {
    b->setMenu(PopupQuote);
    b->setPopupMode(QToolButton::MenuButtonPopup);
  }
  ToolBar->addSeparator();
  ToolBar->addAction(acHeadIns);
  if (auto* b = qobject_cast<QToolButton*>(ToolBar->widgetForAction(acHeadIns))) {
    b->setMenu(PopupHead);
    b->setPopupMode(QToolButton::MenuButtonPopup);
  }
  ToolBar->addAction(acKeyIns);
  ToolBar->addAction(acDateIns);
  ToolBar->addSeparator();
  for (QAction* a : {acSearch, acReplace, acSearchDown, acSearchUp}) ToolBar->addAction(a);
  ToolBar->addSeparator();

  connect(ListBox, &QListWidget::itemClicked, this, [this] { TopicClick(); });
  connect(ListBox, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    Editor->setFocus();
    SetStatus(item->text() + U(" (エディタにフォーカスを移しました)"));
  });
  for (QWidget* w : {static_cast<QWidget*>(ListBox), static_cast<QWidget*>(Memo),
                     static_cast<QWidget*>(Editor), static_cast<QWidget*>(ToolBar),
                     Editor->viewport(), Memo->viewport(), ListBox->viewport()}) {
    w->installEventFilter(this);
  }
  // Typed or pasted characters that Shift-JIS cannot hold stay out of the
  // notes, with a word why.
  connect(Editor, &TEditor::refused, this, [this](const QString& chars) {
    QApplication::beep();
    SetStatus(U("メモに書けない文字 (Shift-JIS にない文字) は入力できません : ") + chars);
  });

  // The style's icons take a search of the icon themes.
  QStyle* st = style();
  acMemoReload->setIcon(st->standardIcon(QStyle::SP_BrowserReload));
  acTopicReload->setIcon(st->standardIcon(QStyle::SP_FileDialogDetailedView));
  acQuote->setIcon(st->standardIcon(QStyle::SP_ArrowDown));
  acHeadIns->setIcon(st->standardIcon(QStyle::SP_TitleBarNormalButton));
  acKeyIns->setIcon(st->standardIcon(QStyle::SP_DialogApplyButton));
  acDateIns->setIcon(st->standardIcon(QStyle::SP_FileDialogInfoView));
  acSearch->setIcon(st->standardIcon(QStyle::SP_FileDialogContentsView));
  acReplace->setIcon(st->standardIcon(QStyle::SP_BrowserStop));
  acSearchDown->setIcon(st->standardIcon(QStyle::SP_ArrowDown));
  acSearchUp->setIcon(st->standardIcon(QStyle::SP_ArrowUp));

  // What came before the controls did.
  SetMemoLines(memoLog_);
  Editor->ScrollCaret();
  RebuildTopics();
  SetStatus(U("文章再読込 [Ctrl+R] トピック再構築 [Ctrl+T]  引用[Ctrl+Q] ヘッダ作成 [Ctrl+E] "
              "キーワード [Ctrl+U] 日時[Ctrl+D]"));
}

TTrMemoForm::~TTrMemoForm() {
  notes_.changed = nullptr;
  // Notes that could not be kept are not lost: at the first failure they go
  // to a file of their own, which the report names; at a normal end a box
  // asks whether to write them again (after the user made room, or moved an
  // unreadable Memo.txt away); a line on the error output when a signal ends
  // the program (nobody may be there to answer a box).
  bool kept = WriteMemoFile();
  const std::string aside = kept ? std::string() : KeepNotesAside();
  while (!kept) {
    if (plat::TerminationSignals::Received() || !PlayerForm()) {
      ReportNotKept(aside);
      break;
    }
    std::string text = plat::Utf8ToSjis("エラー : Memo.txt の保存に失敗しました.");
    if (!aside.empty()) {
      text += "\n\r" + plat::Utf8ToSjis("メモは次のファイルに残しました :") + "\n\r" +
              plat::ShownPath(plat::SjisPathFromNative(aside));
    }
    text += "\n\r" + plat::Utf8ToSjis("もう一度保存しますか?");
    if (!PlayerForm()->presenter.MessageBox(IPresenter::BoxKind::Warning, text,
                                            IPresenter::BoxButtons::YesNo))
      break;
    kept = WriteMemoFile();
  }
  // Written at last: the copy kept aside is not needed.
  if (kept && !aside.empty()) {
    std::error_code ec;
    std::filesystem::remove(aside, ec);
  }
  // The view goes before the notes it shows.
  delete Editor;
  Editor = nullptr;
  if (TrMemoForm == this) TrMemoForm = nullptr;
}

void TTrMemoForm::ReadMemoFile() {
  memo::ForceDirectories(saveDir_);
  // Temporary files that a program killed while writing the notes or the
  // search settings left behind go.
  if (!saveDir_.empty())
    plat::RecoverReplacements(plat::NativePath(saveDir_), [](const std::string& name) {
      std::string n = name;
      for (char& ch : n)
        if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
      return n == "memo.txt" || n == "memo.old" || n == "memo.ini" || n == "search.lst" ||
             n == "replace.lst";
    });
  // The notes are taken byte for byte: NUL and other control bytes, bytes
  // that are no Shift-JIS and any kind of line break are shown as such and
  // written back unchanged.
  switch (memo::ReadTextFile(saveDir_ + "Memo.txt", memoRead_)) {
    case memo::ReadResult::Read:
      notes_.SetText(memoRead_);
      memoExisted_ = true;
      break;
    case memo::ReadResult::Missing:
      break;
    case memo::ReadResult::Failed:
      // Notes that exist but cannot be read are neither backed up over
      // "Memo.old" nor replaced at exit.
      memoReadFailed_ = true;
      return;
  }
  memo::WriteTextFile(saveDir_ + "Memo.old", notes_.Text());
}

bool TTrMemoForm::WriteMemoFile() {
  if (saveDir_.empty()) return true;
  // Only notes changed in this run can be lost.
  const bool changed = notes_.Text() != startText_;
  // Unreadable notes stay as they are: what this run added is kept only
  // once nothing is left under that name.
  if (memoReadFailed_) {
    if (!changed) return true;
    struct stat st;
    if (lstat(plat::NativePath(saveDir_ + "Memo.txt").c_str(), &st) == 0 || errno != ENOENT)
      return false;
  }
  if (memoExisted_ && notes_.Text() == memoRead_) return true;
  memo::ForceDirectories(saveDir_);
  KeepChangedOnDisk();
  if (memo::WriteTextFile(saveDir_ + "Memo.txt", notes_.Text())) {
    // "Memo.txt" holds these notes now.
    memoRead_ = notes_.Text();
    memoExisted_ = true;
    memoReadFailed_ = false;
    return true;
  }
  return !changed;
}

void TTrMemoForm::KeepChangedOnDisk() {
  std::string onDisk;
  if (memo::ReadTextFile(saveDir_ + "Memo.txt", onDisk) != memo::ReadResult::Read) return;
  if ((memoExisted_ && onDisk == memoRead_) || onDisk == notes_.Text()) return;
  // Another program wrote it since this run read or wrote it: what it
  // wrote is kept beside it, named in the status bar and on the error
  // output.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string aside = memo::KeepNotesAside(onDisk, {plat::NativePath(saveDir_)}, local);
  if (aside.empty()) return;
  const std::string name = std::filesystem::path(aside).filename().string();
  std::fprintf(stderr, "tessarin: %s had been changed by another program; it was kept in %s\n",
               plat::NativePath(saveDir_ + "Memo.txt").c_str(), aside.c_str());
  SetStatus(U("Memo.txt は他のプログラムで変更されていました. その内容は ") +
            QString::fromStdString(name) + U(" に残しました."));
}

void TTrMemoForm::Sound(int slot) {
  if (MainForm) MainForm->PlaySystemSound(slot);
}

void TTrMemoForm::SetStatus(const QString& s) {
  if (StatusBar) StatusBar->showMessage(s);
}

QString TTrMemoForm::StatusText() const { return StatusBar ? StatusBar->currentMessage() : QString(); }

void TTrMemoForm::SetMemoLines(const std::vector<std::string>& lines) {
  if (&lines != &memoLog_) memoLog_ = lines;
  if (!Memo) return;
  QStringList parts;
  for (const std::string& l : memoLog_) parts << FromSjis(l);
  Memo->setPlainText(parts.join(QLatin1Char('\n')));
  // The caret waits after the newest text, which the pane then shows; the
  // reader scrolls back from there.
  Memo->moveCursor(QTextCursor::End);
}

void TTrMemoForm::AppendText(const std::string& sjis) {
  if (Editor) {
    Editor->AppendText(sjis);
  } else {
    notes_.Append(sjis);
  }
}

bool TTrMemoForm::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) FormActivate();
  return QDialog::event(e);
}

void TTrMemoForm::FormActivate() {
  Memo->ensureCursorVisible();
  if (QuoteOnOpen) {
    Editor->ScrollCaret();
    QuoteOnOpen = 0;
    Editor->setFocus();
  } else if (dialogClosed_) {
    // Back from a dialog of its own: the keys stay where the action put
    // them until the user acts in the window again.
  } else {
    ListBox->setFocus();
    ToolBar->setCursor(plat::ScreenCursor(1));
    ListBox->setCursor(plat::ScreenCursor(1));
  }
}

void TTrMemoForm::FormClose() {
  KeepNotes();
  dialogClosed_ = false;
  SetStatus(QString());
  Sound(0);
  if (MainForm) MainForm->TrMemoOpen = 0;
}

void TTrMemoForm::closeEvent(QCloseEvent* e) {
  FormClose();
  e->accept();
}

void TTrMemoForm::showEvent(QShowEvent* e) {
  // Centred on the screen each time it opens.
  plat::CenterOnScreen(this);
  if (notKept_ || memoReadFailed_) SetStatus(NotKeptStatus());
  QDialog::showEvent(e);
}

void TTrMemoForm::keyPressEvent(QKeyEvent* e) {
  // The window has no Cancel button: Escape leaves it open. It closes by
  // Ctrl+W or its close box.
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
    e->accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

void TTrMemoForm::reject() {
  FormClose();
  hide();
}

void TTrMemoForm::RebuildTopics() {
  ToolBar->setCursor(Qt::WaitCursor);
  ListBox->clear();
  TopicLines.clear();
  const std::vector<std::string> lines = Editor->Lines();
  const int last = int(lines.size()) - 1;
  if (last >= 0) {
    SetStatus(U("トピックを検出中 : ") + QString::number(last) + " / " + QString::number(last));
  }
  for (const memo::Topic& t : memo::BuildTopics(lines)) {
    ListBox->addItem(FromSjis(t.entry));
    TopicLines.push_back(t.line);
  }
  SetStatus("Topic : " + QString::number(ListBox->count()));
  ToolBar->unsetCursor();
}

void TTrMemoForm::TopicClick() {
  const int row = ListBox->currentRow();
  if (row < 0 || row >= int(TopicLines.size())) return;
  Sound(0);
  Editor->GotoLineTop(TopicLines[size_t(row)]);
}

void TTrMemoForm::ToggleTopicPane() {
  auto* split = qobject_cast<QSplitter*>(Panel1->parentWidget());
  if (!split) return;
  QList<int> sizes = split->sizes();
  const int total = sizes[0] + sizes[1];
  const int width = sizes[0] == 153 ? 0 : sizes[0] == 0 ? 700 : 153;
  split->setSizes({width, std::max(0, total - width)});
}

void TTrMemoForm::MakeHeading(int level) {
  Editor->SetSelText(memo::HeadingText(level, Editor->SelText()));
  acTopicReload->trigger();
  Editor->setFocus();
}

void TTrMemoForm::KeyIns() {
  const std::string open = plat::Utf8ToSjis("【"), close = plat::Utf8ToSjis("】");
  if (Memo->hasFocus()) {
    Editor->AppendText(open + SelectionOf(Memo) + close);
    Editor->ScrollCaret();
    Editor->setFocus();
    return;
  }
  const std::string s = open + Editor->SelText() + close;
  Editor->SetSelText(s);
  if (s == open + close) Editor->MoveCaretLeft();
  Editor->setFocus();
}

void TTrMemoForm::DateIns() {
  Editor->SetSelText(memo::DateStampNow());
  Editor->setFocus();
}

void TTrMemoForm::Quote(int which) {
  const std::vector<std::string>& log = MainForm ? MainForm->TextLog : memoLog_;
  switch (which) {
    case 1:
      Editor->SetSelText("<quote>" + SelectionOf(Memo) + "</quote>");
      break;
    case 2:
      Editor->AppendText("<quote>\r\n" + SelectionOf(Memo) + "\r\n</quote>");
      Editor->ScrollCaret();
      break;
    case 3:
      Editor->SetSelText(memo::RecentQuoteBlock(log));
      break;
    case 4:
      Editor->AppendText(memo::RecentQuoteBlock(log));
      Editor->ScrollCaret();
      break;
    case 5:
      Editor->SetSelText("<quote>" + Editor->SelText() + "</quote>");
      break;
    case 6:
      Memo->copy();
      SetStatus(U("メモの選択範囲をクリップボードにコピーしました."));
      return;
    default:
      return;
  }
  Editor->setFocus();
}

bool TTrMemoForm::FindNextInEditor() {
  const QString text = FromSjis(SearchText);
  SetStatus(U("検索文字列  ' ") + text + "'");
  const bool found = Editor->Search(SearchText, SearchOptions);
  if (!found) SetStatus(U("検索文字列  ' ") + text + " '" + "\r\n" + U("は見つかりませんでした"));
  return found;
}

void TTrMemoForm::SearchAction() {
  Editor->setFocus();
  SearchText.clear();
  SearchOptions = 0;
  const bool accepted = searchDialog(SearchText, SearchOptions);
  dialogClosed_ = true;
  if (!accepted) {
    SearchText.clear();
    SearchOptions = 0;
    return;
  }
  FindNextInEditor();
}

void TTrMemoForm::SearchAgain(bool down) {
  Editor->setFocus();
  if (SearchText.empty()) return;
  if (down) {
    SearchOptions |= memo::soDown;
  } else {
    SearchOptions &= uint16_t(~memo::soDown);
  }
  FindNextInEditor();
}

void TTrMemoForm::ReplaceHit() {
  if (Editor->hitStyle != TEditor::hsSelect) Editor->HitToSelected();
  Editor->SetSelText(ReplaceText);
  if (!(SearchOptions & memo::soDown)) {
    Editor->SetCaretOffset(Editor->CaretOffset() - int(ReplaceText.size()));
  }
}

void TTrMemoForm::ReplaceRest() {
  const hed::Document& doc = Editor->Doc();
  const size_t from = (SearchOptions & memo::soDown) ? doc.SelEnd() : doc.SelStart();
  std::string text = doc.Text();
  size_t caret = from;
  if (memo::ReplaceEvery(text, SearchText, ReplaceText, SearchOptions, from, caret) > 0)
    Editor->Rewrite(text, caret);
  // As the last search of a replacement at a time ends.
  SetStatus(U("検索文字列  ' ") + FromSjis(SearchText) + " '" + "\r\n" + U("は見つかりませんでした"));
}

int TTrMemoForm::AskReplaceBox(const QString& question) {
  QMessageBox box(QMessageBox::Question, U("確認"), question, QMessageBox::NoButton, this);
  box.addButton(QMessageBox::Yes)->setText(U("はい(&Y)"));
  box.addButton(QMessageBox::No)->setText(U("いいえ(&N)"));
  box.addButton(QMessageBox::Cancel)->setText(U("キャンセル"));
  box.addButton(QMessageBox::YesToAll)->setText(U("すべて(&A)"));
  box.adjustSize();
  const QPoint caret = Editor->viewport()->mapToGlobal(
      Editor->PointOf(Editor->Doc().CaretRow(), Editor->Doc().CaretColumn()));
  const int rowHeight = Editor->RowHeight();
  // Within the screen the notes are on, which need not start at the
  // desktop's origin (a second monitor).
  const QScreen* on = screen() ? screen() : QGuiApplication::primaryScreen();
  const QRect area = on ? on->geometry() : QRect(0, 0, 800, 600);
  int top = caret.y() - box.height() - rowHeight;
  if (top < area.top()) top = caret.y() + rowHeight;
  int left = caret.x() + 2;
  const int right = area.x() + area.width();
  if (left + box.width() > right) left = right - box.width() - 4;
  box.move(left, top);
  box.exec();
  auto* clicked = box.clickedButton();
  const int answer = clicked ? int(box.standardButton(clicked)) : int(QMessageBox::Cancel);
  return answer;
}

void TTrMemoForm::ReplaceAction() {
  Editor->setFocus();
  SearchText.clear();
  ReplaceText.clear();
  SearchOptions = 0;
  const bool accepted = replaceDialog(SearchText, ReplaceText, SearchOptions);
  dialogClosed_ = true;
  if (!accepted) {
    SearchText.clear();
    ReplaceText.clear();
    SearchOptions = 0;
    return;
  }
  const TEditor::HitStyle noted = Editor->hitStyle;
  if (noted == TEditor::hsCaret) Editor->hitStyle = TEditor::hsDraw;
  for (;;) {
    if ((SearchOptions & memo::soReplaceAll) && !(SearchOptions & memo::soReplaceConfirm)) {
      ReplaceRest();
      break;
    }
    if (!FindNextInEditor()) break;
    if (SearchOptions & memo::soReplaceConfirm) {
      const QString question = " " + FromSjis(SearchText) + " " + U("  を") + "\r\n" + " " +
                               FromSjis(ReplaceText) + " " + U("  に 置き換えますか？");
      const int answer = confirmReplace(question);
      dialogClosed_ = true;
      if (answer == QMessageBox::Yes) {
        ReplaceHit();
      } else if (answer == QMessageBox::YesToAll) {
        ReplaceHit();
        SearchOptions |= memo::soReplaceAll;
        SearchOptions &= uint16_t(~memo::soReplaceConfirm);
      } else if (answer != QMessageBox::No) {
        break;
      }
    } else {
      ReplaceHit();
    }
    if (!(SearchOptions & memo::soReplaceAll)) break;
  }
  Editor->hitStyle = noted;
}

bool TTrMemoForm::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::KeyPress || e->type() == QEvent::MouseButtonPress) dialogClosed_ = false;
  if (e->type() == QEvent::ShortcutOverride) {
    // The window's own shortcuts win over the text controls' key bindings.
    const auto* k = static_cast<QKeyEvent*>(e);
    const QKeySequence seq(k->keyCombination());
    for (QAction* a : actions()) {
      if (!a->shortcut().isEmpty() && a->shortcut().matches(seq) == QKeySequence::ExactMatch) {
        return true;
      }
    }
    return false;
  }
  if (o == ToolBar && e->type() == QEvent::MouseButtonDblClick) {
    ToggleTopicPane();
    return true;
  }
  if (e->type() != QEvent::KeyPress) return false;
  const auto* k = static_cast<QKeyEvent*>(e);
  if (k->key() == Qt::Key_Tab && k->modifiers() == Qt::ControlModifier) {
    if (o == ListBox) Memo->setFocus();
    else if (o == Memo) Editor->setFocus();
    else if (o == Editor) ListBox->setFocus();
    return true;
  }
  const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
  if (enter && o == Memo) {
    const std::string sel = SelectionOf(Memo);
    if (!sel.empty()) {
      Sound(1);
      Editor->AppendText("<quote>\r\n" + sel + "\r\n</quote>");
      Editor->ScrollCaret();
      SetStatus(U("メモの選択範囲を引用し、エディタの行末に挿入しました."));
      Editor->setFocus();
    }
    return true;
  }
  if (enter && o == ListBox && ListBox->currentItem()) {
    // The topic with only the focus mark (none chosen since the rebuild)
    // is chosen first, so the notes go there.
    if (!ListBox->currentItem()->isSelected()) {
      ListBox->currentItem()->setSelected(true);
      TopicClick();
    }
    Sound(1);
    SetStatus(ListBox->currentItem()->text() + U(" (エディタにフォーカスを移しました)"));
    Editor->setFocus();
    return true;
  }
  if (o == ListBox && !enter) {
    // A topic chosen with the keys is a click on it: the notes go there.
    const int before = ListBox->currentRow();
    static_cast<QObject*>(ListBox)->event(e);
    if (ListBox->currentRow() != before && ListBox->currentItem()) TopicClick();
    return true;
  }
  return false;
}
