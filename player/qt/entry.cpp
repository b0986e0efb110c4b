// Program entry: the single-instance guard, the windows, the message loop.
#include <QApplication>

#include "platform/instance_guard.h"
#include "platform/qt/app_icon.h"
#include "platform/qt/message_box.h"
#include "platform/sjis.h"
#include "player/qt/forms.h"
#include "player/qt/info_form.h"
#include "player/qt/main_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setWindowIcon(plat::AppIcon());
  plat::InstanceGuard guard("advsystemfreekorvane");
  if (!guard.Acquire()) {
    plat::ShowMessageBox(
        nullptr, plat::BoxIcon::Information,
        plat::Utf8ToSjis("二重起動、または freeKorvane 関連ツールが起動しています."), false);
    return 0;
  }
  // Tests point the program at a fixture install folder.
  const char* dir = std::getenv("TESSARIN_APPDIR");
  std::string appDir = dir ? plat::Utf8ToSjis(dir) : std::string();
  if (!appDir.empty() && appDir.back() != '/' && appDir.back() != '\\') appDir += '\\';

  auto* mainForm = new MainWindow(appDir);
  SaveForm = new TSaveForm(mainForm);
  LoadForm = new TLoadForm(mainForm);
  TrMemoForm = new TTrMemoForm(mainForm);
  AboutForm = new TAboutForm(mainForm);
  CardForm = new TCardForm(mainForm);
  InfoForm = new TInfoForm(mainForm);
  mainForm->show();
  const int rc = app.exec();
  guard.Release();
  // Windows go in the reverse order of their creation, the main window last.
  delete InfoForm;
  delete CardForm;
  delete AboutForm;
  delete TrMemoForm;
  delete LoadForm;
  delete SaveForm;
  InfoForm = nullptr;
  CardForm = nullptr;
  AboutForm = nullptr;
  TrMemoForm = nullptr;
  LoadForm = nullptr;
  SaveForm = nullptr;
  mainForm->Destroy();
  delete mainForm;
  return rc;
}
