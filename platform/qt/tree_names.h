// Trees of one unnamed column whose long names are shown whole.
#pragma once

class QTreeWidget;
class QTreeWidgetItem;

namespace plat {

// Sizes the tree's column, which fills the tree's width, to at least the
// widest name with its icon and indentation: a long name is shown whole and
// the tree scrolls sideways to it, where it was cut short. Call it once the
// tree is filled.
void ShowWholeNames(QTreeWidget* tree);

// Scrolls the tree sideways, as little as it can, so that the item's icon
// and as much of its name as the tree's width holds are in sight: a deep
// node with a long name is seen when it is chosen.
void BringNameInSight(QTreeWidget* tree, QTreeWidgetItem* item);

}  // namespace plat
