// The category tree and the entry list that the save and load windows share,
// bound to their logic (TSaveFormLogic or TLoadFormLogic, whose tree and list
// fields and handlers have the same names).
#pragma once
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "platform/qt/tree_names.h"

namespace save_list {

// A focus moved by a key shows as one moved by Tab: the button or list that
// a key handed the keys to draws its focus frame.
inline void ShowKeyFocus(QWidget* w) { w->window()->setAttribute(Qt::WA_KeyboardFocusChange); }

// The list of saves. While it has the keys and no entry is chosen (none
// held yet, or none picked among those held), it draws a focus frame of its
// own, so the keys are seen to be there; a chosen entry carries the frame.
class SaveList : public QListWidget {
 protected:
  void paintEvent(QPaintEvent* event) override {
    QListWidget::paintEvent(event);
    if (!hasFocus()) return;
    const QModelIndex current = currentIndex();
    if (current.isValid() && selectionModel()->isSelected(current)) return;
    QPainter p(viewport());
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.drawRect(viewport()->rect().adjusted(1, 1, -2, -2));
  }
  void focusInEvent(QFocusEvent* event) override {
    QListWidget::focusInEvent(event);
    viewport()->update();
  }
  void focusOutEvent(QFocusEvent* event) override {
    QListWidget::focusOutEvent(event);
    viewport()->update();
  }
};

// Only the left button chooses: a right or middle press leaves the entry
// chosen. A left press on the list's empty space, below its items, selects
// nothing and counts as a click of the list.
class EmptySpaceClick : public QObject {
 public:
  EmptySpaceClick(QListWidget* list, std::function<void()> click)
      : QObject(list), list_(list), click_(std::move(click)) {
    list->viewport()->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
      return false;
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return true;
    if (event->type() != QEvent::MouseButtonPress) return false;
    const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
    if (list_->indexAt(at).isValid()) return false;
    list_->setCurrentRow(-1);
    list_->clearSelection();
    click_();
    return true;
  }

 private:
  QListWidget* list_;
  std::function<void()> click_;
};

// Enter presses the button that has the keys, as Space does. No button is
// the dialog's default, so Enter in the other controls presses none.
class EnterPresses : public QObject {
 public:
  explicit EnterPresses(QPushButton* button) : QObject(button), button_(button) {
    button->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* e = static_cast<QKeyEvent*>(event);
    if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter) return false;
    if ((e->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    if (button_->isEnabled()) {
      ShowKeyFocus(button_);
      button_->click();
    }
    return true;
  }

 private:
  QPushButton* button_;
};

// A button pressed by its underlined letter (Alt+letter) shows the window's
// focus frames, as a move by Tab does: the keys that the press hands on to
// another control are seen there.
class MnemonicShowsFocus : public QObject {
 public:
  explicit MnemonicShowsFocus(QWidget* button) : QObject(button), button_(button) {
    button->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Shortcut) ShowKeyFocus(button_);
    return false;
  }

 private:
  QWidget* button_;
};

// Connects the tree's node changes and the list's clicks, key moves and
// double clicks to the logic. `logic` returns the logic or nullptr; `sync`
// copies the window's controls into it first. Nothing is passed on while
// `refreshing`.
template <class LogicFn, class SyncFn>
void Connect(QDialog* owner, QTreeWidget* tree, QListWidget* list, const bool& refreshing,
             const std::vector<QTreeWidgetItem*>& items, LogicFn logic, SyncFn sync) {
  QObject::connect(tree, &QTreeWidget::currentItemChanged, owner,
                   [&refreshing, &items, logic, sync](QTreeWidgetItem* item, QTreeWidgetItem*) {
                     auto* l = logic();
                     if (!l || refreshing) return;
                     const auto it = std::find(items.begin(), items.end(), item);
                     l->SelectedNode = it == items.end() ? -1 : int(it - items.begin());
                     sync();
                     l->TreeViewChange();
                   });
  // A click, or a move of the selection by keys, is the list's click.
  auto listClick = [&refreshing, list, logic, sync]() {
    auto* l = logic();
    if (!l || refreshing) return;
    l->ItemIndex = list->currentRow();
    sync();
    l->ListBoxClick();
  };
  // Taking the keys makes the first item current without choosing it: only
  // a move that selects an item counts.
  QObject::connect(list, &QListWidget::currentRowChanged, owner, [list, listClick](int row) {
    if (row >= 0 && !list->item(row)->isSelected()) return;
    if (QApplication::mouseButtons() == Qt::NoButton) listClick();
  });
  QObject::connect(list, &QListWidget::itemClicked, owner,
                   [listClick](QListWidgetItem*) { listClick(); });
  new EmptySpaceClick(list, listClick);
  QObject::connect(list, &QListWidget::itemDoubleClicked, owner,
                   [logic, sync](QListWidgetItem*) {
                     if (auto* l = logic()) {
                       sync();
                       l->ListBoxDblClick();
                     }
                   });
}

// Shows the logic's tree and list: `icon`(i, selected) gives node i's icon.
template <class Logic, class IconFn>
void Show(QTreeWidget* tree, QListWidget* list, const Logic& l,
          std::vector<QTreeWidgetItem*>& items, IconFn icon) {
  const bool filled = FillCategoryTree(tree, l.Nodes, items);
  // Only a node whose icon changes is touched: each change lays the tree out
  // again.
  for (size_t i = 0; i < items.size(); ++i) {
    const QIcon next = icon(i, int(i) == l.SelectedNode);
    if (items[i]->icon(0).cacheKey() != next.cacheKey()) items[i]->setIcon(0, next);
  }
  // A long name is shown whole; sized once the tree is filled.
  if (filled) plat::ShowWholeNames(tree);
  QTreeWidgetItem* current = l.SelectedNode >= 0 && size_t(l.SelectedNode) < items.size()
                                 ? items[size_t(l.SelectedNode)]
                                 : nullptr;
  tree->setCurrentItem(current);
  // The chosen category is seen, however deep and long its name.
  plat::BringNameInSight(tree, current);
  if (list->count() != l.ListCount) {
    list->clear();
    for (int i = 0; i < l.ListCount; ++i) list->addItem(QString());
  }
  // Set through the view: the list taking the keys later makes no entry
  // current, and Down then goes to the first entry.
  list->setCurrentIndex(l.ItemIndex >= 0 ? list->model()->index(l.ItemIndex, 0) : QModelIndex());
  list->viewport()->update();
}

// Passes Enter and typed keys of the tree, and Enter of the list, to the
// logic. Empty when the event is not one of them; otherwise whether the key
// was consumed.
template <class Logic, class SyncFn>
std::optional<bool> RouteKey(QObject* watched, QEvent* event, QTreeWidget* tree,
                             QListWidget* list, Logic& l, SyncFn sync) {
  if (event->type() != QEvent::KeyPress) return std::nullopt;
  auto* e = static_cast<QKeyEvent*>(event);
  const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
  if (enter && (watched == tree || watched == list)) ShowKeyFocus(tree);
  if (watched == tree && (enter || !e->text().isEmpty())) {
    char key = enter ? '\r' : e->text().at(0).toLatin1();
    l.TreeViewKeyPress(key);
    return key == 0;
  }
  if (watched == list && enter) {
    sync();
    char key = '\r';
    l.ListBoxKeyPress(key);
    return key == 0;
  }
  return std::nullopt;
}

}  // namespace save_list
