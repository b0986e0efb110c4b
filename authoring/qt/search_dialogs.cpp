/*
 * Runs two modal dialogs that collect a search text, or a search and a replacement text, with
 * their options, and hands them to the caller as Shift-JIS strings and one option word. Each
 * constructor builds its widgets first and then fills them from the files under saveDir. OK, or
 * All when replacing, moves the field texts into the result members and the histories, writes the
 * files and only then closes the dialog. The Show functions read the results out of the closed
 * dialog before it is destroyed. Both dialogs use the same settings and the same search.lst, so
 * what one stores the other shows when it next opens.
 */
#include "authoring/qt/search_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/qt/sjis_limit.h"
#include "platform/sjis.h"

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }
QString Q(const std::string& sjis) { return QString::fromStdString(plat::SjisToUtf8(sjis)); }

// The field's text in Shift-JIS; empty when it holds characters that
// Shift-JIS cannot carry, so such a text is never searched for or stored.
std::string FieldText(const QComboBox* box) {
  bool ok = false;
  std::string s = plat::Utf8ToSjis(box->currentText().toStdString(), &ok);
  return ok ? s : std::string();
}

void FillHistory(QComboBox* box, const std::vector<std::string>& history) {
  // Clearing also empties the edit line, so a caller that still needs the typed text must read it
  // first, as TakeField does. Adding to the emptied box then makes the first entry current.
  box->clear();
  for (const std::string& h : history) box->addItem(Q(h));
}

// The box is created without a parent; the dialog owns it once it is added to the dialog's grid.
QComboBox* HistoryBox(int width) {
  auto* box = new QComboBox;
  box->setEditable(true);
  // Enter in the field adds no item by itself. Entries come from the history vectors through
  // FillHistory, so list and vector stay in step.
  box->setInsertPolicy(QComboBox::NoInsert);
  // A typed text is kept as typed: a history entry that differs only in
  // case neither completes it nor takes its place when the field is left.
  box->completer()->setCaseSensitivity(Qt::CaseSensitive);
  box->setFixedWidth(width);
  // The histories and the notes hold Shift-JIS: a character it lacks is
  // not taken.
  box->setValidator(new plat::SjisCharsValidator(box));
  return box;
}

// Plain pointers for handing the new widgets to a constructor; the struct owns nothing. The check
// boxes belong to the group box, and the group box to the dialog once it is laid out.
struct OptionBoxes {
  QGroupBox* group;
  QCheckBox* matchCase;
  QCheckBox* wholeWord;
  QCheckBox* zenkaku;
  QCheckBox* crlf;
};

OptionBoxes MakeOptions() {
  OptionBoxes o;
  o.group = new QGroupBox(U(" ｵﾌﾟｼｮﾝ "));
  auto* l = new QVBoxLayout(o.group);
  l->setContentsMargins(6, 2, 6, 4);
  l->setSpacing(2);
  o.matchCase = new QCheckBox(U("大/小文字の区別(&C)"));
  o.wholeWord = new QCheckBox(U("単語単位で探す(&W)"));
  o.zenkaku = new QCheckBox(U("全角・半角を区別しない(&Z)"));
  o.crlf = new QCheckBox(U("改行・スペースを無視(&L)"));
  for (QCheckBox* b : {o.matchCase, o.wholeWord, o.zenkaku, o.crlf}) l->addWidget(b);
  return o;
}

// The two button pointers are references, so the dialog's own dirUp and dirDown members are set
// here.
QGroupBox* MakeDirection(const char* up, const char* down, QRadioButton*& upButton,
                         QRadioButton*& downButton) {
  auto* g = new QGroupBox(U(" 検索方向 "));
  auto* l = new QVBoxLayout(g);
  l->setContentsMargins(6, 2, 6, 4);
  l->setSpacing(2);
  upButton = new QRadioButton(U(up));
  downButton = new QRadioButton(U(down));
  // The layout gives both buttons the group box as parent, and sharing a parent is what makes them
  // exclude each other.
  l->addWidget(upButton);
  l->addWidget(downButton);
  downButton->setChecked(true);
  return g;
}

// The dialogs' face and size: "ＭＳ Ｐゴシック" 12 px in the given client
// area, grown where the installed face needs more room than that.
void SetDialogFont(QDialog* d) {
  QFont f(U("ＭＳ Ｐゴシック"));
  f.setPixelSize(12);
  d->setFont(f);
}

void FitDialog(QDialog* d, QSize client) {
  // The layout must be worked out now, because the dialog has not been shown yet. Call this after
  // the font is set and the widgets are added, or the minimum is measured too early.
  d->layout()->activate();
  // Width and height grow separately: a client area of 418 x 159 with a layout minimum of 430 x
  // 150 gives 430 x 159.
  d->setFixedSize(client.expandedTo(d->layout()->totalMinimumSize()));
}

// Below the text fields: the options, the direction and a column of
// buttons, side by side.
QHBoxLayout* LowerRow(QGroupBox* options, QGroupBox* direction, QDialogButtonBox* buttons) {
  auto* row = new QHBoxLayout;
  // The options take the spare width; the direction and the buttons keep their own width at the
  // top of the row.
  row->addWidget(options, 1);
  row->addWidget(direction, 0, Qt::AlignTop);
  buttons->setOrientation(Qt::Vertical);
  row->addWidget(buttons, 0, Qt::AlignTop);
  return row;
}

void ApplySettings(const memo::SearchSettings& s, QCheckBox* mc, QCheckBox* ww, QCheckBox* zk,
                   QCheckBox* cr, QRadioButton* up, QRadioButton* down) {
  mc->setChecked(s.matchCase);
  ww->setChecked(s.wholeWord);
  zk->setChecked(s.noMatchZenkaku);
  cr->setChecked(s.includeCRLF);
  // The buttons still stand as MakeDirection left them, with down checked, so each case has to set
  // the state it wants.
  if (s.direction == 1) {
    down->setChecked(true);
  } else if (s.direction == 0) {
    up->setChecked(true);
  } else {
    // No item selected: a backward search.
    up->setAutoExclusive(false);
    down->setAutoExclusive(false);
    // Qt refuses to uncheck the checked button of an exclusive group, so exclusivity is off while
    // both are cleared. It must come back afterwards, or a later click could leave both checked.
    up->setChecked(false);
    down->setChecked(false);
    up->setAutoExclusive(true);
    down->setAutoExclusive(true);
  }
}

// Tab enters the direction at its chosen item, as in the system's dialogs;
// the arrow keys still go between the items.
void TabToChosenDirection(QRadioButton* up, QRadioButton* down) {
  // The pointers are captured by value because the lambda stays connected after this function
  // returns.
  auto update = [up, down] {
    // With nothing chosen both buttons accept Tab; otherwise neither would, and the direction
    // could not be reached with that key.
    const bool none = !up->isChecked() && !down->isChecked();
    up->setFocusPolicy(none || up->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    down->setFocusPolicy(none || down->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
  };
  // Changing the choice toggles both buttons in turn. Each signal recomputes both policies from
  // the current states, so the last one leaves them right.
  QObject::connect(up, &QRadioButton::toggled, up, update);
  QObject::connect(down, &QRadioButton::toggled, down, update);
  // The signals report only later changes, so the state present now is applied by hand.
  update();
}

// The reverse of ApplySettings: down gives 1, up gives 0 and neither gives -1, so an unset
// direction is still unset after saving and loading.
int Direction(const QRadioButton* up, const QRadioButton* down) {
  return down->isChecked() ? 1 : up->isChecked() ? 0 : -1;
}

// The options as the check boxes and direction buttons show them.
memo::SearchSettings ReadSettings(const QCheckBox* mc, const QCheckBox* ww, const QCheckBox* zk,
                                  const QCheckBox* cr, const QRadioButton* up,
                                  const QRadioButton* down) {
  memo::SearchSettings s;
  s.matchCase = mc->isChecked();
  s.wholeWord = ww->isChecked();
  s.noMatchZenkaku = zk->isChecked();
  s.includeCRLF = cr->isChecked();
  s.direction = Direction(up, down);
  return s;
}

// Takes a non-empty field text into `out` and to the top of its history.
void TakeField(QComboBox* box, std::vector<std::string>& history, std::string& out) {
  // Copied before FillHistory clears the box, which would take the typed text with it.
  const std::string text = FieldText(box);
  // `out` keeps its old value here. In a fresh dialog that is empty, which the Show functions
  // treat as no result.
  if (text.empty()) return;
  out = text;
  memo::PushHistory(history, out);
  FillHistory(box, history);
  box->setCurrentIndex(0);
}

}  // namespace

TFormSearch::TFormSearch(std::string saveDir, QWidget* parent)
    : QDialog(parent), saveDir_(std::move(saveDir)) {
  setWindowTitle(U("検索"));
  SetDialogFont(this);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(8, 8, 8, 8);
  auto* label = new QLabel(U("検索文字列(&T):"));
  grid->addWidget(label, 0, 0);
  ComboBox1 = HistoryBox(300);
  label->setBuddy(ComboBox1);
  grid->addWidget(ComboBox1, 0, 1, Qt::AlignLeft);
  OptionBoxes o = MakeOptions();
  chkMatchCase = o.matchCase;
  chkWholeWord = o.wholeWord;
  chkNoMatchZenkaku = o.zenkaku;
  chkIncludeCRLF = o.crlf;
  QGroupBox* dir = MakeDirection("後方 [↑] (&B)", "前方 [↓] (&D)", dirUp, dirDown);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  btnOK = buttons->button(QDialogButtonBox::Ok);
  btnCancel = buttons->button(QDialogButtonBox::Cancel);
  grid->addLayout(LowerRow(o.group, dir, buttons), 1, 0, 1, 2);
  grid->setRowStretch(1, 1);
  FitDialog(this, QSize(418, 159));
  // Each call places its second widget right after its first, so the calls must follow the chain:
  // field, OK, Cancel, direction, options.
  setTabOrder(ComboBox1, btnOK);
  setTabOrder(btnOK, btnCancel);
  setTabOrder(btnCancel, dirUp);
  setTabOrder(dirUp, dirDown);
  setTabOrder(dirDown, chkMatchCase);
  // The handler runs before accept(), so SearchText is set and the files are written by the time
  // exec() returns.
  connect(btnOK, &QPushButton::clicked, this, [this] {
    btnOKClick();
    accept();
  });
  // Cancel stores nothing: changed options and typed text are dropped with the dialog.
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  LoadSearchDialogOptions();
  TabToChosenDirection(dirUp, dirDown);
  ComboBox1->setFocus();
}

void TFormSearch::LoadSearchDialogOptions() {
  ApplySettings(memo::LoadSearchSettings(saveDir_), chkMatchCase, chkWholeWord, chkNoMatchZenkaku,
                chkIncludeCRLF, dirUp, dirDown);
  // The name is appended without a separator, so saveDir_ has to end with one for the file to lie
  // inside that folder.
  History = memo::LoadHistory(saveDir_ + "search.lst");
  FillHistory(ComboBox1, History);
  if (!History.empty()) ComboBox1->setCurrentIndex(0);
}

memo::SearchSettings TFormSearch::Settings() const {
  return ReadSettings(chkMatchCase, chkWholeWord, chkNoMatchZenkaku, chkIncludeCRLF, dirUp,
                      dirDown);
}

void TFormSearch::SaveSearchDialogOptions() {
  memo::SaveSearchSettings(saveDir_, Settings());
  memo::SaveHistory(saveDir_ + "search.lst", History);
}

void TFormSearch::btnOKClick() {
  // Must come before saving, or the new text would be missing from search.lst. With an empty field
  // the options are stored all the same.
  TakeField(ComboBox1, History, SearchText);
  SaveSearchDialogOptions();
}

uint16_t TFormSearch::GetSearchDialogOptions() const { return memo::SearchDialogOptions(Settings()); }

TFormReplace::TFormReplace(std::string saveDir, QWidget* parent)
    : QDialog(parent), saveDir_(std::move(saveDir)) {
  setWindowTitle(U("置換"));
  SetDialogFont(this);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(8, 8, 8, 8);
  auto* searchLabel = new QLabel(U("検索する文字列(&T):"));
  grid->addWidget(searchLabel, 0, 0);
  ComboBox1 = HistoryBox(284);
  searchLabel->setBuddy(ComboBox1);
  grid->addWidget(ComboBox1, 0, 1, Qt::AlignLeft);
  auto* replaceLabel = new QLabel(U("置換える文字列(&R):"));
  grid->addWidget(replaceLabel, 1, 0);
  ComboBox2 = HistoryBox(284);
  replaceLabel->setBuddy(ComboBox2);
  grid->addWidget(ComboBox2, 1, 1, Qt::AlignLeft);
  OptionBoxes o = MakeOptions();
  chkMatchCase = o.matchCase;
  chkWholeWord = o.wholeWord;
  chkNoMatchZenkaku = o.zenkaku;
  chkIncludeCRLF = o.crlf;
  chkReplaceConfirm = new QCheckBox(U("置換え動作の確認(&P)"));
  // Shares the group with the four common options but is not part of SearchSettings, so its state
  // is not stored.
  o.group->layout()->addWidget(chkReplaceConfirm);
  QGroupBox* dir = MakeDirection("後方 ↑ (&B)", "前方 ↓ (&D)", dirUp, dirDown);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  btnOK = buttons->button(QDialogButtonBox::Ok);
  // Stands below OK in the column.
  btnAll = buttons->addButton(U("すべて置換(&A)"), QDialogButtonBox::AcceptRole);
  btnCancel = buttons->button(QDialogButtonBox::Cancel);
  grid->addLayout(LowerRow(o.group, dir, buttons), 2, 0, 1, 2);
  grid->setRowStretch(2, 1);
  FitDialog(this, QSize(442, 215));
  setTabOrder(ComboBox1, ComboBox2);
  setTabOrder(ComboBox2, btnOK);
  setTabOrder(btnOK, btnAll);
  setTabOrder(btnAll, btnCancel);
  setTabOrder(btnCancel, dirUp);
  setTabOrder(dirUp, dirDown);
  setTabOrder(dirDown, chkMatchCase);
  connect(btnOK, &QPushButton::clicked, this, [this] {
    btnOKClick();
    accept();
  });
  // ResultAll is 2, apart from Accepted (1) and Rejected (0), so the caller of exec() has to test
  // for it as well.
  connect(btnAll, &QPushButton::clicked, this, [this] {
    btnAllClick();
    done(ResultAll);
  });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  LoadReplaceDialogOptions();
  TabToChosenDirection(dirUp, dirDown);
  // Confirmation starts switched on at every opening, whatever was chosen last time.
  chkReplaceConfirm->setChecked(true);
  // Filling the list made its first entry current. The field is blanked so that an old replacement
  // is not used unnoticed; the history stays in the drop-down list.
  ComboBox2->setEditText(QString());
  ComboBox1->setFocus();
}

void TFormReplace::LoadReplaceDialogOptions() {
  ApplySettings(memo::LoadSearchSettings(saveDir_), chkMatchCase, chkWholeWord, chkNoMatchZenkaku,
                chkIncludeCRLF, dirUp, dirDown);
  SearchHistory = memo::LoadHistory(saveDir_ + "search.lst");
  ReplaceHistory = memo::LoadHistory(saveDir_ + "replace.lst");
  FillHistory(ComboBox1, SearchHistory);
  FillHistory(ComboBox2, ReplaceHistory);
  if (!SearchHistory.empty()) ComboBox1->setCurrentIndex(0);
}

memo::SearchSettings TFormReplace::Settings() const {
  return ReadSettings(chkMatchCase, chkWholeWord, chkNoMatchZenkaku, chkIncludeCRLF, dirUp,
                      dirDown);
}

void TFormReplace::SaveReplaceDialogOptions() {
  memo::SaveSearchSettings(saveDir_, Settings());
  memo::SaveHistory(saveDir_ + "search.lst", SearchHistory);
  memo::SaveHistory(saveDir_ + "replace.lst", ReplaceHistory);
}

// The fields are taken independently: with a search text but no replacement, the search text still
// enters its history and the options are saved, although ShowReplaceDialog then returns false.
void TFormReplace::AcceptReplaceDialog() {
  TakeField(ComboBox1, SearchHistory, SearchText);
  TakeField(ComboBox2, ReplaceHistory, ReplaceText);
  SaveReplaceDialogOptions();
}

void TFormReplace::btnOKClick() {
  AcceptReplaceDialog();
  // ReplaceMode starts at 0 in each new dialog, and the button pressed adds its flag.
  // GetReplaceDialogOptions passes it on, which is how the caller tells one replacement from all.
  ReplaceMode |= memo::soReplace;
}

void TFormReplace::btnAllClick() {
  AcceptReplaceDialog();
  ReplaceMode |= memo::soReplaceAll;
}

uint16_t TFormReplace::GetReplaceDialogOptions() const {
  return memo::ReplaceDialogOptions(Settings(), ReplaceMode, chkReplaceConfirm->isChecked());
}

bool ShowSearchDialog(const std::string& saveDir, QWidget* parent, std::string& text,
                      uint16_t& options) {
  text.clear();
  options = 0;
  TFormSearch dialog(saveDir, parent);
  // OK with an empty field, or one that does not convert, counts as cancelled for the caller.
  if (dialog.exec() != QDialog::Accepted || dialog.SearchText.empty()) return false;
  text = dialog.SearchText;
  // Closing only hides the dialog; its check boxes can be read until this function returns.
  options = dialog.GetSearchDialogOptions();
  return true;
}

bool ShowReplaceDialog(const std::string& saveDir, QWidget* parent, std::string& text,
                       std::string& replacement, uint16_t& options) {
  text.clear();
  replacement.clear();
  options = 0;
  TFormReplace dialog(saveDir, parent);
  const int result = dialog.exec();
  if (result != QDialog::Accepted && result != TFormReplace::ResultAll) return false;
  // An empty replacement ends here too, so this dialog cannot be used to delete the matches.
  if (dialog.SearchText.empty() || dialog.ReplaceText.empty()) return false;
  text = dialog.SearchText;
  replacement = dialog.ReplaceText;
  options = dialog.GetReplaceDialogOptions();
  return true;
}
