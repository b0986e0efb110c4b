// The folder browser's window: the caption over a folder tree, a status
// line, OK and Cancel.
#pragma once
#include <QDialog>

#include "tools/setup/browse_dialog.h"

class QFileSystemModel;
class QLabel;
class QPushButton;
class QTreeView;

namespace tools {

class BrowseWindow : public QDialog, public IBrowserWindow {
 public:
  BrowseWindow(TBrowseDialog& dialog, QWidget* owner);

  // The selected folder as a folder string, and its display name.
  std::string SelectedPath() const;
  std::string SelectedName() const;

  // IBrowserWindow.
  void Select(const std::string& path) override;
  void SetStatusText(const std::string& text) override;
  void EnableOK(bool on) override;
  void WorkArea(int& width, int& height) const override;
  void WindowSize(int& width, int& height) const override;
  void MoveTo(int x, int y) override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  // The screen's area outside panels, in desktop coordinates.
  QRect AvailableArea() const;

  TBrowseDialog& dialog_;
  QFileSystemModel* model_;
  QTreeView* tree_;
  QLabel* status_;
  QPushButton* ok_;
  bool follow_ = false;  // keep the selection in view while folders are read
  bool initialised_ = false;
};

// Lets `dialog` run this window, owned by `owner`.
void UseBrowseWindow(TBrowseDialog& dialog, QWidget* owner);

}  // namespace tools
