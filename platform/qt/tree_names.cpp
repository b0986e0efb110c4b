/*
 * Handles the sideways view of a tree: one function fixes the least width of column 0 from its
 * contents, the other scrolls to an item by a computed shift.
 */
#include "platform/qt/tree_names.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>
#include <algorithm>

namespace plat {

void ShowWholeNames(QTreeWidget* tree) {
  QHeaderView* header = tree->header();
  header->setStretchLastSection(false);
  // A minimum left by an earlier call would keep the column from shrinking to its present
  // contents.
  header->setMinimumSectionSize(0);
  tree->resizeColumnToContents(0);
  header->setMinimumSectionSize(tree->columnWidth(0));
  header->setStretchLastSection(true);
}

void BringNameInSight(QTreeWidget* tree, QTreeWidgetItem* item) {
  if (!item) return;
  const QRect r = tree->visualItemRect(item);
  if (!r.isValid()) return;
  const int icon = tree->iconSize().isValid() ? tree->iconSize().width()
                                              : tree->style()->pixelMetric(QStyle::PM_SmallIconSize);
  // The icon, its margins and the name.
  const int needed = icon + 8 + tree->fontMetrics().horizontalAdvance(item->text(0));
  const int view = tree->viewport()->width();
  // With left 30, needed 200 and view 100, min(30, 130) scrolls by 30, so the icon stays in sight.
  int shift = 0;
  if (r.left() < 0)
    shift = r.left();
  else if (r.left() + needed > view)
    shift = std::min(r.left(), r.left() + needed - view);
  if (shift != 0) tree->horizontalScrollBar()->setValue(tree->horizontalScrollBar()->value() + shift);
}

}  // namespace plat
