// The card composer window: shows the state of TCardComposer and hands its
// events to it.
#pragma once
#include "platform/qt/lazy_dialog.h"
#include <QIcon>
#include <memory>
#include <vector>

#include "authoring/card_composer.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

class TCardForm : public plat::LazyDialog, public ICardView {
  Q_OBJECT
 public:
  // FormCreate: needs the main window's record (MainForm). The controls
  // below are made when the window is first shown; until then the composer
  // works without a view.
  explicit TCardForm(QWidget* parent = nullptr);
  ~TCardForm() override;

  TCardComposer& Composer() { return *composer_; }

  // ICardView
  void Changed(unsigned parts) override;
  void CloseWindow() override;

  // The window's controls.
  QLabel* CardWinImage = nullptr;
  QLabel* CardImage1 = nullptr;
  QLabel* CardImage2 = nullptr;
  QLabel* CardImage3 = nullptr;
  QTreeWidget* SelectListView = nullptr;
  QLineEdit* SearchEdit = nullptr;
  QPushButton* SearchBitBtn = nullptr;
  QTreeWidget* CardTreeView = nullptr;
  QTreeWidget* SearchListView = nullptr;
  QWidget* CardBasePanel = nullptr;
  QLabel* CardBGImage = nullptr;
  QLineEdit* CardDetailTitleEdit = nullptr;
  QLineEdit* CardDetailSeenEdit = nullptr;
  QPlainTextEdit* CardDetailPlotMemo = nullptr;
  QPlainTextEdit* CardDetailKeywordMemo = nullptr;
  QLineEdit* CardDetailFeelEdit = nullptr;
  QLineEdit* CardDetailXtoXEdit = nullptr;
  QLabel* CardLabel = nullptr;
  QLabel* GaugeImage = nullptr;
  QPushButton* OKBitBtn = nullptr;
  QPushButton* SaveBitBtn = nullptr;
  QPushButton* LoadBitBtn = nullptr;
  QTimer* Timer = nullptr;
  QMenu* CardTreePopupMenu = nullptr;
  QAction* SearchADDAction = nullptr;
  QAction* SearchDELAction = nullptr;
  QMenu* SearchPopupMenu = nullptr;
  // The seven "add under a category" items, in category order.
  QAction* SearchBT[7] = {};
  // One icon per tree level (0, 1, 2).
  QIcon CardTreeImageList[3];

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  void mousePressEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build() override;
  void BuildControls();
  void ConnectEvents();
  void ShowTree();
  void ShowTreeSelection();
  void ShowResults();
  int SelectedRow(QTreeWidget* list) const;
  int NodeIndex(QTreeWidgetItem* item) const;
  void OpenSearchPopup();
  void OpenTreePopup(const QPoint& global);
  std::unique_ptr<TCardComposer> composer_;
  std::vector<QTreeWidgetItem*> nodes_;
  bool syncing_ = false;
  // The tree's change of its chosen node is being handed to the composer.
  bool treeChanging_ = false;
  // A key was pressed in (or moved the focus to) the result list [0] and the
  // slot list [1] since its last handled release.
  bool keyPressed_[2] = {false, false};
};
