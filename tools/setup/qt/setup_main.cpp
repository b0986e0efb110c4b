// setup: the installer's window around TFormSetup; with "/R" or "/X" the
// uninstall stages run without showing it.
#include <QApplication>

#include "platform/paths.h"
#include "platform/qt/app_icon.h"
#include "platform/qt/gui_start.h"
#include "platform/qt/message_box.h"
#include "platform/qt/signals.h"
#include "platform/shell_ops.h"
#include "platform/sjis.h"
#include "tools/setup/qt/setup_window.h"
#include "tools/tools_text.h"

namespace {

constexpr const char* kUsage =
    "Usage: setup          install the game from this folder\n"
    "       setup /R       uninstall the installed game (run the installed setup)\n"
    "\n"
    "Installs the game \"Hollowmere\": copies every file named in instlist.lst\n"
    "(one path a line, beside this program) into the chosen folder, with this\n"
    "program; writes the user name into savepath.ini there, records the folder\n"
    "in $XDG_CONFIG_HOME/korvane/registry.ini and adds menu entries under\n"
    "~/.local/share/applications/Hollowmere/. \"/R\" removes the installed\n"
    "files, what the updater fetched, the menu entries and the record again;\n"
    "folders keep what the game saved there, and folders that existed before\n"
    "the install stay; it is refused while the game or the updater runs.\n"
    "\"/X <installed setup>\" is the second uninstall stage, started by \"/R\".\n";

}  // namespace

int main(int argc, char** argv) {
  plat::CheckHelpAndDisplay(argc, argv, "setup", kUsage);
  QApplication app(argc, argv);
  plat::PrepareApplication(app);
  QApplication::setWindowIcon(plat::AppIcon());
  QApplication::setApplicationName(QStringLiteral("セットアップ"));
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(plat::Utf8ToSjis(argv[i]));
  // Deletions scheduled by an earlier uninstall happen now.
  if (args.empty() || args[0] == "/R") plat::RunPendingDeletes();
  tools::SetupWindow w(plat::ProgramDir(),
                       tools::FileNamePart(plat::Utf8ToSjis(QCoreApplication::applicationFilePath().toStdString())));
  if (!w.Create(args)) return 0;
  // SIGTERM, SIGINT and SIGHUP end the program between two files of the
  // copy, so that none is left half written; open boxes answer No.
  plat::TerminationSignals termination([&w] {
    w.Terminate();
    QCoreApplication::exit(0);
  });
  plat::CenterOnScreen(&w);
  w.show();
  return app.exec();
}
