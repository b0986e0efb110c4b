// The save dialog's window and the pieces it shares with the load dialog:
// the category tree and the owner-drawn list of saves.
#pragma once
#include "platform/qt/lazy_dialog.h"
#include <QStyledItemDelegate>
#include <functional>
#include <vector>

#include "player/save_form_logic.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;

// Draws list item k from the entry lines of a dialog's logic: thumbnail,
// shadowed comment in `commentColour`, date and category, the save number
// and an underline in `lineColour`.
class TSaveEntryDelegate : public QStyledItemDelegate {
 public:
  TSaveEntryDelegate(const TSaveFiles& files, QColor commentColour, QColor lineColour,
                     QObject* parent);
  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  const TSaveFiles& files_;
  QColor comment_, line_;
};

// Fills a tree widget with the category nodes (item i is node i) unless it
// holds them already; returns the items in node order, and whether the tree
// was filled anew.
bool FillCategoryTree(QTreeWidget* tree, const std::vector<TCategoryNode>& nodes,
                      std::vector<QTreeWidgetItem*>& items);
// The four tree icons: category, selected, target, selected target.
QIcon CategoryIcon(int index);

class TSaveForm : public plat::LazyDialog, public ISaveFormView {
  Q_OBJECT
 public:
  explicit TSaveForm(QWidget* parent = nullptr);
  ~TSaveForm() override;

  // ISaveFormView
  void Refresh() override;
  void HideForm() override;
  void SetFocus(SaveFocus control) override;


  QTreeWidget* TreeView = nullptr;
  QSplitter* Splitter = nullptr;
  QListWidget* ListBox = nullptr;
  QGroupBox* GroupBox = nullptr;
  QLabel* Image = nullptr;
  QLabel* lbSaveComment = nullptr;
  QPlainTextEdit* SaveMemo = nullptr;
  QLineEdit* edSaveComment = nullptr;
  QPushButton* btNew = nullptr;
  QPushButton* btUwakaki = nullptr;
  QPushButton* btClose = nullptr;
  QCheckBox* CheckBox = nullptr;
  QStatusBar* StatusBar = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void reject() override;

 private:
  TSaveFormLogic* Logic();
  void Build() override;
  void SyncFromControls();
  std::vector<QTreeWidgetItem*> items_;
  bool refreshing_ = false;
};
