// Shift-JIS conversion, path mapping, INI files, clock and decoder loader.
#include <gtest/gtest.h>

#include <dirent.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/shared_mapping.h"
#include "platform/shell_ops.h"
#include "platform/sjis.h"
#include "platform/vorbis_lib.h"
#include "support/killed_at_step.h"

namespace {

using namespace plat;

// ---------------------------------------------------------------- Shift-JIS

struct SjisPair {
  const char* sjis;
  const char* utf8;
};

TEST(Sjis, ConvertsBothWaysIncludingTrailByte5C) {
  const SjisPair cases[] = {
      {"abc", "abc"},
      {"\x5C", "\\"},                                  // backslash, not yen
      {"\x7E", "~"},                                   // tilde, not overline
      {"\x95\x5C", "\xE8\xA1\xA8"},                    // 表
      {"\x83\x5C", "\xE3\x82\xBD"},                    // ソ
      {"\x94\x5C\x5C", "\xE8\x83\xBD\\"},              // 能 then a separator
      {"\x93\xFA\x96\x7B\x8C\xEA", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},  // 日本語
      {"\xB1", "\xEF\xBD\xB1"},                        // half-width ｱ
      {"\x87\x40", "\xE2\x91\xA0"},                    // ① (NEC row 13)
      {"\x81\x60", "\xEF\xBD\x9E"},                    // ～ as code page 932 maps it
      {"", ""},
  };
  for (const SjisPair& c : cases) {
    SCOPED_TRACE(c.utf8);
    bool ok = false;
    EXPECT_EQ(SjisToUtf8(c.sjis, &ok), c.utf8);
    EXPECT_TRUE(ok);
    ok = false;
    EXPECT_EQ(Utf8ToSjis(c.utf8, &ok), c.sjis);
    EXPECT_TRUE(ok);
    ok = false;
    std::u16string u16 = SjisToUtf16(c.sjis, &ok);
    EXPECT_TRUE(ok);
    ok = false;
    EXPECT_EQ(Utf16ToSjis(u16, &ok), c.sjis);
    EXPECT_TRUE(ok);
  }
  EXPECT_EQ(SjisToUtf16("\x95\x5C\x5C"), u"\u8868\\");
}

TEST(Sjis, LongInputCrossesConversionBuffers) {
  std::string sjis;
  std::string utf8;
  for (int i = 0; i < 5000; ++i) {
    sjis += "\x95\x5C" "a";
    utf8 += "\xE8\xA1\xA8" "a";
  }
  EXPECT_EQ(SjisToUtf8(sjis), utf8);
  EXPECT_EQ(Utf8ToSjis(utf8), sjis);
}

TEST(Sjis, InvalidInputBecomesQuestionMarks) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case fromSjis[] = {
      {"a\x81", "a?"},              // lead byte cut off at the end
      {"a\xFF" "b", "a?b"},         // never a valid byte
      {"A\x81\x20" "B", "A? B"},    // lead byte without trail byte keeps the blank
      {"\x85\x40" "x", "?x"},       // unassigned double-byte code is one character
  };
  for (const Case& c : fromSjis) {
    SCOPED_TRACE(c.in);
    bool ok = true;
    EXPECT_EQ(SjisToUtf8(c.in, &ok), c.out);
    EXPECT_FALSE(ok);
    ok = true;
    std::u16string u = SjisToUtf16(c.in, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Utf16ToSjis(u), c.out);
  }
  const Case fromUtf8[] = {
      {"a\xF0\x9F\x98\x80" "b", "a?b"},  // emoji: no Shift-JIS code
      {"a\xC3", "a?"},                   // cut-off sequence
      {"\x80" "z", "?z"},                // stray continuation byte
  };
  for (const Case& c : fromUtf8) {
    SCOPED_TRACE(c.in);
    bool ok = true;
    EXPECT_EQ(Utf8ToSjis(c.in, &ok), c.out);
    EXPECT_FALSE(ok);
  }
  bool ok = true;
  EXPECT_EQ(Utf16ToSjis(std::u16string(u"x\xD800y"), &ok), "x?y");  // lone surrogate
  EXPECT_FALSE(ok);
}

// ---------------------------------------------------------------- temp dirs

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/platform_test.XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  const std::string& path() const { return path_; }  // UTF-8
  std::string sjis() const { return Utf8ToSjis(path_); }

 private:
  std::string path_;
};

void MakeDir(const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0) << p; }
void PutFile(const std::string& p, const std::string& data) {
  std::ofstream f(p, std::ios::binary);
  f << data;
}
std::string GetFile(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// ---------------------------------------------------------------- paths

class NativePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.path();
    MakeDir(root_ + "/Data");
    MakeDir(root_ + "/Data/\xE8\xA1\xA8");  // 表
    MakeDir(root_ + "/Data/\xE8\xA1\xA8/Sub");
    PutFile(root_ + "/Data/\xE8\xA1\xA8/Sub/File.TXT", "x");
    PutFile(root_ + "/Data/both.txt", "lower");
    PutFile(root_ + "/Data/BOTH.TXT", "upper");
    MakeDir(root_ + "/\xEF\xBC\xA1" "bc");  // Ａbc (full-width A)
  }
  TempDir dir_;
  std::string root_;
};

TEST_F(NativePathTest, MapsSeparatorsAndCasePerComponent) {
  const std::string s = dir_.sjis();
  const std::string hyo = "\x95\x5C";  // 表, trail byte 0x5C
  struct Case {
    std::string in;   // Shift-JIS
    std::string out;  // UTF-8
  } cases[] = {
      {s + "\\Data\\" + hyo + "\\Sub\\File.TXT", root_ + "/Data/\xE8\xA1\xA8/Sub/File.TXT"},
      {s + "\\DATA\\" + hyo + "\\sub\\file.txt", root_ + "/Data/\xE8\xA1\xA8/Sub/File.TXT"},
      {s + "/data/" + hyo + "\\SUB/FILE.txt", root_ + "/Data/\xE8\xA1\xA8/Sub/File.TXT"},
      {s + "\\data\\" + hyo + "\\", root_ + "/Data/\xE8\xA1\xA8/"},
      // An exact name wins over a case variant.
      {s + "\\data\\BOTH.TXT", root_ + "/Data/BOTH.TXT"},
      {s + "\\data\\both.txt", root_ + "/Data/both.txt"},
      // Missing parts keep their spelling; the existing prefix is matched.
      {s + "\\data\\" + hyo + "\\New\\A.txt", root_ + "/Data/\xE8\xA1\xA8/New/A.txt"},
      // Full-width letters fold too: ａBC finds Ａbc.
      {s + "\\\x82\x81" "BC\\", root_ + "/\xEF\xBC\xA1" "bc/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(NativePath(c.in), c.out);
  }
}

// Paths shown to people: the native path (names as spelled on disk, '/'
// between them) back in Shift-JIS.
TEST_F(NativePathTest, ShownPathsAreNativePathsInShiftJis) {
  const std::string s = dir_.sjis();
  const struct {
    std::string in, out;  // both Shift-JIS
  } cases[] = {
      {s + "\\DATA\\\x95\x5C\\sub\\file.txt", s + "/Data/\x95\x5C/Sub/File.TXT"},
      {s + "\\data\\\x95\x5C\\", s + "/Data/\x95\x5C/"},
      {s + "\\data\\none\\x.txt", s + "/Data/none/x.txt"},
      {"C:\\game\\a.ybk", "C:/game/a.ybk"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ShownPath(c.in), c.out) << c.out;
}

TEST_F(NativePathTest, RelativePathsResolveAgainstWorkingDirectory) {
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(root_.c_str()), 0);
  std::string got = NativePath("data\\\x95\x5C\\sub\\FILE.TXT");
  ASSERT_EQ(chdir(old), 0);
  EXPECT_EQ(got, "Data/\xE8\xA1\xA8/Sub/File.TXT");
}

TEST_F(NativePathTest, FileOperationsTakeShiftJisPaths) {
  const std::string d = dir_.sjis() + "\\DATA\\\x95\x5C\\";
  EXPECT_TRUE(DirectoryExists(d));
  EXPECT_FALSE(FileExists(d));
  EXPECT_TRUE(FileExists(d + "SUB\\file.txt"));
  EXPECT_FALSE(DirectoryExists(d + "SUB\\file.txt"));

  EXPECT_TRUE(CreateDir(d + "\x83\x5C"));  // ソ
  EXPECT_FALSE(CreateDir(d + "\x83\x5C"));  // already there
  EXPECT_FALSE(CreateDir(d + "no\\such"));  // parent missing
  struct stat st;
  EXPECT_EQ(stat((root_ + "/Data/\xE8\xA1\xA8/\xE3\x82\xBD").c_str(), &st), 0);

  const std::string bytes("a\0b\r\n\xFF", 6);
  EXPECT_TRUE(WriteWholeFile(d + "\x83\x5C\\out.bin", bytes));
  std::string back;
  EXPECT_TRUE(ReadWholeFile(d + "\x83\x5C\\OUT.BIN", back));
  EXPECT_EQ(back, bytes);
  EXPECT_FALSE(ReadWholeFile(d + "missing.bin", back));
  EXPECT_FALSE(WriteWholeFile(d + "no\\such\\file", "x"));
}

// A folder whose name Shift-JIS cannot hold (an accented letter, a sign
// outside the code page) still leads to its files, and a user-defined
// character that carries no such name stays what it is.
TEST_F(NativePathTest, FoldersNamedOutsideShiftJisStayReachable) {
  const struct {
    std::string name;  // UTF-8
  } cases[] = {
      {"caf\xC3\xA9"},                     // café
      {"\xC3\x89t\xC3\xA9 \xE8\xA1\xA8"},  // Été 表
      {"\xF0\x9F\x8E\xAE"},                 // a sign beyond the basic plane
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string native = root_ + "/" + c.name;
    MakeDir(native);
    PutFile(native + "/Start.ybk", "#START");
    const std::string sjis = SjisPathFromNative(native) + "\\";
    EXPECT_TRUE(DirectoryExists(sjis));
    EXPECT_TRUE(FileExists(sjis + "start.YBK"));
    EXPECT_EQ(NativePath(sjis + "Start.ybk"), native + "/Start.ybk");
    EXPECT_TRUE(CreateDir(sjis + "save00"));
    EXPECT_TRUE(WriteWholeFile(sjis + "save00\\Game.ini", "x"));
    std::string back;
    EXPECT_TRUE(ReadWholeFile(sjis + "SAVE00\\game.ini", back));
    EXPECT_EQ(back, "x");
  }
  // Names Shift-JIS holds come out as plain Shift-JIS.
  EXPECT_EQ(SjisPathFromNative("/g/\xE8\xA1\xA8"), "/g/\x95\x5C");
  // A lone user-defined character (F0 40, U+E000) is no byte of a name.
  EXPECT_EQ(NativePath("/g/\xF0\x40x"), "/g/\xEE\x80\x80x");
}

// Names written on disk in Shift-JIS (a game unpacked from an archive made
// on Windows) are found by the names the scripts give them, letter case
// aside; a name on disk in UTF-8 wins over such a name.
TEST_F(NativePathTest, NamesWrittenOnDiskInShiftJisAreFound) {
  const std::string chapter = "\x91\xE6\x88\xEA\x8F\xCD";  // 第一章
  const std::string back = "\x94\x77\x8C\x69";               // 背景
  MakeDir(root_ + "/" + chapter);
  PutFile(root_ + "/" + chapter + "/Scene.xml", "x");
  PutFile(root_ + "/" + back + ".png", "p");
  const std::string s = dir_.sjis();
  const struct {
    std::string in, out;  // Shift-JIS, native
  } cases[] = {
      {s + "\\" + chapter + "\\scene.XML", root_ + "/" + chapter + "/Scene.xml"},
      {s + "\\" + back + ".PNG", root_ + "/" + back + ".png"},
      {s + "\\" + chapter + "\\none.xml", root_ + "/" + chapter + "/none.xml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(NativePath(c.in), c.out);
  }
  EXPECT_TRUE(FileExists(s + "\\" + chapter + "\\Scene.xml"));
  EXPECT_TRUE(DirectoryExists(s + "\\" + chapter + "\\"));
  PutFile(root_ + "/\xE8\x83\x8C\xE6\x99\xAF.png", "u");  // 背景 in UTF-8
  EXPECT_EQ(NativePath(s + "\\" + back + ".png"), root_ + "/\xE8\x83\x8C\xE6\x99\xAF.png");
  // A name that is no Shift-JIS either is not taken for its stand-in with '?'.
  PutFile(root_ + "/\xFF" "a.txt", "f");
  EXPECT_FALSE(FileExists(s + "\\?a.txt"));
}

TEST(ProgramDir, IsTheExecutableFolderEndingInBackslash) {
  std::string dir = ProgramDir();
  ASSERT_GE(dir.size(), 2u);
  EXPECT_EQ(dir.front(), '/');
  EXPECT_EQ(dir.back(), '\\');
  EXPECT_TRUE(DirectoryExists(dir));
  EXPECT_TRUE(FileExists(dir + "platform_test"));
}

// A session started without HOME (or with a relative one) still keeps the
// tools' record, menu entries and default install folder in the user's home,
// never in "/.config" or "/.local/share" at the root.
TEST(HomeFolder, SessionsWithoutAnAbsoluteHomeTakeTheUsersOwn) {
  const passwd* pw = getpwuid(getuid());
  ASSERT_TRUE(pw && pw->pw_dir && pw->pw_dir[0] == '/');
  const std::string own = pw->pw_dir;
  const char* vars[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"};
  std::map<std::string, std::optional<std::string>> saved;
  for (const char* v : vars) {
    saved[v] = getenv(v) ? std::optional<std::string>(getenv(v)) : std::nullopt;
    unsetenv(v);
  }
  struct Case {
    std::optional<std::string> home;  // none: unset
    std::string folder;
  };
  const Case cases[] = {
      {std::nullopt, own}, {"", own}, {"games/home", own}, {"/srv/player/", "/srv/player"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.home.value_or("(unset)"));
    if (c.home) setenv("HOME", c.home->c_str(), 1);
    else unsetenv("HOME");
    EXPECT_EQ(HomeFolder(), c.folder);
    EXPECT_EQ(RegistryFile(), c.folder + "/.config/korvane/registry.ini");
    std::string installs = c.folder + "/.local/share/";
    std::replace(installs.begin(), installs.end(), '/', '\\');
    EXPECT_EQ(ProgramFilesFolder(), installs);
  }
  for (const auto& [v, value] : saved) {
    if (value) setenv(v.c_str(), value->c_str(), 1);
    else unsetenv(v.c_str());
  }
}

// ---------------------------------------------------------------- INI files

class IniTest : public ::testing::Test {
 protected:
  std::string file() const { return dir_.path() + "/Game.ini"; }
  IniFile ini() const { return IniFile(dir_.sjis() + "\\Game.ini"); }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    DIR* d = opendir(dir_.path().c_str());
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.' || (e->d_name[1] && e->d_name[1] != '.')) names.push_back(e->d_name);
    closedir(d);
    return names;
  }
  TempDir dir_;
};

TEST_F(IniTest, ReadsLikeTheProfileFunctions) {
  PutFile(file(),
          "; comment\r\n"
          "Orphan=before any section\r\n"
          "[System]\r\n"
          " FullScreen = 1 \r\n"
          "Name=  \"  spaced  \"  \r\n"
          "Plain=\t hello world \t\r\n"
          "Half=\"only left\r\n"
          "Empty=\r\n"
          "Lf=unix\n"
          "Dup=first\r\n"
          "Dup=second\r\n"
          ";Hidden=1\r\n"
          "[ Other ]\r\n"
          "FullScreen=0\r\n"
          "[\x83\x41]\r\n"  // ア: trail byte 'A'
          "k=katakana\r\n");
  const IniFile f = ini();
  struct Case {
    const char* section;
    const char* key;
    std::string want;
  } cases[] = {
      {"SYSTEM", "fullscreen", "1"},
      {"system", "NAME", "  spaced  "},
      {"System", "Plain", "hello world"},
      {"System", "Half", "\"only left"},
      {"System", "Empty", ""},
      {"System", "Lf", "unix"},
      {"System", "Dup", "first"},
      {"System", "Hidden", "def"},
      {"System", "Orphan", "def"},
      {"System", "Missing", "def"},
      {"Nothing", "FullScreen", "def"},
      {"other", "FULLSCREEN", "0"},
      {"\x83\x41", "K", "katakana"},
      {"\x83\x61", "k", "def"},  // different character, not a case variant
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(f.ReadString(c.section, c.key, "def"), c.want);
  }
  EXPECT_TRUE(f.SectionExists("OTHER"));
  EXPECT_FALSE(f.SectionExists("none"));
  EXPECT_TRUE(f.ValueExists("system", "empty"));
  EXPECT_FALSE(f.ValueExists("system", "hidden"));
}

TEST_F(IniTest, IntegersAndBooleans) {
  PutFile(file(),
          "[S]\r\ndec=42\r\nneg=-42\r\nhex=0x1F\r\nhexall=0xFFFFFFFF\r\nyes=yes\r\n"
          "big=2147483648\r\nmin=-2147483648\r\nq=\"7\"\r\ntail=12ab\r\ntwo=2\r\nzero=0\r\n"
          "blank=\r\n");
  const IniFile f = ini();
  struct Case {
    const char* key;
    int want;
  } cases[] = {
      {"dec", 42},  {"neg", -42},  {"hex", 31},   {"hexall", -1},   {"yes", -7},
      {"big", -7},  {"min", INT32_MIN},           {"q", 7},         {"tail", -7},
      {"blank", -7}, {"missing", -7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(f.ReadInteger("s", c.key, -7), c.want);
  }
  EXPECT_TRUE(f.ReadBool("S", "two", false));
  EXPECT_FALSE(f.ReadBool("S", "zero", true));
  EXPECT_FALSE(f.ReadBool("S", "yes", false));  // not an integer: the default
  EXPECT_TRUE(f.ReadBool("S", "missing", true));
}

TEST_F(IniTest, ReadsAreCappedAt2047BytesWithoutSplittingACharacter) {
  IniFile f = ini();
  ASSERT_TRUE(f.WriteString("S", "long", std::string(3000, 'a')));
  ASSERT_TRUE(f.WriteString("S", "kanji", std::string(2046, 'a') + "\x95\x5C"));
  EXPECT_EQ(f.ReadString("S", "long", ""), std::string(2047, 'a'));
  EXPECT_EQ(f.ReadString("S", "kanji", ""), std::string(2046, 'a'));
}

TEST_F(IniTest, MissingFileGivesDefaultsAndFirstWriteCreatesIt) {
  IniFile f = ini();
  EXPECT_EQ(f.ReadString("S", "k", "dflt"), "dflt");
  EXPECT_EQ(f.ReadInteger("S", "k", 5), 5);
  EXPECT_TRUE(f.ReadBool("S", "k", true));
  EXPECT_FALSE(f.SectionExists("S"));

  // A quoted value keeps its blanks on the way back.
  ASSERT_TRUE(f.WriteString("STRFLAG", "3", "\" two blanks \""));
  ASSERT_TRUE(f.WriteBool("SYSTEM", "FULLSCREEN", true));
  EXPECT_EQ(GetFile(file()),
            "[STRFLAG]\r\n3=\" two blanks \"\r\n[SYSTEM]\r\nFULLSCREEN=1\r\n");
  EXPECT_EQ(f.ReadString("strflag", "3", ""), " two blanks ");
  EXPECT_EQ(Entries(), std::vector<std::string>{"Game.ini"});  // no temporary left
}

TEST_F(IniTest, WritesKeepEverythingElse) {
  PutFile(file(),
          "; head\r\n"
          "[A]\r\n"
          "k1=old\r\n"
          "; note\r\n"
          "k2 = two\r\n"
          "\r\n"
          "; about B\r\n"
          "[B]\r\n"
          "x=1");  // no line end at the end
  IniFile f = ini();
  ASSERT_TRUE(f.WriteString("a", "K1", "new"));
  ASSERT_TRUE(f.WriteString("A", "k3", "three"));
  ASSERT_TRUE(f.WriteInteger("B", "y", -5));
  ASSERT_TRUE(f.WriteString("C", "z", "\x95\x5C"));  // Shift-JIS bytes as they are
  ASSERT_TRUE(f.WriteString("b", "X", "2"));
  EXPECT_EQ(GetFile(file()),
            "; head\r\n"
            "[A]\r\n"
            "k1=new\r\n"
            "; note\r\n"
            "k2 = two\r\n"
            "k3=three\r\n"
            "\r\n"
            "; about B\r\n"
            "[B]\r\n"
            "x=2\r\n"
            "y=-5\r\n"
            "[C]\r\n"
            "z=\x95\x5C\r\n");
  EXPECT_EQ(Entries(), std::vector<std::string>{"Game.ini"});
}

TEST_F(IniTest, RefusedWritesChangeNothing) {
  const std::string before = "[S]\r\nk=v\r\n";
  PutFile(file(), before);
  IniFile f = ini();
  // Line breaks would inject lines (for example a new section) into the file.
  EXPECT_FALSE(f.WriteString("S", "k", "a\n\r[SYSTEM]"));
  EXPECT_FALSE(f.WriteString("S", "a=b", "v"));
  EXPECT_FALSE(f.WriteString("S]", "k", "v"));
  EXPECT_FALSE(f.WriteString("S", "", "v"));
  EXPECT_EQ(GetFile(file()), before);

  IniFile nowhere(dir_.sjis() + "\\missing\\Game.ini");
  EXPECT_FALSE(nowhere.WriteString("S", "k", "v"));
}

// ---------------------------------------------------------------- files replaced together

// Three files of one folder, "a" and "c" with old contents and "b" absent,
// replaced together; every hooked step of the change is counted.
class ReplaceTogether : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { SetFileFaultHook(nullptr); }
  void Reset() {
    std::system(("rm -rf '" + dir_.path() + "'/* '" + dir_.path() + "'/.[!.]*").c_str());
    PutFile(Path("a"), "a0");
    PutFile(Path("c"), "c0");
  }
  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }
  int Replace() {
    return ReplaceNativeFiles({{Path("a"), "a1"}, {Path("b"), "b1"}, {Path("c"), "c1"}});
  }
  // Every entry of the folder with its bytes ("/" for a folder).
  std::map<std::string, std::string> Folder() const {
    std::map<std::string, std::string> m;
    DIR* d = opendir(dir_.path().c_str());
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      struct stat st;
      stat(Path(n).c_str(), &st);
      m[n] = S_ISDIR(st.st_mode) ? "/" : GetFile(Path(n));
    }
    closedir(d);
    return m;
  }
  const std::map<std::string, std::string> before_ = {{"a", "a0"}, {"c", "c0"}};
  const std::map<std::string, std::string> after_ = {{"a", "a1"}, {"b", "b1"}, {"c", "c1"}};
  TempDir dir_;
};

struct Step {
  FileStep kind;
  std::string file;
};

TEST_F(ReplaceTogether, EveryFailingStepLeavesEveryFileAsBefore) {
  std::vector<Step> steps;
  SetFileFaultHook([&](FileStep k, const std::string& f) {
    steps.push_back({k, f});
    return false;
  });
  ASSERT_EQ(Replace(), -1);
  EXPECT_EQ(Folder(), after_);
  ASSERT_GE(steps.size(), 9u);  // at least a write and two renames or marks per file
  for (size_t n = 0; n < steps.size(); ++n) {
    SCOPED_TRACE(testing::Message() << "step " << n << " of " << steps[n].file);
    Reset();
    size_t seen = 0;
    SetFileFaultHook([&](FileStep, const std::string&) { return seen++ == n; });
    const int failed = Replace();
    if (steps[n].kind == FileStep::Remove) {
      // Only a mark is left once every file is in place; the next
      // recovery removes it.
      EXPECT_EQ(failed, -1);
      EXPECT_TRUE(RecoverReplacements(dir_.path(), [](const std::string&) { return true; }));
      EXPECT_EQ(Folder(), after_);
      continue;
    }
    ASSERT_GE(failed, 0);
    EXPECT_EQ(Path(std::string(1, char('a' + failed))), steps[n].file);
    EXPECT_EQ(Folder(), before_);
  }
}

TEST_F(ReplaceTogether, AFolderWhereAFileShouldGoFailsTheChange) {
  MakeDir(Path("b"));
  EXPECT_EQ(Replace(), 1);
  EXPECT_EQ(Folder(), (std::map<std::string, std::string>{{"a", "a0"}, {"b", "/"}, {"c", "c0"}}));
}

// A file made read-only is neither replaced alone nor as part of a change;
// the other files of the change stay as they were.
TEST_F(ReplaceTogether, AReadOnlyFileIsKeptAsItIs) {
  ASSERT_EQ(chmod(Path("c").c_str(), 0444), 0);
  EXPECT_EQ(Replace(), 2);
  EXPECT_EQ(Folder(), before_);
  EXPECT_FALSE(ReplaceNativeFile(Path("c"), "c1"));
  EXPECT_FALSE(IniFile(Path("c")).WriteString("S", "k", "v"));
  EXPECT_EQ(Folder(), before_);
  struct stat st;
  ASSERT_EQ(stat(Path("c").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  // A write that sets the permissions itself, as an install does, goes on.
  EXPECT_TRUE(ReplaceNativeFile(Path("c"), "c1", 0644));
  EXPECT_EQ(GetFile(Path("c")), "c1");
}

// A settings file that is a symbolic link stays one: the file it leads to
// gets the new content.
TEST_F(ReplaceTogether, ASymbolicLinkStaysAndItsFileIsReplaced) {
  MakeDir(Path("elsewhere"));
  PutFile(Path("elsewhere/Game.ini"), "[S]\r\nk=0\r\n");
  ASSERT_EQ(symlink("elsewhere/Game.ini", Path("link").c_str()), 0);
  EXPECT_TRUE(IniFile(Path("link")).WriteString("S", "k", "1"));
  EXPECT_TRUE(ReplaceNativeFile(Path("link"), GetFile(Path("link")) + "x=2\r\n"));
  struct stat st;
  ASSERT_EQ(lstat(Path("link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(GetFile(Path("elsewhere/Game.ini")), "[S]\r\nk=1\r\nx=2\r\n");
}

TEST_F(ReplaceTogether, AProcessDyingAtAnyStepLeavesAllOldOrAllNewAfterRecovery) {
  // Recovery takes only the names it is given.
  PutFile(Path(".other.abc123"), "x");
  auto ours = [](const std::string& name) { return name.size() == 1; };
  std::vector<std::string> outcomes;
  for (size_t n = 0;; ++n) {
    SCOPED_TRACE(testing::Message() << "killed before step " << n);
    const int status =
        testing_support::RunKilledBeforeStep(n, [&] { return Replace() == -1 ? 0 : 1; });
    ASSERT_GE(status, 0);
    EXPECT_TRUE(RecoverReplacements(dir_.path(), ours));
    std::map<std::string, std::string> folder = Folder();
    EXPECT_EQ(folder.erase(".other.abc123"), 1u);
    if (folder == before_) {
      outcomes.push_back("old");
    } else {
      EXPECT_EQ(folder, after_);
      outcomes.push_back("new");
    }
    Reset();
    PutFile(Path(".other.abc123"), "x");
    if (status == 0) break;
    ASSERT_EQ(status, testing_support::KilledStatus);
    ASSERT_LT(n, 100u);
  }
  // Old up to the last rename into place, new from then on.
  ASSERT_GE(outcomes.size(), 10u);
  const auto firstNew = std::find(outcomes.begin(), outcomes.end(), "new");
  EXPECT_TRUE(std::all_of(firstNew, outcomes.end(), [](auto& o) { return o == "new"; }));
  EXPECT_GT(firstNew - outcomes.begin(), 6);
}

// Files of a change that are symbolic links stay links: the files they lead
// to change with the others, all or none, also when the process dies at
// any step and the folder is recovered afterwards.
TEST_F(ReplaceTogether, SymbolicLinksInAChangeStayAndTheirFilesChangeWithTheOthers) {
  auto setUp = [&] {
    Reset();
    MakeDir(Path("elsewhere"));
    ASSERT_EQ(rename(Path("a").c_str(), Path("a_real").c_str()), 0);
    ASSERT_EQ(rename(Path("c").c_str(), Path("elsewhere/c_real").c_str()), 0);
    ASSERT_EQ(symlink("a_real", Path("a").c_str()), 0);
    ASSERT_EQ(symlink(Path("elsewhere/c_real").c_str(), Path("c").c_str()), 0);
  };
  // The contents that a, b and c read as; links that are gone or files
  // left beside them show up.
  auto state = [&] {
    std::string s;
    for (const char* n : {"a", "b", "c"}) s += std::string(n) + "=" + GetFile(Path(n)) + ";";
    struct stat st;
    for (const char* n : {"a", "c"})
      if (lstat(Path(n).c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) s += std::string(n) + " no link;";
    for (const std::string& d : {dir_.path(), Path("elsewhere")}) {
      DIR* dir = opendir(d.c_str());
      while (dirent* e = readdir(dir))
        if (e->d_name[0] == '.' && std::string(e->d_name) != "." && std::string(e->d_name) != "..")
          s += std::string(" left ") + e->d_name;
      closedir(dir);
    }
    return s;
  };
  const std::string oldState = "a=a0;b=;c=c0;", newState = "a=a1;b=b1;c=c1;";
  setUp();
  ASSERT_EQ(Replace(), -1);
  EXPECT_EQ(state(), newState);
  EXPECT_EQ(GetFile(Path("elsewhere/c_real")), "c1");

  auto ours = [](const std::string& name) { return name.size() == 1; };
  bool sawOld = false, sawNew = false;
  for (size_t n = 0;; ++n) {
    SCOPED_TRACE(testing::Message() << "killed before step " << n);
    setUp();
    const int status =
        testing_support::RunKilledBeforeStep(n, [&] { return Replace() == -1 ? 0 : 1; });
    ASSERT_GE(status, 0);
    EXPECT_TRUE(RecoverReplacements(dir_.path(), ours));
    const std::string now = state();
    if (now == oldState) {
      sawOld = true;
    } else {
      EXPECT_EQ(now, newState);
      sawNew = true;
    }
    if (status == 0) break;
    ASSERT_EQ(status, testing_support::KilledStatus);
    ASSERT_LT(n, 100u);
  }
  EXPECT_TRUE(sawOld);
  EXPECT_TRUE(sawNew);
}


// ------------------------------------------------------------ shared memory

// Pixels the X server reads from shared memory, told from private ones.
TEST(SharedMapping, TellsSharedFromPrivateMemory) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  auto map = [page](int flags, int fd) {
    void* p = mmap(nullptr, 4 * page, PROT_READ | PROT_WRITE, flags, fd, 0);
    EXPECT_NE(p, MAP_FAILED);
    return static_cast<char*>(p);
  };
  char* shared = map(MAP_SHARED | MAP_ANONYMOUS, -1);
  char* priv = map(MAP_PRIVATE | MAP_ANONYMOUS, -1);
  const int fd = memfd_create("pixels", 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t(4 * page)), 0);
  char* memfd = map(MAP_SHARED, fd);
  // Its middle pages made private: the range is shared, then not.
  char* mixed = map(MAP_SHARED | MAP_ANONYMOUS, -1);
  ASSERT_NE(mmap(mixed + page, page, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0), MAP_FAILED);
  std::vector<char> heap(4 * page);
  char stack[64];
  const struct {
    const char* what;
    const void* p;
    size_t size;
    bool shared;
  } cases[] = {
      {"shared anonymous map", shared, 4 * page, true},
      {"inside a shared map", shared + 10, page, true},
      {"shared memory file", memfd, 4 * page, true},
      {"private map", priv, page, false},
      {"heap", heap.data(), heap.size(), false},
      {"stack", stack, sizeof stack, false},
      {"shared page before a private one", mixed, page, true},
      {"running into a private page", mixed, 2 * page, false},
      {"private page between shared ones", mixed + page / 2, 2 * page, false},
      {"shared pages after a private one", mixed + 2 * page, 2 * page, true},
      {"nothing", nullptr, page, false},
      {"empty range", shared, 0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(InSharedMapping(c.p, c.size), c.shared) << c.what;
  munmap(shared, 4 * page);
  munmap(priv, 4 * page);
  munmap(memfd, 4 * page);
  munmap(mixed, 4 * page);
  close(fd);
}

// ---------------------------------------------------------------- clock

class FakeClock : public IClock {
 public:
  uint32_t Now() override { return now; }
  void Sleep(uint32_t ms) override { now += ms; }
  uint32_t now = 0xFFFFFFF0u;
};

TEST(ClockTest, TestsReplaceTheProcessClock) {
  FakeClock fake;
  SetClock(&fake);
  uint32_t start = timeGetTime();
  Clock().Sleep(0x20);
  uint32_t end = timeGetTime();
  SetClock(nullptr);
  EXPECT_EQ(start, 0xFFFFFFF0u);
  EXPECT_EQ(end, 0x10u);
  EXPECT_EQ(Elapsed(start, end), 0x20u);
  EXPECT_NE(&Clock(), &fake);
}

TEST(ClockTest, SystemSleepLastsAtLeastItsTime) {
  uint32_t start = timeGetTime();
  Clock().Sleep(20);
  EXPECT_GE(Elapsed(start, timeGetTime()), 20u);
}

// ---------------------------------------------------------------- decoder

TEST(VorbisLibTest, LoadsOnlyWithEveryEntryPoint) {
  VorbisLib lib;
  EXPECT_FALSE(lib.Load("libno-such-decoder.so"));
  EXPECT_FALSE(lib.Loaded());
  // A real library without the decoder's functions.
  EXPECT_FALSE(lib.Load("libz.so.1"));
  EXPECT_FALSE(lib.Loaded());
  EXPECT_EQ(lib.ov_open_callbacks, nullptr);

  if (!lib.Load()) GTEST_SKIP() << "libvorbisfile.so.3 is not installed";
  EXPECT_TRUE(lib.Loaded());

  // Opening data that is not Ogg reads through our callbacks and fails.
  struct Source {
    std::string data = std::string(4096, 'x');
    size_t pos = 0;
    int reads = 0;
  } src;
  OvCallbacks cb{};
  cb.read_func = [](void* ptr, size_t size, size_t n, void* ds) -> size_t {
    auto* s = static_cast<Source*>(ds);
    ++s->reads;
    size_t want = size * n;
    size_t got = std::min(want, s->data.size() - s->pos);
    std::memcpy(ptr, s->data.data() + s->pos, got);
    s->pos += got;
    return size ? got / size : 0;
  };
  cb.seek_func = [](void*, int64_t, int) { return -1; };
  cb.close_func = [](void*) { return 0; };
  cb.tell_func = [](void* ds) { return static_cast<long>(static_cast<Source*>(ds)->pos); };
  OggVorbisFile vf;
  EXPECT_LT(lib.ov_open_callbacks(&src, &vf, nullptr, 0, cb), 0);
  EXPECT_GT(src.reads, 0);

  lib.Unload();
  EXPECT_FALSE(lib.Loaded());
  EXPECT_EQ(lib.ov_read, nullptr);
}

}  // namespace
