/*
 * Decides which of install, run and uninstall can be offered, and turns each button press into one
 * launch whose failure ends in an error box. FormCreate has to run before the button handlers,
 * because it fills the addresses, the install folder and the enabled flags. Each handler builds
 * its path, hands it to Run or OpenFile and passes the outcome through Report.
 */
#include "tools/start/disc_menu.h"

#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/shell_ops.h"
#include "tools/setup/layout.h"
#include "tools/tools_text.h"

namespace tools {

TDiscMenu::TDiscMenu(std::string menuDir) : menuDir_(FolderString(std::move(menuDir))) {
  Run = [](const std::string& file, const std::vector<std::string>& args, const std::string& dir) {
    return plat::StartProgram(file, args, dir);
  };
}

void TDiscMenu::FormCreate() {
  plat::IniFile ini(menuDir_ + "start.ini");
  SiteUrl = ini.ReadString("MENU", "SITE", "https://korvane.example/");
  DirectXUrl = ini.ReadString("MENU", "DIRECTX",
                              "https://www.microsoft.com/download/details.aspx?id=35");
  InstallPath = "nasi";
  InstallEnabled = RunEnabled = UninstallEnabled = false;
  std::string path;
  // The key alone does not prove an installation: the game's file must exist too. With the key
  // present but the file gone, install is offered again and InstallPath keeps the recorded folder.
  if (plat::RegKeyExists(plat::RegRoot::CurrentUser, kProductKey)) {
    plat::RegReadString(plat::RegRoot::CurrentUser, kProductKey, "Path", path);
    // An empty path stays empty, because WithBackslash would turn it into "\", the root.
    InstallPath = path.empty() ? path : WithBackslash(path);
    if (!path.empty() && plat::FileExists(InstallPath + kGameExe)) {
      RunEnabled = UninstallEnabled = true;
    } else {
      InstallEnabled = true;
    }
  } else {
    InstallEnabled = true;
  }
}

bool TDiscMenu::OpenFile(const std::string& file, const std::string& dir) {
  if (Open) return Open(file, dir);
  // Without a Post hook this stays empty, and a late failure has no way back to Report.
  std::function<void()> late;
  if (Post) {
    // A copy of the hook: the opener's thread never touches the menu itself.
    late = [post = Post, self = this, file] { post([self, file] { self->Report(false, file); }); };
  }
  return plat::OpenDocument(file, dir, std::move(late));
}

bool TDiscMenu::Report(bool started, const std::string& file) {
  if (!started && ErrorBox) ErrorBox(OpenFailedText(file));
  return started;
}

bool TDiscMenu::Button1Click() {
  const std::string setup = menuDir_ + "disk\\" + kSetupExe;
  return Report(Run(setup, {}, menuDir_), setup);
}
bool TDiscMenu::Button2Click() {
  // The game finds its folders from its own path; started in its own folder
  // it leaves the disc free to be ejected while it runs.
  return Report(Run(InstallPath + kGameExe, {}, InstallPath), InstallPath + kGameExe);
}
bool TDiscMenu::Button3Click() {
  return Report(Run(InstallPath + kSetupExe, {"/R"}, InstallPath), InstallPath + kSetupExe);
}
void TDiscMenu::BtnReadmeClick() {
  Report(OpenFile(menuDir_ + "readme.txt", menuDir_), menuDir_ + "readme.txt");
}
void TDiscMenu::BtnLicenseClick() {
  Report(OpenFile(menuDir_ + "license.html", menuDir_), menuDir_ + "license.html");
}

void TDiscMenu::Button4Click(bool yes) {
  if (yes) Report(OpenFile(DirectXUrl, ""), DirectXUrl);
}

void TDiscMenu::Label1Click(bool yes) {
  if (yes) Report(OpenFile(SiteUrl, ""), SiteUrl);
}

}  // namespace tools
