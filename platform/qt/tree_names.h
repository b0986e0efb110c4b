// Trees of one unnamed column whose long names are shown whole.
#pragma once

class QTreeWidget;

namespace plat {

// Sizes the tree's column, which fills the tree's width, to at least the
// widest name with its icon and indentation: a long name is shown whole and
// the tree scrolls sideways to it, where it was cut short. Call it once the
// tree is filled.
void ShowWholeNames(QTreeWidget* tree);

}  // namespace plat
