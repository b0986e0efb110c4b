// The installer and uninstaller against a disc, an install folder and the
// registry store in a temporary home.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/ini_file.h"
#include "platform/instance_guard.h"
#include "platform/registry.h"
#include "platform/shell_ops.h"
#include "tools/setup/browse_dialog.h"
#include "tools/setup/layout.h"
#include "tools/setup/setup.h"
#include "tools/start/disc_menu.h"
#include "tools/tools_text.h"
#include "support/opener_stub.h"

namespace fs = std::filesystem;
using tools::T;

namespace {

// Drives the setup program's form, its folder browser and the platform calls beneath them against
// real files in a temporary folder. A fake view answers the questions and records the texts, and
// the XDG variables point the registry store, menu entries and cache into that folder. An install
// goes through FormCreate and then ButtonOkClick. An uninstall takes two runs: "/R" asks, copies
// the setup to the cache and spawns the copy, and "/X" with the installed setup's path deletes the
// files. The tests record the spawn and play the second run themselves. Engine paths use
// backslashes, native ones slashes.
std::string Folder(const fs::path& p) {
  std::string s = p.string();
  std::replace(s.begin(), s.end(), '/', '\\');
  return s + "\\";
}
// Makes the parent folders and replaces an existing file. Binary mode keeps "\r\n" as given.
void WriteNative(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << s;
}
// A file that does not exist reads as an empty string; the loops that wait for a started program's
// output rely on this.
std::string ReadNative(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
std::string Reg(plat::RegRoot root, const char* key, const char* name) {
  std::string v;
  return plat::RegReadString(root, key, name, v) ? v : "<none>";
}

// FormatMB rounds to a whole number, groups the digits by thousands and right-aligns the result in
// 12 columns, sign and commas included: -12.6 becomes nine blanks and -13. FormatCount pads to 4
// columns.
TEST(SetupFormatTest, SizesCountsNamesAndWininit) {
  EXPECT_EQ(tools::FormatMB(100), "         100 MB");
  EXPECT_EQ(tools::FormatMB(1234567.4), "   1,234,567 MB");
  EXPECT_EQ(tools::FormatMB(-12.6), "         -13 MB");
  EXPECT_EQ(tools::FormatCount(7), "   7");
  // 10 full-width characters, then a name with one ASCII letter.
  EXPECT_FALSE(tools::ContainsHalfWidth(T("山田太郎山田太郎山田")));
  EXPECT_TRUE(tools::ContainsHalfWidth(T("山田a")));
  EXPECT_TRUE(tools::ContainsHalfWidth(T("ｱ")));  // half-width kana is one byte

  std::vector<std::string> lines;
  // The new line goes directly below an existing [Rename] heading, ahead of older entries. Without
  // that heading the section is appended, with a blank line before it unless the list was empty.
  tools::AddWininitRename(lines, "NUL=a");
  EXPECT_EQ(lines, (std::vector<std::string>{"[Rename]", "NUL=a"}));
  lines = {"[x]", "k=v"};
  tools::AddWininitRename(lines, "NUL=a");
  EXPECT_EQ(lines, (std::vector<std::string>{"[x]", "k=v", "", "[Rename]", "NUL=a"}));
  lines = {"[Rename]", "NUL=old", "[y]"};
  tools::AddWininitRename(lines, "NUL=a");
  EXPECT_EQ(lines, (std::vector<std::string>{"[Rename]", "NUL=a", "NUL=old", "[y]"}));
}

TEST(BrowseDialogTest, FlagsStartPathAndPlacement) {
  using O = tools::TBrowseOption;
  // The options are bits joined into one number, so the order in the set does not matter: two of
  // them give 5, and those two with two more give 15.
  EXPECT_EQ(tools::BrowseFlags({O::biReturnOnlyFSDirs, O::biStatusText}), 0x0005u);
  EXPECT_EQ(tools::BrowseFlags({O::biDontGoBelowDomain, O::biReturnFSAncestors,
                                O::biReturnOnlyFSDirs, O::biStatusText}),
            0x000Fu);
  EXPECT_EQ(tools::BrowseFlags({O::biBrowseForComputer, O::biBrowseForPrinter}), 0x3000u);
  // A trailing backslash is dropped except where it is the root itself. The check has to know
  // two-byte characters, since the second byte of one may equal a backslash and cutting it would
  // break the name.
  EXPECT_EQ(tools::BrowserStartPath("C:\\Games\\"), "C:\\Games");
  EXPECT_EQ(tools::BrowserStartPath("C:\\"), "C:\\");
  EXPECT_EQ(tools::BrowserStartPath("\\"), "\\");
  EXPECT_EQ(tools::BrowserStartPath(T("\\ゲーム表")), T("\\ゲーム表"));  // trail byte 0x5C
  // The window is centred across, (1024 - 300) / 2 = 362, and sits a third of the free height
  // down, (738 - 300) / 3 = 146.
  EXPECT_EQ(tools::BrowserPlacement(1024, 738, 300, 300).x, 362);
  EXPECT_EQ(tools::BrowserPlacement(1024, 738, 300, 300).y, 146);
}

// Records what the component does to the browser window.
struct FakeBrowser : tools::IBrowserWindow {
  std::vector<std::string> selected, statusTexts;
  std::vector<bool> okStates;
  int x = -1, y = -1;
  void Select(const std::string& p) override { selected.push_back(p); }
  void SetStatusText(const std::string& t) override { statusTexts.push_back(t); }
  void EnableOK(bool on) override { okStates.push_back(on); }
  void WorkArea(int& w, int& h) const override { w = 1024, h = 738; }
  void WindowSize(int& w, int& h) const override { w = 300, h = 300; }
  void MoveTo(int nx, int ny) override { x = nx, y = ny; }
};

// Feeds notices to the dialog by hand. Initialized selects the starting folder without its
// trailing backslash and places the window, and both kinds of notice set the status text.
TEST(BrowseDialogTest, CallbacksSetStatusTextAndOkButton) {
  using tools::TBrowseNotice;
  using tools::TOKButtonState;
  tools::TBrowseDialog d;
  EXPECT_EQ(d.Options, 0x0001u);
  d.Directory = "\\home\\games\\";
  FakeBrowser w;
  // No handlers: the status text is emptied on every notice.
  d.Notify(w, TBrowseNotice::Initialized, "");
  d.Notify(w, TBrowseNotice::SelectionChanged, "\\tmp");
  EXPECT_EQ(w.selected, std::vector<std::string>{"\\home\\games"});
  EXPECT_EQ(w.x, 362);
  EXPECT_EQ(w.y, 146);
  EXPECT_EQ(w.statusTexts, (std::vector<std::string>{"", ""}));
  // Without a handler the OK button is not touched at all, neither enabled nor disabled.
  EXPECT_TRUE(w.okStates.empty());

  // Handlers see the path and set the text and the button; each call starts
  // from an empty text and an unchanged button.
  std::vector<std::string> seen;
  // The handler answers through its two reference parameters, and the dialog applies them to the
  // window after it returns.
  auto handler = [&](tools::TBrowseDialog& sender, tools::IBrowserWindow&, const std::string& path,
                     std::string& text, TOKButtonState& ok) {
    EXPECT_EQ(&sender, &d);
    EXPECT_EQ(text, "");
    EXPECT_EQ(ok, TOKButtonState::Unchanged);
    seen.push_back(path);
    text = "[" + path + "]";
    ok = path == "\\tmp" ? TOKButtonState::Disable : TOKButtonState::Enable;
  };
  d.OnInitialized = handler;
  d.OnSelectionChanged = handler;
  // A new fake window, so the lists below hold the second round alone.
  w = FakeBrowser();
  d.Notify(w, TBrowseNotice::Initialized, "");
  d.Notify(w, TBrowseNotice::SelectionChanged, "\\tmp");
  // For Initialized the handler is given the dialog's own starting folder, although the notice
  // carried an empty path.
  EXPECT_EQ(seen, (std::vector<std::string>{"\\home\\games", "\\tmp"}));
  EXPECT_EQ(w.statusTexts, (std::vector<std::string>{"[\\home\\games]", "[\\tmp]"}));
  EXPECT_EQ(w.okStates, (std::vector<bool>{true, false}));

  // Without a starting folder nothing is selected.
  d.Directory.clear();
  w = FakeBrowser();
  d.Notify(w, TBrowseNotice::Initialized, "");
  EXPECT_TRUE(w.selected.empty());
}

TEST(BrowseDialogTest, ExecuteKeepsTheFolderOnCancel) {
  tools::TBrowseDialog d;
  d.Directory = "\\start";
  bool choose = false;
  // Fills in a choice even when it reports a cancel, so the test shows that Execute ignores the
  // choice in that case. `choose` is captured by reference and switched between the two calls.
  d.Browser = [&](tools::TBrowseDialog&, std::string& chosen, std::string& name) {
    chosen = "\\mnt\\d";
    name = "d";
    return choose;
  };
  EXPECT_FALSE(d.Execute());
  EXPECT_EQ(d.Directory, "\\start");
  choose = true;
  EXPECT_TRUE(d.Execute());
  EXPECT_EQ(d.Directory, "\\mnt\\d");
  EXPECT_EQ(d.ItemName, "d");
}

// Gives each test a new folder and points XDG_CONFIG_HOME into it, which keeps the registry store
// away from the real one.
class PlatformToolsTest : public ::testing::Test {
 protected:
  fs::path root;
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // literal pointer.
    char t[] = "/tmp/plattoolsXXXXXX";
    root = mkdtemp(t);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root); }
};

// Keys and value names match without regard to case, and a leading backslash on the key is
// optional, so the second write replaces "a". The two roots are separate stores: deleting the key
// in one leaves the other.
TEST_F(PlatformToolsTest, RegistryKeysAndValues) {
  using plat::RegRoot;
  EXPECT_FALSE(plat::RegKeyExists(RegRoot::CurrentUser, "\\Software\\Korvane\\morin"));
  ASSERT_TRUE(plat::RegWriteString(RegRoot::CurrentUser, "\\Software\\Korvane\\morin", "Path", "a"));
  ASSERT_TRUE(plat::RegWriteString(RegRoot::CurrentUser, "software\\korvane\\MORIN", "path", "b=c"));
  ASSERT_TRUE(plat::RegWriteString(RegRoot::LocalMachine, "Software\\Korvane\\morin", "Path", "lm"));
  EXPECT_EQ(Reg(RegRoot::CurrentUser, "\\Software\\Korvane\\morin", "Path"), "b=c");
  EXPECT_EQ(Reg(RegRoot::LocalMachine, "\\Software\\Korvane\\morin", "Path"), "lm");
  // A line break in a value or a "]" in a key is refused, and the refused write does not leave a
  // key behind.
  EXPECT_FALSE(plat::RegWriteString(RegRoot::CurrentUser, "k", "n", "two\nlines"));
  EXPECT_FALSE(plat::RegWriteString(RegRoot::CurrentUser, "k]", "n", "v"));
  EXPECT_FALSE(plat::RegKeyExists(RegRoot::CurrentUser, "k"));
  EXPECT_TRUE(plat::RegDeleteKey(RegRoot::CurrentUser, "\\Software\\Korvane\\morin"));
  EXPECT_FALSE(plat::RegKeyExists(RegRoot::CurrentUser, "\\Software\\Korvane\\morin"));
  EXPECT_EQ(Reg(RegRoot::LocalMachine, "\\Software\\Korvane\\morin", "Path"), "lm");
  // Deleting a key that is already gone counts as success.
  EXPECT_TRUE(plat::RegDeleteKey(RegRoot::CurrentUser, "\\Software\\Korvane\\morin"));
}

// Checks the text of a desktop entry, and then that RunProcess passes an argument holding shell
// characters as one word.
TEST_F(PlatformToolsTest, LinksQuoteTheirCommandAndProcessesRunWithoutAShell) {
  const fs::path exe = root / "my $dir" / "run me";
  WriteNative(exe, "#!/bin/sh\n");
  fs::permissions(exe, fs::perms::owner_all);
  const std::string link = Folder(root) + "game.desktop";
  std::string target = exe.string();
  std::replace(target.begin(), target.end(), '/', '\\');
  ASSERT_TRUE(plat::CreateShellLink(link, target, Folder(exe.parent_path()), {"/R", "50%"}, true,
                                    Folder(root) + "icon.png"));
  const std::string text = ReadNative(root / "game.desktop");
  // The dollar sign is escaped once for the quoted argument, and that backslash is doubled because
  // the value is itself an escaped string: the file holds \\$. A literal percent sign is doubled,
  // as a single one starts a field code.
  EXPECT_NE(text.find("Exec=\"" + root.string() + "/my \\\\$dir/run me\" \"/R\" \"50%%\"\n"),
            std::string::npos) << text;
  EXPECT_NE(text.find("Name=game\n"), std::string::npos);
  EXPECT_NE(text.find("Icon=" + (root / "icon.png").string() + "\n"), std::string::npos);
  // A document is opened, never run, whatever its mode bits.
  ASSERT_TRUE(plat::CreateShellLink(link, target, Folder(root), {}, false));
  EXPECT_NE(ReadNative(root / "game.desktop").find("Exec=xdg-open \""), std::string::npos);

  // Arguments reach the program as they are, in the given working folder.
  pid_t pid = plat::RunProcess({"touch", "made; rm -rf x"}, Folder(root));
  ASSERT_GT(pid, 0);
  int status = 0;
  // The program runs beside the test, so its file can be looked for only after it has ended.
  // Waiting also collects the child process.
  waitpid(pid, &status, 0);
  // A file with this whole name proves that no shell split the argument at the semicolon.
  EXPECT_TRUE(fs::exists(root / "made; rm -rf x"));
}

// A program started by the games, which ignore SIGPIPE, ends as usual when
// its output is no longer read (a pipeline of xdg-open, a browser).
TEST_F(PlatformToolsTest, StartedProgramsGetTheDefaultBrokenPipeSignal) {
  struct sigaction ignore = {}, old = {};
  // An ignored signal stays ignored across exec, so the child would inherit this setting unless
  // RunProcess resets it.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  const fs::path out = root / "ignored";
  pid_t pid = plat::RunProcess(
      {"/bin/sh", "-c", "grep '^SigIgn:' /proc/self/status > '" + out.string() + "'"}, "");
  // Restored right after the start, before an assertion can leave the test with the signal still
  // ignored.
  sigaction(SIGPIPE, &old, nullptr);
  ASSERT_GT(pid, 0);
  int status = 0;
  waitpid(pid, &status, 0);
  const std::string line = ReadNative(out);
  ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
  // The mask is hexadecimal text after the 7 characters of "SigIgn:", and signal n is bit n - 1.
  // SIGPIPE is 13 on Linux, so bit 12, value 0x1000, must be clear.
  const unsigned long long ignored = std::stoull(line.substr(7), nullptr, 16);
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << line;
}

// The desktop's launcher starts a linked program wherever it lies, with its
// arguments and in its working folder.
TEST_F(PlatformToolsTest, LinkedProgramsLaunchFromAnyFolder) {
  // The names cover characters that are special in different layers: quotes, dollar and backtick
  // in a quoted argument, percent signs as field codes, and the equals sign of the entry's own
  // syntax.
  for (const char* dir : {"my $dir `x` \"q\"", "100% sure", "a%%b=c"}) {
    SCOPED_TRACE(dir);
    const fs::path exe = root / dir / "run me";
    const fs::path ran = root / "ran";
    // The record of the folder before would otherwise end the wait below at once.
    fs::remove(ran);
    // The record appears whole: a reader never sees it half written.
    WriteNative(exe, "#!/bin/sh\n{ pwd; printf '%s\\n' \"$0\" \"$@\"; } > '" + ran.string() +
                         ".part' && mv '" + ran.string() + ".part' '" + ran.string() + "'\n");
    fs::permissions(exe, fs::perms::owner_all);
    std::string target = exe.string();
    std::replace(target.begin(), target.end(), '/', '\\');
    ASSERT_TRUE(plat::CreateShellLink(Folder(root) + "game.desktop", target, Folder(exe.parent_path()),
                                      {"/R", "50%"}, true));
    const std::string launch = "gio launch '" + (root / "game.desktop").string() + "' > '" +
                               (root / "gio.log").string() + "' 2>&1";
    ASSERT_EQ(std::system(launch.c_str()), 0) << ReadNative(root / "gio.log");
    // gio returns when the program has been started, not when it has finished, so the record is
    // polled, for up to 30 seconds.
    for (int i = 0; i < 3000 && ReadNative(ran).empty(); ++i) usleep(10000);
    // The script prints its working folder, its own path and its arguments in turn, and "50%"
    // arrives with a single percent sign again.
    EXPECT_EQ(ReadNative(ran), exe.parent_path().string() + "\n" + exe.string() + "\n/R\n50%\n");
  }
}

TEST_F(PlatformToolsTest, DocumentsGoToXdgOpenAsNativePathsAndProgramsRunDirectly) {
  // Stands in for the system's opener and records each call as the working folder followed by the
  // arguments.
  testing_support::OpenerStub opener(root / "bin");
  WriteNative(root / "Disc" / "ReadMe.txt", "r");
  fs::permissions(root / "Disc" / "ReadMe.txt", fs::perms::owner_all);  // as on a FAT disc
  // The engine's spelling: '\\', another case.
  EXPECT_TRUE(plat::OpenDocument(Folder(root) + "disc\\readme.txt", Folder(root)));
  EXPECT_TRUE(plat::OpenDocument("https://example.org/a?b=1", ""));
  EXPECT_FALSE(plat::OpenDocument(Folder(root) + "disc\\missing.txt", Folder(root)));
  const auto calls = opener.Calls();
  // Two calls for three requests: the missing document is refused before the opener is started.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{root.string(), (root / "Disc" / "ReadMe.txt").string()}));
  EXPECT_EQ(calls[1][1], "https://example.org/a?b=1");

  // Programs: an executable runs with its arguments; anything else fails.
  WriteNative(root / "prog", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (root / "ran").string() + "'\n");
  fs::permissions(root / "prog", fs::perms::owner_all);
  WriteNative(root / "data.txt", "d");
  // A file without the execute bit is not handed to the opener instead; StartProgram just fails.
  // The unchanged call count at the end confirms it.
  EXPECT_FALSE(plat::StartProgram(Folder(root) + "data.txt", {}, ""));
  EXPECT_FALSE(plat::StartProgram(Folder(root) + "nothing", {}, ""));
  ASSERT_TRUE(plat::StartProgram(Folder(root) + "prog", {"/R"}, Folder(root)));
  for (int i = 0; i < 500 && ReadNative(root / "ran").empty(); ++i) usleep(10000);
  EXPECT_EQ(ReadNative(root / "ran"), "/R\n");
  EXPECT_EQ(opener.Calls().size(), 2u);
}

// The call does reach the opener, and its failure comes back as the result of OpenDocument.
TEST_F(PlatformToolsTest, AnOpenerThatFailsIsReported) {
  testing_support::OpenerStub opener(root / "bin", 3);
  WriteNative(root / "a.html", "a");
  EXPECT_FALSE(plat::OpenDocument(Folder(root) + "a.html", ""));
  EXPECT_EQ(opener.Calls().size(), 1u);
}

// Plays the setup window: it keeps the texts it is shown and gives prepared answers. `answer`
// serves both Ask and AskWarning, `okCancel` serves AskOkCancel, and the three share one list of
// questions.
struct FakeView : tools::ISetupView {
  std::vector<std::string> warnings, errors, infos, questions;
  bool answer = true, okCancel = true, closed = false, inputs = true, cancel = false;
  std::vector<bool> cancelAtQuestion;  // whether Cancel was on at each question
  std::string setupDir, copied, remaining;
  std::function<void()> onProcess, onAskOkCancel;
  void Warn(const std::string& t) override { warnings.push_back(t); }
  bool AskWarning(const std::string& t) override {
    questions.push_back(t);
    return answer;
  }
  bool Ask(const std::string& t) override {
    questions.push_back(t);
    cancelAtQuestion.push_back(cancel);
    return answer;
  }
  void ErrorBox(const std::string& t, const std::string&) override { errors.push_back(t); }
  bool AskOkCancel(const std::string& t, const std::string&) override {
    questions.push_back(t);
    // Lets a test act while the question is still open, before the answer is returned.
    if (onAskOkCancel) onAskOkCancel();
    return okCancel;
  }
  void InfoBox(const std::string& t) override { infos.push_back(t); }
  void ProcessMessages() override {
    // The form calls this during its work, so a test can press Cancel in the middle of a copy.
    if (onProcess) onProcess();
  }
  void SetSetupDir(const std::string& t) override { setupDir = t; }
  void SetCopied(const std::string& t) override { copied = t; }
  void SetRemaining(const std::string& t) override { remaining = t; }
  // Locking the inputs turns Cancel on and unlocking them turns it off; a later SetCancelEnabled
  // can change Cancel alone.
  void SetInputsEnabled(bool on) override { inputs = on, cancel = !on; }
  void SetCancelEnabled(bool on) override { cancel = on; }
  void CloseWindow() override { closed = true; }
};

// Builds a small disc and an empty home for each test. Tests reset `view` by assigning a new
// FakeView to it; forms hold it by reference, so they see the new one.
class SetupTest : public ::testing::Test {
 protected:
  fs::path root, disc, target;
  FakeView view;
  std::vector<std::string> started;
  bool startWorks = true;
  std::string setupScript;
  std::vector<std::vector<std::string>> spawned;
  const std::string user = T("山田太郎");

  void SetUp() override {
    char t[] = "/tmp/setuptestXXXXXX";
    root = mkdtemp(t);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    // The game's running lock lives here.
    if (const char* old = getenv("XDG_RUNTIME_DIR")) oldRuntime = old;
    fs::create_directories(root / "run");
    setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    disc = root / "disc" / "disk";
    target = root / "games" / "Hollowmere";
    // The disc's setup records how it was started.
    setupScript = "#!/bin/sh\n{ pwd; printf '%s\\n' \"$0\" \"$@\"; } > '" + (root / "setup-ran").string() + "'\n";
    WriteNative(disc / "setup", setupScript);
    fs::permissions(disc / "setup", fs::perms::owner_all);
    WriteNative(disc / "tessarin", "game program");
    WriteNative(disc / "help" / "game.html", "help");
    WriteNative(disc / "emotion" / "Start.ybk", "script");
    WriteNative(disc / "savepath.ini", "[SYSTEM]\r\nSAVEPATH=save00\r\n");
    // "setup" is not in the list, yet it ends up in the install folder: the installer copies its
    // own program besides the listed files.
    List({"instlist.lst", "tessarin", "help\\game.html", "emotion\\Start.ybk", "savepath.ini"});
  }
  void TearDown() override {
    if (oldRuntime) setenv("XDG_RUNTIME_DIR", oldRuntime->c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
    fs::remove_all(root);
  }
  std::optional<std::string> oldRuntime;
  // Writes the install list as on a disc: one backslash path per line, relative to the disc, with
  // "\r\n" endings.
  void List(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\r\n";
    WriteNative(disc / "instlist.lst", s);
  }
  // Makes a form whose outside effects are replaced. Run and Spawn note what would be started, and
  // the 100 ms pauses take no time. The callbacks use the fixture, so a form must not outlive its
  // test.
  std::unique_ptr<tools::TFormSetup> Form(const fs::path& dir, const std::string& exe = "setup") {
    // Spelt as the program's own folder comes: native, with a '\\' appended.
    auto f = std::make_unique<tools::TFormSetup>(view, dir.string() + "\\", exe);
    f->Run = [this](const std::string& file, const std::string&) {
      started.push_back(file);
      return startWorks;
    };
    f->Spawn = [this](const std::vector<std::string>& argv, const std::string&) {
      spawned.push_back(argv);
      return true;
    };
    f->Sleep100 = [] {};
    return f;
  }
  // Installs from the disc into `target`.
  void Install() {
    auto f = Form(disc);
    ASSERT_TRUE(f->FormCreate({}));
    // Passes the folder without the trailing backslash that Folder() adds.
    f->ButtonOkClick(Folder(target).substr(0, Folder(target).size() - 1), user);
    ASSERT_TRUE(view.closed);
    ASSERT_TRUE(view.errors.empty()) << view.errors[0];
  }
  fs::path Programs() const { return root / "data" / "applications" / "Hollowmere"; }
};

// Checks the result of a plain install in each place it writes to: the folder, both registry
// roots, savepath.ini and the menu.
TEST_F(SetupTest, InstallCopiesRegistersAndLinks) {
  WriteNative(target / "savepath.ini", "");  // replaced by the disc's copy
  Install();
  for (const char* f : {"tessarin", "help/game.html", "emotion/Start.ybk", "instlist.lst", "setup"})
    EXPECT_TRUE(fs::exists(target / f)) << f;
  EXPECT_EQ(ReadNative(target / "help" / "game.html"), "help");
  const std::string dir = Folder(target);
  // The recorded path ends in a backslash, so the other values are made by appending a file name
  // to it.
  EXPECT_EQ(Reg(plat::RegRoot::CurrentUser, tools::kProductKey, "Path"), dir);
  EXPECT_EQ(Reg(plat::RegRoot::LocalMachine, tools::kUninstallKey, "DisplayName"), "Hollowmere");
  EXPECT_EQ(Reg(plat::RegRoot::LocalMachine, tools::kUninstallKey, "DisplayIcon"), dir + "tessarin");
  EXPECT_EQ(Reg(plat::RegRoot::LocalMachine, tools::kUninstallKey, "InstallLocation"), dir);
  EXPECT_EQ(Reg(plat::RegRoot::LocalMachine, tools::kUninstallKey, "UninstallString"), dir + "setup /R");
  // The copied file keeps the disc's SAVEPATH and gains the user's name, which is quoted in the
  // file and read back without quotes.
  const std::string ini = ReadNative(target / "savepath.ini");
  EXPECT_NE(ini.find("SAVEPATH=save00"), std::string::npos);
  EXPECT_NE(ini.find("INSTNAME=\"" + user + "\""), std::string::npos);
  EXPECT_EQ(plat::IniFile(dir + "savepath.ini").ReadString("SYSTEM", "INSTNAME", ""), user);
  // The desktop's menus show all four among the games, not under "Other".
  for (const char* link : {"Hollowmere", "ゲームのヘルプ", "オンラインアップデート", "アンインストール"})
    EXPECT_NE(ReadNative(Programs() / (std::string(link) + ".desktop")).find("\nCategories=Game;\n"),
              std::string::npos)
        << link;
  // Menus list the entries among all the others: each names its game.
  for (const auto& [link, name] : std::vector<std::pair<std::string, std::string>>{
           {"Hollowmere", "Hollowmere"},
           {"ゲームのヘルプ", "Hollowmere - ゲームのヘルプ"},
           {"アンインストール", "Hollowmere - アンインストール"}})
    EXPECT_NE(ReadNative(Programs() / (link + ".desktop")).find("\nName=" + name + "\n"), std::string::npos)
        << link;
  const std::string un = ReadNative(Programs() / "アンインストール.desktop");
  EXPECT_NE(un.find("/Hollowmere/setup"), std::string::npos) << un;
  EXPECT_NE(un.find("\"/R\""), std::string::npos) << un;
  // The help page is a document, so its entry goes through xdg-open, while the uninstall entry
  // names the setup program itself.
  EXPECT_NE(ReadNative(Programs() / "ゲームのヘルプ.desktop").find("Exec=xdg-open "), std::string::npos);
  EXPECT_NE(un.find("Icon=" + (target / "tessarin.png").string() + "\n"), std::string::npos) << un;
  EXPECT_EQ(started, std::vector<std::string>{dir + "tessarin"});
  EXPECT_EQ(view.questions.size(), 2u);  // new folder, start the game
  // The finished copy leaves nothing to cancel.
  EXPECT_EQ(view.cancelAtQuestion, (std::vector<bool>{false, false}));
}

// Each case breaks one rule and must give exactly one warning. The window stays open and nothing
// is created, so the user can correct the input.
TEST_F(SetupTest, InputChecksStopBeforeCopying) {
  struct Case {
    std::string dir, name, warning;
  };
  const Case cases[] = {
      {Folder(target), "", T("利用者名を入力してください。")},
      {Folder(target), T("山田a"),
       T("【山田a】") + "\n\r\n\r" + T("利用者名に 1 バイト(半角)文字が含まれています。")},
      {"Games", user, "Games\n\r\n\r" + T("ドライブ名が正しくありません。")},
      // An emptied box names no drive; it is not a full one.
      {"", user, "\n\r\n\r" + T("ドライブ名が正しくありません。")},
      // A typed folder is measured, not the default folder's drive: /proc has no room.
      {"/proc/Hollowmere", user, "/proc/Hollowmere\n\r\n\r" + T("ドライブの空き容量が足りません。")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    // Clears the warning of the case before, so the count of one holds for this case.
    view = FakeView();
    auto f = Form(disc);
    ASSERT_TRUE(f->FormCreate({}));
    f->ButtonOkClick(c.dir, c.name);
    ASSERT_EQ(view.warnings.size(), 1u);
    EXPECT_EQ(view.warnings[0], c.warning);
    EXPECT_FALSE(view.closed);
    EXPECT_FALSE(fs::exists(target));
  }
}

// A typed folder beginning with "~" lies in the home folder, as in a shell;
// "~name" is no such folder.
TEST_F(SetupTest, TypedTildeIsTheHomeFolder) {
  const std::optional<std::string> oldHome =
      getenv("HOME") ? std::optional<std::string>(getenv("HOME")) : std::nullopt;
  setenv("HOME", (root / "home").c_str(), 1);
  struct Case {
    std::string typed;
    std::optional<fs::path> installed;  // none: refused as naming no drive
  };
  const Case cases[] = {
      {"~/Games/Hollowmere", root / "home" / "Games" / "Hollowmere"},
      {"~\\Hollowmere", root / "home" / "Hollowmere"},
      {"~other/Hollowmere", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Without this the next FormCreate would find the earlier case's install and ask about it
    // first, and questions[0] would no longer be the one about the folder.
    plat::RegDeleteKey(plat::RegRoot::CurrentUser, tools::kProductKey);
    view = FakeView();
    auto f = Form(disc);
    ASSERT_TRUE(f->FormCreate({}));
    f->ButtonOkClick(c.typed, user);
    // "~other" is not expanded, so the text names no root and is refused like any relative path.
    if (!c.installed) {
      ASSERT_EQ(view.warnings.size(), 1u);
      EXPECT_NE(view.warnings[0].find(T("ドライブ名が正しくありません。")), std::string::npos);
      continue;
    }
    ASSERT_TRUE(view.warnings.empty()) << view.warnings[0];
    ASSERT_TRUE(view.errors.empty()) << view.errors[0];
    ASSERT_FALSE(view.questions.empty());
    // The question names the folder in full.
    EXPECT_EQ(view.questions[0].rfind(c.installed->string() + "/\n\r", 0), 0u) << view.questions[0];
    EXPECT_TRUE(fs::exists(*c.installed / "tessarin"));
    EXPECT_EQ(Reg(plat::RegRoot::CurrentUser, tools::kProductKey, "Path"), Folder(*c.installed));
  }
  if (oldHome) setenv("HOME", oldHome->c_str(), 1);
  else unsetenv("HOME");
}

// Confirming the folder browser at once keeps the box's folder: with the
// name to be appended it opens at the folder that name was appended to.
TEST(SetupBrowseTest, BrowserOpensWhereConfirmingKeepsTheFolder) {
  struct Case {
    std::string box;
    bool append;
    std::string start;
  };
  const Case cases[] = {
      {"/home/u/.local/share/Hollowmere", true, "\\home\\u\\.local\\share\\"},
      {"/home/u/Games/Hollowmere/", true, "\\home\\u\\Games\\"},
      {"/home/u/.local/share/Hollowmere", false, "\\home\\u\\.local\\share\\Hollowmere"},
      {"/home/u/Games", true, "\\home\\u\\Games"},
      {"/Hollowmere", true, "\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    EXPECT_EQ(tools::BrowseStartFolder(c.box, c.append), c.start);
  }
}

// With the flag set, the game's folder name is appended to the chosen folder, and a trailing
// backslash there does not lead to a double slash. No choice at all, a cancelled browser, leaves
// the box as it was.
TEST_F(SetupTest, BrowsedFolderGetsTheGameName) {
  auto f = Form(disc);
  ASSERT_TRUE(f->FormCreate({}));
  // The box shows Linux paths.
  EXPECT_EQ(view.setupDir, (root / "data" / "Hollowmere").string());
  f->ButtonSelDirClick(std::string("\\mnt\\d\\"), true);
  EXPECT_EQ(view.setupDir, "/mnt/d/Hollowmere");
  f->ButtonSelDirClick(std::string("\\mnt\\d\\Games"), true);
  EXPECT_EQ(view.setupDir, "/mnt/d/Games/Hollowmere");
  f->ButtonSelDirClick(std::string("\\mnt\\e"), false);
  EXPECT_EQ(view.setupDir, "/mnt/e");
  f->ButtonSelDirClick(std::nullopt, true);
  EXPECT_EQ(view.setupDir, "/mnt/e");
}

TEST_F(SetupTest, CancelStopsBeforeTheNextFileAndInstallCanStartAgain) {
  auto f = Form(disc);
  ASSERT_TRUE(f->FormCreate({}));
  int calls = 0;
  view.onProcess = [&] {
    // Cancel is pressed from inside ButtonOkClick, on the third time the form lets messages
    // through. At that point the program is copied and Start.ybk, later in the list, is not.
    if (++calls == 3) f->ButtonCancelClick();
  };
  f->ButtonOkClick(Folder(target), user);
  EXPECT_FALSE(view.closed);
  EXPECT_TRUE(view.inputs);
  EXPECT_EQ(view.copied, T("中止"));
  ASSERT_EQ(view.warnings.size(), 1u);
  EXPECT_TRUE(fs::exists(target / "tessarin"));
  EXPECT_FALSE(fs::exists(target / "emotion" / "Start.ybk"));
  // The install is recorded after the copy, so a cancelled one leaves no record and a later start
  // does not take it for an existing installation.
  EXPECT_EQ(Reg(plat::RegRoot::CurrentUser, tools::kProductKey, "Path"), "<none>");
  view.onProcess = nullptr;
  // The same form is used again, so the earlier cancel must not carry over into this copy.
  f->ButtonOkClick(Folder(target), user);
  EXPECT_TRUE(view.closed);
  EXPECT_TRUE(fs::exists(target / "emotion" / "Start.ybk"));
}

TEST_F(SetupTest, ListedPathsCannotLeaveTheFolders) {
  WriteNative(root / "disc" / "outside.txt", "x");
  // One path up from the folder, one from the root, one that goes down before it climbs out, and
  // an empty line. The first entry in the list is valid, so the bad one is met during the copy.
  for (std::string bad : {"..\\outside.txt", "\\etc\\passwd", "help\\..\\..\\outside.txt", ""}) {
    SCOPED_TRACE(bad);
    fs::remove_all(root / "games");
    view = FakeView();
    List({"tessarin", bad});
    auto f = Form(disc);
    ASSERT_TRUE(f->FormCreate({}));
    f->ButtonOkClick(Folder(target), user);
    ASSERT_EQ(view.errors.size(), 1u);
    EXPECT_EQ(view.errors[0].rfind(T("ファイルのコピーに失敗しました。"), 0), 0u);
    EXPECT_FALSE(fs::exists(root / "games" / "outside.txt"));
    // Unlike a rejected input, a failed copy closes the window.
    EXPECT_TRUE(view.closed);
  }
}

TEST_F(SetupTest, ExistingInstallAsksBeforeReinstalling) {
  plat::RegWriteString(plat::RegRoot::CurrentUser, tools::kProductKey, "Path", "\\old\\");
  // Declining the reinstall makes FormCreate return false, which ends the program before its
  // window is used.
  view.answer = false;
  auto f = Form(disc);
  EXPECT_FALSE(f->FormCreate({}));
  ASSERT_EQ(view.questions.size(), 1u);
  EXPECT_EQ(view.questions[0].rfind("/old/\n\r\n\r", 0), 0u);
  // Without its list the disc cannot be installed from, so the start stops with a warning that
  // names the file.
  fs::remove(disc / "instlist.lst");
  view = FakeView();
  EXPECT_FALSE(Form(disc)->FormCreate({}));
  ASSERT_EQ(view.warnings.size(), 1u);
  EXPECT_EQ(view.warnings[0], (disc / "instlist.lst").string() + "\n\r" + T("ファイルが参照できません。"));
}

// Plays both stages by hand: "/R" in the install folder, then "/X" with the arguments that stage
// one spawned. FormCreate returns false in each of them, as an uninstall does not go on to the
// install window.
TEST_F(SetupTest, UninstallInTwoStagesKeepsSaveData) {
  WriteNative(disc / "emotion" / "Brenic" / "200.bnc", "c");
  List({"instlist.lst", "tessarin", "help\\game.html", "emotion\\Brenic\\200.bnc", "emotion\\Start.ybk", "savepath.ini"});
  Install();
  WriteNative(target / "emotion" / "save00" / "g001.Sav", "save");
  WriteNative(root / "victim.txt", "keep");
  // The installed list may not reach outside the install folder.
  WriteNative(target / "instlist.lst",
              ReadNative(target / "instlist.lst") + "..\\..\\victim.txt\r\nmissing.txt\r\n");

  // Stage one: Cancel changes nothing.
  view = FakeView();
  view.okCancel = false;
  EXPECT_FALSE(Form(target)->FormCreate({"/R"}));
  EXPECT_TRUE(spawned.empty());
  EXPECT_NE(Reg(plat::RegRoot::LocalMachine, tools::kUninstallKey, "DisplayName"), "<none>");

  view = FakeView();
  EXPECT_FALSE(Form(target)->FormCreate({"/R"}));
  EXPECT_TRUE(view.errors.empty());
  // The entry stays until the files are gone.
  EXPECT_EQ(Reg(plat::RegRoot::LocalMachine, tools::kUninstallKey, "DisplayName"), "Hollowmere");
  ASSERT_EQ(spawned.size(), 1u);
  const std::string installed = Folder(target) + "setup";
  // The spawned command is the temporary copy, "/X" and the installed setup. The copy has to do
  // the deleting because the installed setup is among the files to go.
  ASSERT_EQ(spawned[0].size(), 3u);
  EXPECT_EQ(spawned[0][1], "/X");
  EXPECT_EQ(spawned[0][2], (target / "setup").string());  // the native path
  std::string temp = spawned[0][0];
  std::replace(temp.begin(), temp.end(), '\\', '/');
  EXPECT_EQ(ReadNative(temp), setupScript);
  EXPECT_EQ(temp.rfind((root / "cache" / "korvane" / "SETUP").string(), 0), 0u);

  // Stage two from the temporary copy.
  view = FakeView();
  const fs::path tempPath(temp);
  // The form gets the folder and name of the temporary copy as its own, since it deletes itself at
  // the end.
  EXPECT_FALSE(Form(tempPath.parent_path(), tempPath.filename().string())->FormCreate({"/X", spawned[0][2]}));
  ASSERT_TRUE(view.errors.empty()) << view.errors[0];
  ASSERT_EQ(view.infos.size(), 1u);
  EXPECT_NE(view.infos[0].find((target / "emotion" / "save(00-99)").string() + "/"), std::string::npos);
  EXPECT_FALSE(fs::exists(target / "tessarin"));
  EXPECT_FALSE(fs::exists(target / "setup"));
  EXPECT_FALSE(fs::exists(target / "help"));
  EXPECT_EQ(ReadNative(target / "emotion" / "save00" / "g001.Sav"), "save");
  EXPECT_EQ(ReadNative(root / "victim.txt"), "keep");
  EXPECT_FALSE(fs::exists(Programs()));
  EXPECT_EQ(Reg(plat::RegRoot::CurrentUser, tools::kProductKey, "Path"), "<none>");
  EXPECT_EQ(Reg(plat::RegRoot::LocalMachine, tools::kUninstallKey, "DisplayName"), "<none>");
  // The temporary uninstaller is gone when its work ends, and so are the
  // folders the install made, apart from the one holding save data.
  EXPECT_FALSE(fs::exists(tempPath));
  EXPECT_FALSE(fs::exists(target / tools::kFolderRecord));
  // One entry is left, the emotion folder that holds the saves.
  EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()), 1);
  EXPECT_FALSE(fs::exists(target / "emotion" / "Brenic"));
}

TEST_F(SetupTest, UninstallFallsBackToWininitAndStopsWithoutAList) {
  Install();
  WriteNative(root / "config" / "korvane" / "WININIT.INI", "[boot]\r\nx=1\r\n");
  view = FakeView();
  auto f = Form(root / "cache", "SETUPtmp");
  // Simulates a program that cannot delete its own file. The name is then left as a "NUL=" line
  // under [Rename] in WININIT.INI, and the [boot] section already there is kept.
  f->RemoveOwnFile = [](const std::string&) { return false; };
  EXPECT_FALSE(f->FormCreate({"/X", Folder(target) + "setup"}));
  EXPECT_EQ(ReadNative(root / "config" / "korvane" / "WININIT.INI"),
            "[boot]\r\nx=1\r\n\r\n[Rename]\r\nNUL=" + Folder(root / "cache") + "SETUPtmp\r\n");
  // The form holds the running lock until it is destroyed, and the second run would stop at that
  // lock.
  f.reset();  // the first run has ended

  // A second run finds no list: nothing is deleted and the error is shown.
  WriteNative(target / "keep.txt", "k");
  view = FakeView();
  // The first run deleted the list with the rest. Without one the uninstall cannot tell which
  // files are its own, so it leaves keep.txt.
  EXPECT_FALSE(Form(root / "cache", "SETUPtmp")->FormCreate({"/X", Folder(target) + "setup"}));
  ASSERT_EQ(view.errors.size(), 1u);
  EXPECT_EQ(view.errors[0], T("ファイルの削除に失敗しました。") + "\r" +
                                T("アンインストールをやり直してみてください。"));
  EXPECT_TRUE(view.infos.empty());
  EXPECT_TRUE(fs::exists(target / "keep.txt"));
}

TEST_F(SetupTest, AnUninstallThatCouldNotDeleteAFileCanBeRunAgain) {
  Install();
  // A listed file that cannot be deleted: procfs refuses, even to root.
  fs::create_directory_symlink("/proc/self", target / "stuck");
  // The added entry leads through the link to a file in /proc, so deleting it fails while the
  // other files can still be removed.
  WriteNative(target / "instlist.lst", ReadNative(target / "instlist.lst") + "stuck\\status\r\n");
  view = FakeView();
  EXPECT_FALSE(Form(root / "cache", "SETUPtmp")->FormCreate({"/X", Folder(target) + "setup"}));
  ASSERT_EQ(view.errors.size(), 1u);
  EXPECT_EQ(view.errors[0], T("ファイルの削除に失敗しました。") + "\r" +
                                T("アンインストールをやり直してみてください。"));
  // The list stays for the next run, which then removes the rest.
  EXPECT_TRUE(fs::exists(target / "instlist.lst"));
  // Removes the link itself, not what it points to. The list still names the file, but one that
  // does not exist is no error.
  fs::remove(target / "stuck");
  view = FakeView();
  EXPECT_FALSE(Form(root / "cache", "SETUPtmp")->FormCreate({"/X", Folder(target) + "setup"}));
  ASSERT_TRUE(view.errors.empty()) << view.errors[0];
  EXPECT_EQ(view.infos.size(), 1u);
  EXPECT_FALSE(fs::exists(target / "instlist.lst"));
  EXPECT_FALSE(fs::exists(target / "tessarin"));
  EXPECT_FALSE(fs::exists(target / "setup"));
}

// "/R" removes only the recorded installation: run from the disc, from a
// copy of the install or with no record, it changes nothing and says so.
TEST_F(SetupTest, UninstallRemovesOnlyTheRecordedInstallation) {
  Install();
  const fs::path copy = root / "copy" / "Hollowmere";
  fs::create_directories(copy.parent_path());
  fs::copy(target, copy, fs::copy_options::recursive);
  struct Case {
    const char* what;
    fs::path dir;
    bool recorded;
  };
  const Case cases[] = {
      {"the disc", disc, true},
      {"a copy", copy, true},
      {"no record", target, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Nothing writes the record back within the loop, so the case without one has to come last.
    if (!c.recorded) plat::RegDeleteKey(plat::RegRoot::CurrentUser, tools::kProductKey);
    view = FakeView();
    spawned.clear();
    EXPECT_FALSE(Form(c.dir)->FormCreate({"/R"}));
    EXPECT_TRUE(spawned.empty());
    // The refusal comes before the question, so the user is not asked to confirm something that
    // cannot happen.
    EXPECT_TRUE(view.questions.empty());
    ASSERT_EQ(view.errors.size(), 1u);
    EXPECT_EQ(view.errors[0], c.dir.string() + "/\n\r\n\r" +
                                  T("このフォルダにはシステムがインストールされていません。"));
    EXPECT_EQ(Reg(plat::RegRoot::CurrentUser, tools::kProductKey, "Path"),
              c.recorded ? Folder(target) : "<none>");
    EXPECT_EQ(Reg(plat::RegRoot::LocalMachine, tools::kUninstallKey, "DisplayName"), "Hollowmere");
    EXPECT_TRUE(fs::exists(c.dir / "tessarin"));
    EXPECT_TRUE(fs::exists(Programs() / "Hollowmere.desktop"));
  }
}

// The menu's uninstall entry, run by the desktop's launcher as written,
// starts the installed setup with "/R" in the install folder.
TEST_F(SetupTest, UninstallEntryRunsTheInstalledSetup) {
  Install();
  const fs::path entry = Programs() / "アンインストール.desktop";
  const std::string launch = "gio launch '" + entry.string() + "' > '" + (root / "gio.log").string() + "' 2>&1";
  ASSERT_EQ(std::system(launch.c_str()), 0) << ReadNative(root / "gio.log");
  for (int i = 0; i < 500 && ReadNative(root / "setup-ran").empty(); ++i) usleep(10000);
  // The installed setup is a copy of the disc's script. It prints its working folder, its own path
  // and its arguments, and so shows that the entry sets all three.
  EXPECT_EQ(ReadNative(root / "setup-ran"), target.string() + "\n" + (target / "setup").string() + "\n/R\n");
}

TEST_F(SetupTest, UninstallKeepsFoldersThatExistedBefore) {
  // The user's folder with content and empty folders, some of which the
  // install list also uses.
  WriteNative(target / "notes.txt", "mine");
  // "help" is used by the install too, but it was there before, so it stays while the page copied
  // into it goes.
  for (const char* d : {"empty", "help", "deep/er"}) fs::create_directories(target / d);
  List({"instlist.lst", "tessarin", "help\\game.html", "emotion\\Start.ybk", "savepath.ini",
        "emotion\\sub\\x.txt"});
  WriteNative(disc / "emotion" / "sub" / "x.txt", "x");
  Install();
  // A reinstall keeps the record of what the first install made.
  Install();
  view = FakeView();
  // SETUPtmp is not created in this test. Stage two runs inside the test, and a missing own file
  // does not count as an error.
  Form(root / "cache", "SETUPtmp")->FormCreate({"/X", Folder(target) + "setup"});
  ASSERT_TRUE(view.errors.empty()) << view.errors[0];
  for (const char* d : {"empty", "help", "deep/er"}) EXPECT_TRUE(fs::is_directory(target / d)) << d;
  EXPECT_EQ(ReadNative(target / "notes.txt"), "mine");
  EXPECT_FALSE(fs::exists(target / "emotion"));
  EXPECT_FALSE(fs::exists(target / "help" / "game.html"));
  EXPECT_FALSE(fs::exists(target / tools::kFolderRecord));

  // Into a new folder, everything made goes, the folder itself too.
  fs::remove_all(target);
  // Now the install creates the target itself, so the folder belongs to what the uninstall
  // removes.
  Install();
  view = FakeView();
  Form(root / "cache", "SETUPtmp")->FormCreate({"/X", Folder(target) + "setup"});
  ASSERT_TRUE(view.errors.empty()) << view.errors[0];
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(fs::exists(Programs()));
}

// What the installed updater fetched (its version file, release notes,
// packages and a download cut short) goes with the game, so that the saves
// alone stay; an updater folder that was there before the install keeps
// what it held.
TEST_F(SetupTest, UninstallRemovesWhatTheUpdaterFetched) {
  WriteNative(disc / "update" / "qmtupdate", "updater");
  WriteNative(disc / "update" / "data" / "UPDATE.INI", "[UPDATE]\r\n");
  List({"instlist.lst", "tessarin", "help\\game.html", "emotion\\Start.ybk", "savepath.ini",
        "update\\qmtupdate", "update\\data\\UPDATE.INI"});
  const fs::path update = target / "update";
  // Writes what the updater would leave. None of these files is in the install list, so removing
  // the listed files alone would leave them behind.
  auto fetch = [&] {
    WriteNative(update / "data" / "version.txt", "[VERSION]\r\nFILENAME=pkg-150.tar.gz\r\n");
    WriteNative(update / "data" / "news.txt", "news");
    WriteNative(update / "data" / ".news.txt.Ab12Cd", "ne");
    WriteNative(update / "File" / "pkg-140.tar.gz", "an earlier package");
    WriteNative(update / "File" / "pkg-150.tar.gz", "package");
  };
  auto uninstall = [&] {
    view = FakeView();
    Form(root / "cache", "SETUPtmp")->FormCreate({"/X", Folder(target) + "setup"});
    ASSERT_TRUE(view.errors.empty()) << view.errors[0];
  };
  Install();
  WriteNative(target / "emotion" / "save00" / "Game.ini", "settings");
  fetch();
  uninstall();
  EXPECT_FALSE(fs::exists(update));
  EXPECT_EQ(ReadNative(target / "emotion" / "save00" / "Game.ini"), "settings");
  // Counts the whole tree: emotion, save00 and Game.ini.
  EXPECT_EQ(std::distance(fs::recursive_directory_iterator(target), fs::recursive_directory_iterator()), 3);

  fs::remove_all(target);
  // This time update/File exists with a file of the user before the install, and that file must
  // outlast the cleaning of fetched packages.
  WriteNative(update / "File" / "mine.bin", "the user's");
  Install();
  fetch();
  uninstall();
  EXPECT_EQ(ReadNative(update / "File" / "mine.bin"), "the user's");
}

// An install into another folder replaces the record of the earlier one;
// the uninstall of the last removes the installed files of every earlier
// one too, and leaves their save data.
TEST_F(SetupTest, UninstallAlsoRemovesInstallsThatALaterOneReplaced) {
  struct Case {
    const char* what;
    std::vector<std::string> folders;  // installed in this order
  };
  const Case cases[] = {
      {"two folders", {"a", "b"}},
      {"three folders", {"a", "b", "c"}},
      {"back into the first", {"a", "b", "a"}},
      {"the same folder again", {"a", "a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root / "games");
    plat::RegDeleteKey(plat::RegRoot::CurrentUser, tools::kProductKey);
    // Install() works on the `target` member, so it is moved on for each folder. After the loop it
    // names the last installation, the one to be uninstalled.
    for (const std::string& f : c.folders) {
      target = root / "games" / f / "Hollowmere";
      WriteNative(target / "emotion" / "save00" / "g001.Sav", "save " + f);
      view = FakeView();
      Install();
    }
    view = FakeView();
    Form(root / "cache", "SETUPtmp")->FormCreate({"/X", (target / "setup").string()});
    ASSERT_TRUE(view.errors.empty()) << view.errors[0];
    EXPECT_EQ(view.infos.size(), 1u);
    // A folder listed twice is checked twice with the same result. The case "a", "b", "a" also
    // shows that an earlier installation which is again the latest causes no trouble.
    for (const std::string& f : c.folders) {
      const fs::path dir = root / "games" / f / "Hollowmere";
      for (const char* file : {"tessarin", "setup", "help", "instlist.lst", "savepath.ini",
                               tools::kFolderRecord, tools::kFormerRecord})
        EXPECT_FALSE(fs::exists(dir / file)) << f << "/" << file;
      EXPECT_EQ(ReadNative(dir / "emotion" / "save00" / "g001.Sav"), "save " + f);
    }
    EXPECT_EQ(Reg(plat::RegRoot::CurrentUser, tools::kProductKey, "Path"), "<none>");
    EXPECT_FALSE(fs::exists(Programs()));
  }

  // An earlier installation with a file that cannot be deleted keeps what is
  // left of it, and the uninstall of the last one goes through.
  fs::remove_all(root / "games");
  const fs::path first = root / "games" / "a" / "Hollowmere", last = root / "games" / "b" / "Hollowmere";
  // The undeletable file lies in the replaced installation. Its failure does not show up as an
  // error, and the recorded installation is still removed with its registry entry.
  target = first;
  view = FakeView();
  Install();
  fs::create_directory_symlink("/proc/self", first / "stuck");  // procfs refuses, even to root
  WriteNative(first / "instlist.lst", ReadNative(first / "instlist.lst") + "stuck\\status\r\n");
  target = last;
  view = FakeView();
  Install();
  view = FakeView();
  Form(root / "cache", "SETUPtmp")->FormCreate({"/X", (last / "setup").string()});
  ASSERT_TRUE(view.errors.empty()) << view.errors[0];
  EXPECT_EQ(view.infos.size(), 1u);
  EXPECT_FALSE(fs::exists(last / "tessarin"));
  EXPECT_EQ(Reg(plat::RegRoot::CurrentUser, tools::kProductKey, "Path"), "<none>");
}

// The setup of an installation that a later one replaced removes that one
// alone: the later installation keeps its files, record and menu entries.
TEST_F(SetupTest, AReplacedInstallationUninstallsAlone) {
  const fs::path first = root / "games" / "a" / "Hollowmere", last = root / "games" / "b" / "Hollowmere";
  target = first;
  Install();
  WriteNative(first / "emotion" / "save00" / "g001.Sav", "save");
  target = last;
  view = FakeView();
  Install();
  // The later install keeps a file about the one it replaced. Once that one has been uninstalled,
  // the file has to be gone from here.
  ASSERT_TRUE(fs::exists(last / tools::kFormerRecord));

  view = FakeView();
  // The first folder is no longer the recorded one, but it is still accepted, unlike a mere copy
  // of an installation.
  EXPECT_FALSE(Form(first)->FormCreate({"/R"}));
  ASSERT_TRUE(view.errors.empty()) << view.errors[0];
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_EQ(spawned[0][2], (first / "setup").string());
  view = FakeView();
  // Passes on the path that stage one really spawned, so the two stages are checked to agree on
  // which installation is meant.
  Form(root / "cache", "SETUPtmp")->FormCreate({"/X", spawned[0][2]});
  ASSERT_TRUE(view.errors.empty()) << view.errors[0];
  ASSERT_EQ(view.infos.size(), 1u);
  EXPECT_NE(view.infos[0].find((first / "emotion" / "save(00-99)").string()), std::string::npos);
  for (const char* file : {"tessarin", "setup", "help", "instlist.lst"})
    EXPECT_FALSE(fs::exists(first / file)) << file;
  EXPECT_EQ(ReadNative(first / "emotion" / "save00" / "g001.Sav"), "save");
  for (const char* file : {"tessarin", "setup", "help/game.html", "instlist.lst"})
    EXPECT_TRUE(fs::exists(last / file)) << file;
  EXPECT_FALSE(fs::exists(last / tools::kFormerRecord));
  EXPECT_EQ(Reg(plat::RegRoot::CurrentUser, tools::kProductKey, "Path"), Folder(last));
  EXPECT_EQ(Reg(plat::RegRoot::LocalMachine, tools::kUninstallKey, "DisplayName"), "Hollowmere");
  EXPECT_TRUE(fs::exists(Programs() / "Hollowmere.desktop"));
}

// The second stage gets the installed setup's path as the system gives the
// running program: through no link. The folders the install made go even
// when they were typed through a linked folder, and the game's menu folder
// goes once empty, also when an earlier install into another folder made it.
TEST_F(SetupTest, UninstallRemovesTheFoldersItMadeHoweverTheyWereReached) {
  struct Case {
    const char* what;
    bool throughLink, earlierInstall;
  };
  const Case cases[] = {
      {"typed through a linked folder", true, false},
      {"menu folder made by an earlier install", false, true},
  };
  const fs::path real = root / "real";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(real);
    fs::remove_all(root / "link");
    // Removes the menu folder as well, so that each case decides for itself which install creates
    // it.
    fs::remove_all(root / "data");
    fs::create_directories(real / "games");
    fs::create_directory_symlink(real, root / "link");
    if (c.earlierInstall) {
      target = root / "first" / "Hollowmere";
      Install();
      ASSERT_TRUE(fs::is_directory(Programs()));
    }
    // In the first case the install sees the path through the link, while the uninstall below is
    // given the real one. The folders recorded at the install must still be recognised.
    target = (c.throughLink ? root / "link" : real) / "games" / "Hollowmere";
    view = FakeView();
    Install();
    view = FakeView();
    const fs::path installed = real / "games" / "Hollowmere" / "setup";
    Form(root / "cache", "SETUPtmp")->FormCreate({"/X", installed.string()});
    ASSERT_TRUE(view.errors.empty()) << view.errors[0];
    EXPECT_FALSE(fs::exists(real / "games" / "Hollowmere"));
    EXPECT_TRUE(fs::is_directory(real / "games"));  // there before the install
    EXPECT_FALSE(fs::exists(Programs()));
  }
}

// Stage one reports each failure; the entry and the files stay and no
// temporary copy is left behind.
TEST_F(SetupTest, UninstallStageOneReportsFailures) {
  Install();
  struct Case {
    bool cacheIsAFile, spawnWorks;
    std::string message;
  };
  const Case cases[] = {
      {true, true, T("アンインストール用の一時ファイルを作成できません。")},
      {false, false, T("アンインストールプログラムを起動できません。")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    fs::remove_all(root / "cache");
    // With a plain file where the cache folder belongs, the folder for the temporary copy cannot
    // be made.
    if (c.cacheIsAFile) WriteNative(root / "cache", "not a folder");
    view = FakeView();
    spawned.clear();
    auto f = Form(target);
    f->Spawn = [&](const std::vector<std::string>& argv, const std::string&) {
      spawned.push_back(argv);
      return c.spawnWorks;
    };
    EXPECT_FALSE(f->FormCreate({"/R"}));
    ASSERT_EQ(view.errors.size(), 1u);
    EXPECT_NE(view.errors[0].find(c.message), std::string::npos);
    EXPECT_NE(view.errors[0].find(T("アンインストールをやり直してみてください。")), std::string::npos);
    EXPECT_EQ(Reg(plat::RegRoot::LocalMachine, tools::kUninstallKey, "DisplayName"), "Hollowmere");
    EXPECT_TRUE(fs::exists(target / "setup"));
    if (!c.cacheIsAFile) {
      // The copy was made before the start failed, so it has to be deleted again; its folder may
      // remain, but empty.
      EXPECT_TRUE(fs::is_empty(root / "cache" / "korvane"));
    }
  }
  fs::remove_all(root / "cache");
}

// Runs a complete second uninstall inside the first one's question, so the first continues after
// the game has already gone.
TEST_F(SetupTest, AnUninstallConfirmedAfterAnotherOneRemovedTheGameSaysItIsGone) {
  Install();
  WriteNative(target / "emotion" / "save00" / "g001.Sav", "save");
  fs::copy_file(target / "setup", root / "SETUPother");
  // The uninstall was started twice; the other one runs to its end while
  // this one's question is up.
  view.onAskOkCancel = [&] {
    FakeView otherView;
    tools::TFormSetup other(otherView, root.string() + "\\", "SETUPother");
    other.Sleep100 = [] {};
    other.FormCreate({"/X", (target / "setup").string()});
    ASSERT_EQ(otherView.infos.size(), 1u);
  };
  EXPECT_FALSE(Form(target)->FormCreate({"/R"}));
  ASSERT_EQ(view.errors.size(), 1u);
  EXPECT_NE(view.errors[0].find(T("このフォルダにはシステムがインストールされていません。")), std::string::npos);
  // Nothing is left to uninstall, so the message must not advise trying again.
  EXPECT_EQ(view.errors[0].find(T("やり直して")), std::string::npos);
  EXPECT_TRUE(spawned.empty());
  EXPECT_TRUE(!fs::exists(root / "cache" / "korvane") || fs::is_empty(root / "cache" / "korvane"));
  EXPECT_EQ(ReadNative(target / "emotion" / "save00" / "g001.Sav"), "save");
}

// Both stages check the running lock before they ask or delete anything.
TEST_F(SetupTest, UninstallLeavesARunningGameWhole) {
  Install();
  const std::vector<std::string> installed = {"tessarin", "help/game.html", "emotion/Start.ybk", "setup"};
  struct Case {
    const char* stage;
  };
  for (const Case& c : {Case{"/R"}, Case{"/X"}}) {
    SCOPED_TRACE(c.stage);
    // The game (or the updater) holds its lock while it runs.
    plat::InstanceGuard game(tools::kInstanceName);
    ASSERT_TRUE(game.Acquire());
    view = FakeView();
    spawned.clear();
    fs::copy_file(target / "setup", root / "SETUPcopy", fs::copy_options::overwrite_existing);
    // "/R" runs as the installed setup and "/X" as a copy elsewhere, as in a real uninstall.
    auto f = std::string(c.stage) == "/R" ? Form(target) : Form(root, "SETUPcopy");
    EXPECT_FALSE(f->FormCreate({c.stage, (target / "setup").string()}));
    ASSERT_EQ(view.errors.size(), 1u);
    EXPECT_NE(view.errors[0].find(T("終了してからアンインストールをやり直してください。")), std::string::npos);
    EXPECT_TRUE(view.questions.empty());
    EXPECT_TRUE(spawned.empty());
    for (const std::string& file : installed) EXPECT_TRUE(fs::exists(target / file)) << file;
    EXPECT_EQ(Reg(plat::RegRoot::CurrentUser, tools::kProductKey, "Path"), Folder(target));
    EXPECT_TRUE(fs::exists(Programs() / "Hollowmere.desktop"));
  }
  // Once the game has ended the uninstall runs, and holds the lock while
  // it removes the files.
  view = FakeView();
  auto f = Form(root, "SETUPcopy");
  // The pause is used as a view into the middle of the uninstall: taking the lock must fail there,
  // because the form holds it.
  f->Sleep100 = [] {
    plat::InstanceGuard game(tools::kInstanceName);
    EXPECT_FALSE(game.Acquire());
  };
  EXPECT_FALSE(f->FormCreate({"/X", (target / "setup").string()}));
  EXPECT_TRUE(view.errors.empty()) << view.errors[0];
  EXPECT_FALSE(fs::exists(target / "tessarin"));
  f.reset();  // the program ends
  // The lock is free once the form is destroyed, so a game can start again.
  plat::InstanceGuard game(tools::kInstanceName);
  EXPECT_TRUE(game.Acquire());
}

// A record that cannot be written (its folder is a file here) is named in
// the error box; the copied files stay, as after any failure.
TEST_F(SetupTest, ARecordThatCannotBeWrittenIsNamed) {
  WriteNative(root / "config", "a file where the folder goes");
  auto f = Form(disc);
  ASSERT_TRUE(f->FormCreate({}));
  f->ButtonOkClick(Folder(target), user);
  ASSERT_EQ(view.errors.size(), 1u);
  EXPECT_EQ(view.errors[0], T("レジストリへの書き込みに失敗しました。") + "\n\r" +
                                (root / "config" / "korvane" / "registry.ini").string() + "\r" +
                                T("セットアップをやり直してみてください。"));
  EXPECT_TRUE(fs::exists(target / "tessarin"));
  EXPECT_TRUE(started.empty());
  EXPECT_TRUE(view.closed);
}

// The install itself is complete here and just the start of the game fails, so the error names the
// program by its native path and the window closes as usual.
TEST_F(SetupTest, AGameThatCannotStartIsReported) {
  startWorks = false;
  auto f = Form(disc);
  ASSERT_TRUE(f->FormCreate({}));
  f->ButtonOkClick(Folder(target), user);
  ASSERT_EQ(view.errors.size(), 1u);
  EXPECT_EQ(view.errors[0], (target / "tessarin").string() + "\n\r\n\r" +
                                T("このファイルを開くことができませんでした。"));
  EXPECT_TRUE(view.closed);
}

}  // namespace
