// The load dialog's window.
#pragma once
#include "platform/qt/lazy_dialog.h"
#include <vector>

#include "player/load_form_logic.h"

class QCheckBox;
class QListWidget;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;

// MainWindow handles this window as a plain QDialog to show, raise, centre and close it; through
// ISaveFormView a caller can refresh, hide or focus it without knowing its widgets.
class TLoadForm : public plat::LazyDialog, public ISaveFormView {
  Q_OBJECT
 public:
  explicit TLoadForm(QWidget* parent = nullptr);
  ~TLoadForm() override;

  // ISaveFormView
  void Refresh() override;
  void HideForm() override;
  void SetFocus(SaveFocus control) override;


  // The control pointers start null, so nothing may use them before they are assigned.
  QTreeWidget* TreeView = nullptr;
  QSplitter* Splitter1 = nullptr;
  QListWidget* ListBox = nullptr;
  QPushButton* btLoad = nullptr;
  QCheckBox* chHozonClose = nullptr;
  QPushButton* btClose = nullptr;
  QStatusBar* StatusBar = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  // MainWindow::Terminate closes an open load dialog with close(), which arrives here.
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Escape comes here, and QDialog's own closeEvent calls it too while the dialog is visible.
  void reject() override;

 private:
  TLoadFormLogic* Logic();
  void Build() override;
  void SyncFromControls();
  // The vector frees nothing itself: an item that its tree deletes, as clear() does, leaves a
  // dangling pointer here.
  std::vector<QTreeWidgetItem*> items_;
  bool refreshing_ = false;
};
