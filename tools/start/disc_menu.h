// The disc menu's logic: which of install, run and uninstall is offered,
// and what each button opens.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace tools {

// The product key that the installer writes.
inline constexpr const char* kProductKey = "\\Software\\Korvane\\morin";

class TDiscMenu {
 public:
  // `menuDir`: the folder of the menu program (Shift-JIS, ending in '\').
  explicit TDiscMenu(std::string menuDir);

  // The shell verb "open" for a program and for a document or address;
  // false when that failed. Replaceable in tests; an empty Open is the
  // shell's.
  std::function<bool(const std::string& program, const std::vector<std::string>& args,
                     const std::string& workDir)>
      Run;
  std::function<bool(const std::string& file, const std::string& workDir)> Open;
  // Shows an error box (after its beep).
  std::function<void(const std::string& text)> ErrorBox;
  // Runs a call on the GUI thread, later; it is dropped once the menu is
  // gone. A document whose opener fails only after a while is reported
  // through it.
  std::function<void(std::function<void()>)> Post;

  void FormCreate();
  // Each returns true when the menu closes afterwards: after the program
  // started. A failure is reported in a box naming the file.
  bool Button1Click();  // install
  bool Button2Click();  // run
  bool Button3Click();  // uninstall
  void BtnReadmeClick();
  void BtnLicenseClick();
  // The two web buttons open their address once the user said Yes.
  void Button4Click(bool yes);
  void Label1Click(bool yes);

  std::string InstallPath = "nasi";
  bool InstallEnabled = false, RunEnabled = false, UninstallEnabled = false;
  // Deployment values, read from MenuDir + "start.ini" [MENU] SITE and DIRECTX.
  std::string SiteUrl, DirectXUrl;

 private:
  bool Report(bool started, const std::string& file);
  bool OpenFile(const std::string& file, const std::string& dir);

  std::string menuDir_;
};

}  // namespace tools
