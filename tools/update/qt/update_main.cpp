// qmtupdate: the online updater's window around TFormDownLoad.
#include <QApplication>

#include "platform/instance_guard.h"
#include "platform/paths.h"
#include "platform/qt/app_icon.h"
#include "platform/qt/gui_start.h"
#include "platform/qt/message_box.h"
#include "platform/qt/signals.h"
#include "tools/tools_text.h"
#include "tools/update/qt/update_window.h"

namespace {

constexpr const char* kUsage =
    "Usage: qmtupdate\n"
    "\n"
    "The online updater of the installed game, started from its update/ folder.\n"
    "Reads data/UPDATE.INI beside this program ([UPDATE] TITLE, REG, URL, SCRIPT and\n"
    "PUBKEY), finds the game through the install record REG names in\n"
    "$XDG_CONFIG_HOME/korvane/registry.ini and its version in Version.ini there.\n"
    "Each press of the next button fetches from URL: version.txt (into data/),\n"
    "whose signed statement must verify under the Ed25519 public key file PUBKEY\n"
    "in data/; news.txt; then the package it names (into file/), which is opened\n"
    "only when its length and SHA-256 are those of the statement.\n";

}  // namespace

int main(int argc, char** argv) {
  // Handles the help request ahead of the single-instance check below, so help is available while
  // the game runs.
  plat::CheckHelpAndDisplay(argc, argv, "qmtupdate", kUsage);
  QApplication app(argc, argv);
  plat::PrepareApplication(app);
  QApplication::setWindowIcon(plat::AppIcon());
  // The game takes the same lock, so the updater and the game do not run side by side. The check
  // comes after QApplication, which the message box needs, and before the window, so a refused
  // start leaves the form uncreated.
  plat::InstanceGuard guard(tools::kInstanceName);
  if (!guard.Acquire()) {
    plat::ShowMessageBox(nullptr, plat::BoxIcon::Information,
                         tools::T("二重起動、または関連ツールが起動しています."), false);
    return 0;
  }
  QApplication::setApplicationName(QStringLiteral("オンライン アップデート"));
  tools::DownloadWindow w(plat::ProgramDir());
  // SIGTERM, SIGINT and SIGHUP end the program as its close does: a running
  // download stops and removes its partial file first.
  plat::TerminationSignals termination([&w] {
    // exit only leaves the event loop and sends the window no close event, so FormClose has to be
    // called here.
    w.Form().FormClose();
    QCoreApplication::exit(0);
  });
  plat::CenterOnScreen(&w);
  w.show();
  const int rc = app.exec();
  // The event loop has ended, but a worker may still be waiting for the GUI thread or removing its
  // file. The lock is released only afterwards, so another start does not meet a download that is
  // still stopping.
  w.WaitForStoppedDownloads();
  guard.Release();
  return rc;
}
