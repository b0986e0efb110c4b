// start: the disc menu window around TDiscMenu.
#include <QApplication>

#include "platform/paths.h"
#include "platform/qt/app_icon.h"
#include "platform/qt/gui_start.h"
#include "platform/qt/message_box.h"
#include "tools/start/qt/menu_window.h"

namespace {

constexpr const char* kUsage =
    "Usage: start\n"
    "\n"
    "The disc menu of the game \"Hollowmere\": offers to install the game (it starts\n"
    "disk/setup beside this program), or, once installed, to run or uninstall it;\n"
    "opens readme.txt and license.html beside this program, and the two web\n"
    "addresses of start.ini ([MENU] SITE and DIRECTX) with the desktop's default\n"
    "programs. It finds the installed game through the install record in\n"
    "$XDG_CONFIG_HOME/korvane/registry.ini that setup writes.\n";

}  // namespace

int main(int argc, char** argv) {
  // Has to come before QApplication, whose constructor ends the process by itself when it can
  // reach no display.
  plat::CheckHelpAndDisplay(argc, argv, "start", kUsage);
  QApplication app(argc, argv);
  plat::PrepareApplication(app);
  QApplication::setWindowIcon(plat::AppIcon());
  QApplication::setApplicationName(QStringLiteral("Game Setup Menu"));
  // Declared after app and so destroyed before it, as widgets need a living QApplication. Its
  // constructor already reads start.ini and the install record, so the buttons are in their final
  // state when the window appears.
  tools::MenuWindow w(plat::ProgramDir());
  plat::CenterOnScreen(&w);
  w.show();
  return app.exec();
}
