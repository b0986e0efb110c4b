#include "tools/start/disc_menu.h"

#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/shell_ops.h"
#include "tools/setup/layout.h"
#include "tools/tools_text.h"

namespace tools {

TDiscMenu::TDiscMenu(std::string menuDir) : menuDir_(WithBackslash(std::move(menuDir))) {
  Open = [](const std::string& file, const std::vector<std::string>& args, const std::string& dir) {
    return plat::ShellOpen(file, args, dir);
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
  if (plat::RegKeyExists(plat::RegRoot::CurrentUser, kProductKey)) {
    plat::RegReadString(plat::RegRoot::CurrentUser, kProductKey, "Path", path);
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

bool TDiscMenu::Button1Click() {
  Open(menuDir_ + "disk\\" + kSetupExe, {}, menuDir_);
  return true;
}

bool TDiscMenu::Button2Click() {
  Open(InstallPath + kGameExe, {}, menuDir_);
  return true;
}

bool TDiscMenu::Button3Click() {
  Open(InstallPath + kSetupExe, {"/R"}, InstallPath);
  return true;
}

void TDiscMenu::BtnReadmeClick() { Open(menuDir_ + "readme.txt", {}, menuDir_); }
void TDiscMenu::BtnLicenseClick() { Open(menuDir_ + "license.html", {}, menuDir_); }

void TDiscMenu::Button4Click(bool yes) {
  if (yes) Open(DirectXUrl, {}, "");
}

void TDiscMenu::Label1Click(bool yes) {
  if (yes) Open(SiteUrl, {}, "");
}

}  // namespace tools
