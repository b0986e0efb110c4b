/*
 * Shows a folder tree in a modal Qt dialog and carries out what TBrowseDialog asks of it.
 * UseBrowseWindow plugs it in as the Browser callback; the first show event sends the Initialized
 * notice, which comes back as calls to Select, MoveTo and the status and OK setters. Later changes
 * of the current item send SelectionChanged. Paths are native with '/' on the Qt side and
 * Shift-JIS with '\' towards the dialog object, and are converted on the way.
 */
#include "tools/setup/qt/browse_window.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/paths.h"
#include "platform/qt/message_box.h"
#include "platform/sjis.h"
#include "tools/setup/setup.h"
#include "tools/tools_text.h"

namespace tools {
namespace {

QString Q(const std::string& sjis) { return QString::fromStdString(plat::SjisToUtf8(sjis)); }

// A native folder as a folder string: Shift-JIS with '\'.
std::string FolderString(const QString& native) {
  std::string s = plat::Utf8ToSjis(native.toStdString());
  // Bytewise replacement works because Shift-JIS trail bytes start at 0x40, above '/' (0x2F).
  std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

}  // namespace

BrowseWindow::BrowseWindow(TBrowseDialog& dialog, QWidget* owner)
    : QDialog(owner), dialog_(dialog) {
  setWindowTitle(QStringLiteral("フォルダの参照"));
  setWindowModality(Qt::ApplicationModal);
  auto* caption = new QLabel(Q(dialog.Caption));
  caption->setWordWrap(true);
  status_ = new QLabel;
  status_->setWordWrap(true);
  status_->setVisible(dialog.Options & kBifStatusText);

  model_ = new QFileSystemModel(this);
  model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::Drives);
  QString root = QStringLiteral("/");
  if (!dialog.Root.empty()) {
    const QString r = QString::fromStdString(plat::NativePath(dialog.Root));
    if (QFileInfo(r).isDir()) root = r;  // an unknown root leaves the whole tree
  }
  model_->setRootPath(root);
  tree_ = new QTreeView;
  tree_->setModel(model_);
  for (int c = 1; c < model_->columnCount(); ++c) tree_->hideColumn(c);
  tree_->header()->hide();
  // The root folder itself is the top item, as the desktop is on the shell's browser.
  tree_->setRootIndex(model_->index(root).parent());
  tree_->expand(model_->index(root));

  ok_ = new QPushButton(QStringLiteral("OK"));
  ok_->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("キャンセル"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  auto* l = new QVBoxLayout(this);
  l->addWidget(caption);
  l->addWidget(status_);
  l->addWidget(tree_, 1);
  l->addLayout(buttons);
  resize(340, 400);

  connect(ok_, &QPushButton::clicked, this, [this] {
    const QModelIndex current = tree_->currentIndex();
    // Without a current item the dialog stays open, so an accepted one has a folder for
    // SelectedPath to return.
    if (!current.isValid()) return;
    // A folder Shift-JIS cannot name could only come back misspelt.
    bool fits = true;
    plat::Utf8ToSjis(model_->filePath(current).toStdString(), &fits);
    if (!fits) {
      QApplication::beep();
      plat::ShowBox(this, plat::BoxIcon::Warning, UnnamableFolderText(SelectedPath()),
                    plat::BoxButtons::Ok);
      return;
    }
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Folders are read in the background: the selection comes into view once
  // its folder has been read.
  connect(model_, &QFileSystemModel::directoryLoaded, this, [this](const QString&) {
    // Rows added by a late read push the selected item away, hence the repeated scroll.
    if (follow_) tree_->scrollTo(tree_->currentIndex(), QAbstractItemView::PositionAtCenter);
  });
  // A mouse press on an item ends this, so that later reads do not move the view under the user.
  connect(tree_, &QTreeView::pressed, this, [this] { follow_ = false; });
  // setModel created this selection model, so the connection has to follow it. Select also
  // triggers the signal, not just the user.
  connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& now) {
            if (now.isValid())
              dialog_.Notify(*this, TBrowseNotice::SelectionChanged,
                             FolderString(model_->filePath(now)));
          });
}

std::string BrowseWindow::SelectedPath() const {
  return FolderString(model_->filePath(tree_->currentIndex()));
}

std::string BrowseWindow::SelectedName() const {
  return plat::Utf8ToSjis(model_->fileName(tree_->currentIndex()).toStdString());
}

void BrowseWindow::Select(const std::string& path) {
  // A folder that does not exist yet selects its nearest existing parent.
  QString native = QString::fromStdString(plat::NativePath(path));
  // With only /home/a existing, /home/a/new/x shrinks to /home/a/new and then /home/a. A cut at
  // the first slash leaves "/"; a name without a slash becomes empty and ends the loop.
  while (!native.isEmpty() && !QFileInfo(native).isDir()) {
    const qsizetype slash = native.lastIndexOf('/');
    native = slash > 0 ? native.left(slash) : (slash == 0 ? QStringLiteral("/") : QString());
  }
  const QModelIndex index = model_->index(native);
  if (!index.isValid()) return;
  // Emits currentChanged when the item differs, so the SelectionChanged notice runs before this
  // function returns.
  tree_->setCurrentIndex(index);
  tree_->expand(index);
  tree_->scrollTo(index, QAbstractItemView::PositionAtCenter);
  follow_ = true;
}

void BrowseWindow::SetStatusText(const std::string& text) { status_->setText(Q(text)); }
void BrowseWindow::EnableOK(bool on) { ok_->setEnabled(on); }

QRect BrowseWindow::AvailableArea() const {
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  return s ? s->availableGeometry() : QRect();
}

void BrowseWindow::WorkArea(int& width, int& height) const {
  const QRect area = AvailableArea();
  width = area.width();
  height = area.height();
}

void BrowseWindow::WindowSize(int& width, int& height) const {
  // The frame is measured with its title bar because move() places the frame's corner too.
  const QRect frame = frameGeometry();
  width = frame.width();
  height = frame.height();
}

// (x, y) is within the work area, which need not start at the desktop's
// origin: a panel above or left of it, or another monitor.
void BrowseWindow::MoveTo(int x, int y) { move(AvailableArea().topLeft() + QPoint(x, y)); }

void BrowseWindow::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // A window can be shown again after being hidden; a second notice would reset the selection and
  // position the user has chosen.
  if (initialised_) return;
  initialised_ = true;
  dialog_.Notify(*this, TBrowseNotice::Initialized, std::string());
}

void UseBrowseWindow(TBrowseDialog& dialog, QWidget* owner) {
  dialog.Browser = [owner](TBrowseDialog& d, std::string& chosen, std::string& name) {
    // A fresh window serves each run and is destroyed on return, so the results are read first.
    // `owner` is kept as a bare pointer and must outlive the callback.
    BrowseWindow w(d, owner);
    if (w.exec() != QDialog::Accepted) return false;
    chosen = w.SelectedPath();
    name = w.SelectedName();
    return true;
  };
}

}  // namespace tools
