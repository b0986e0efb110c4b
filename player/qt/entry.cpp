// Program entry: the single-instance guard, the windows, the message loop.
#include <QApplication>

#include "platform/instance_guard.h"
#include "platform/qt/app_icon.h"
#include "platform/qt/message_box.h"
#include "platform/qt/gui_start.h"
#include "platform/qt/signals.h"
#include "platform/paths.h"
#include "platform/sjis.h"
#include "player/qt/forms.h"
#include "player/qt/main_window.h"

int main(int argc, char** argv) {
  // A signal while the toolkit starts is kept for the shutdown below.
  plat::TerminationSignals::Catch();
  // Without a display that opens: a message and status 1, not Qt's abort.
  plat::CheckDisplay("tessarin");
  // Where the desktop offers X, the end of the session writes the files.
  plat::PreferX11Display();
  QApplication app(argc, argv);
  plat::PrepareApplication(app);
  QApplication::setWindowIcon(plat::AppIcon());
  // SIGTERM, SIGINT and SIGHUP end the program through its own shutdown from
  // the first moment: before the main window exists a signal only ends what
  // is on screen and is acted on once the windows are made.
  MainWindow* mainForm = nullptr;
  bool terminating = false;
  plat::TerminationSignals termination([&]() {
    terminating = true;
    if (mainForm) {
      mainForm->Terminate();
    } else if (QWidget* modal = QApplication::activeModalWidget()) {
      modal->close();
    }
  });
  plat::InstanceGuard guard("advsystemfreekorvane");
  if (!guard.Acquire()) {
    plat::ShowMessageBox(
        nullptr, plat::BoxIcon::Information,
        plat::Utf8ToSjis("二重起動、または freeKorvane 関連ツールが起動しています."), false);
    return 0;
  }
  // Tests point the program at a fixture install folder.
  const char* dir = std::getenv("TESSARIN_APPDIR");
  std::string appDir = dir ? plat::SjisPathFromNative(dir) : std::string();
  if (!appDir.empty() && appDir.back() != '/' && appDir.back() != '\\') appDir += '\\';

  auto* window = new MainWindow(appDir);
  CreateForms(window);
  mainForm = window;
  int rc = 0;
  if (!terminating) {
    // The window opens centred on the screen, with or without a window
    // manager.
    window->adjustSize();
    plat::CenterOnScreen(window);
    window->show();
    // Without a window manager nobody else gives the new window the keys.
    window->activateWindow();
    rc = app.exec();
  }
  // Windows go in the reverse order of their creation, the main window last.
  // The name stays taken until every shutdown write is done, so a program
  // started meanwhile sees the game still running; it is free once they
  // are, so a start then does not wait for the sound's release.
  FreeForms();
  mainForm = nullptr;
  window->Destroy([&guard] { guard.Release(); });
  delete window;
  guard.Release();
  return rc;
}
