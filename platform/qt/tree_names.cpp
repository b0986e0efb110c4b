#include "platform/qt/tree_names.h"

#include <QHeaderView>
#include <QTreeWidget>

namespace plat {

void ShowWholeNames(QTreeWidget* tree) {
  QHeaderView* header = tree->header();
  header->setStretchLastSection(false);
  header->setMinimumSectionSize(0);
  tree->resizeColumnToContents(0);
  header->setMinimumSectionSize(tree->columnWidth(0));
  header->setStretchLastSection(true);
}

}  // namespace plat
