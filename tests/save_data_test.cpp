// Save data files and the save and load dialogs' logic: the category tree,
// the lists, the .Sav format, thumbnails, and the dialog flows headless.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "engine/u_xbook.h"
#include "engine/u_ybook.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/sjis.h"
#include "graphics/bitmap_utils.h"
#include "graphics/png_write.h"
#include "player/save_data.h"
#include "support/harness.h"
#include "support/killed_at_step.h"
#include "support/sound_log.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

class SaveDataTest : public ::testing::Test {
 protected:
  SaveDataTest() { dir.Write("emotion/Start.ybk", "#START\r\nNOSUCH\r\n"); }
  fs::path Native(const std::string& name) const { return plat::NativePath(f.SaveDir + name); }
  // A file of the save folder as a box names it: the Linux path, in the
  // engine's Shift-JIS.
  std::string Shown(const std::string& name) const {
    return plat::Utf8ToSjis((dir.root / "emotion" / "save00" / name).string());
  }
  std::string Read(const std::string& name) const {
    std::string s;
    plat::ReadWholeFile(f.SaveDir + name, s);
    return s;
  }
  void Put(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(plat::WriteWholeFile(f.SaveDir + name, bytes));
  }
  // A save point as the YBOOK statements record it.
  void SavePoint(std::vector<std::string> parts, const std::string& comment = "c") {
    f.PathParts = {Sj("ゲームデータ")};
    for (auto& p : parts) f.PathParts.push_back(p);
    f.SaveFile = "Scene1";
    f.SaveLabel = "#HERE";
    f.SaveComment = comment;
    f.CategoryGiven = 1;
    f.SavePointPassed = 1;
  }
  // The save action up to the shown window; the window's show event follows.
  void OpenSave() {
    f.GameReady = 1;
    f.acSaveExecute();
    if (f.ErrorCode == 0) f.SaveLogic.FormShow();
  }
  void OpenLoad() {
    f.GameReady = 1;
    f.acLoadExecute();
    if (f.ErrorCode == 0) f.LoadLogic.FormShow();
  }
  // No sound device: the transaction tests fork the process.
  SoundLog sounds;
  SoundLogInstalled installed{sounds};
  TempGame dir;
  Game g{dir.AppDir()};
  TMainForm& f = g.form();
  RecordingPresenter& p = g.presenter;
  TSaveFormLogic& save = f.SaveLogic;
  TLoadFormLogic& load = f.LoadLogic;
};

std::string Crlf(std::initializer_list<std::string> lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

// ---- Category tree ------------------------------------------------------------

TEST_F(SaveDataTest, CategoryPathsAppendInsertAndFind) {
  ASSERT_TRUE(save.ReadCategoryFiles());
  EXPECT_EQ(Read("category.map"), Crlf({Sj("ゲームデータ")}));
  EXPECT_EQ(Read("unique.map"), "0\r\n");
  const std::string root = Sj("ゲームデータ");
  EXPECT_EQ(save.EnsureCategoryPath({root, "A", "B"}), 1);
  EXPECT_EQ(Read("category.map"), Crlf({root, "\tA", "\t\tB"}));
  EXPECT_EQ(Read("unique.map"), Crlf({"0", "1", "2"}));
  EXPECT_EQ(save.EnsureCategoryPath({root, "A", "B"}), 0);
  int32_t u = -1;
  EXPECT_EQ(save.FindCategoryPath({root, "A", "B"}, u), 2);
  EXPECT_EQ(u, 2);

  // Inserted before the first shallower line after the matched prefix.
  Put("category.map", Crlf({root, "\tA", "\tC"}));
  Put("unique.map", Crlf({"0", "1", "2"}));
  save.CategoryLines.clear();
  save.UniqueLines.clear();
  ASSERT_TRUE(save.ReadCategoryFiles());
  EXPECT_EQ(save.EnsureCategoryPath({root, "A", "B"}), 1);
  EXPECT_EQ(Read("category.map"), Crlf({root, "\tA", "\t\tB", "\tC"}));
  EXPECT_EQ(Read("unique.map"), Crlf({"0", "1", "3", "2"}));
  EXPECT_EQ(save.FindCategoryPath({root, "A", "B"}, u), 2);
  EXPECT_EQ(u, 3);
  EXPECT_EQ(save.FindCategoryPath({root, "C"}, u), 3);
  EXPECT_EQ(u, 2);
  EXPECT_EQ(save.FindCategoryPath({root, "B"}, u), -1);
  // A first name unknown at depth 0 starts a new chain at the end.
  EXPECT_EQ(save.EnsureCategoryPath({"Other", "X"}), 1);
  EXPECT_EQ(save.CategoryLines.back(), "\tX");
  EXPECT_EQ(save.UniqueLines.back(), "5");

  const auto nodes = BuildCategoryTree(save.CategoryLines);
  ASSERT_EQ(nodes.size(), 6u);
  EXPECT_EQ(nodes[2].Name, "B");
  EXPECT_EQ(nodes[2].Parent, 1);
  EXPECT_EQ(nodes[3].Parent, 0);
  EXPECT_EQ(nodes[4].Parent, -1);
  EXPECT_EQ(nodes[5].Parent, 4);
}

TEST_F(SaveDataTest, DamagedMapsAndBadNamesFailWithoutWriting) {
  const std::string root = Sj("ゲームデータ");
  // Maps of different lengths, or a name that would break the one-line
  // format, cannot be extended; nothing is written.
  Put("category.map", Crlf({root, "\tA"}));
  Put("unique.map", Crlf({"0"}));
  ASSERT_TRUE(save.ReadCategoryFiles());
  EXPECT_EQ(save.EnsureCategoryPath({root, "N"}), -1);
  int32_t u = 7;
  EXPECT_EQ(save.FindCategoryPath({root, "A"}, u), -1);  // no unique line
  // A path that exists needs no new node: it is saved into as it is.
  EXPECT_EQ(save.EnsureCategoryPath({root}), 0);
  EXPECT_EQ(save.FindCategoryPath({root}, u), 0);
  EXPECT_EQ(u, 0);
  SavePoint({});
  OpenSave();
  EXPECT_EQ(f.ErrorCode, 0);
  EXPECT_EQ(f.SaveOpen, 1);
  EXPECT_EQ(save.TargetNode, 0);
  save.btCloseClick();
  Put("unique.map", Crlf({"0", "x1"}));
  save.UniqueLines.clear();
  save.CategoryLines.clear();
  ASSERT_TRUE(save.ReadCategoryFiles());
  EXPECT_EQ(save.FindCategoryPath({root, "A"}, u), -1);  // not a number
  for (const std::string bad : {"a\tb", "a\r\nb", "a\nb"}) {
    EXPECT_EQ(save.EnsureCategoryPath({root, bad}), -1) << bad;
  }
  EXPECT_EQ(Read("category.map"), Crlf({root, "\tA"}));
  // A map that is not a file reads as a failure.
  fs::remove(Native("category.map"));
  fs::create_directory(Native("category.map"));
  EXPECT_FALSE(save.ReadCategoryFiles());
  // An oversized map is not read.
  fs::remove(Native("category.map"));
  Put("category.map", std::string(MaxSaveListBytes + 1, 'a'));
  EXPECT_FALSE(save.ReadCategoryFiles());
}

TEST_F(SaveDataTest, ListsNumbersAndFileNames) {
  ASSERT_TRUE(save.ReadCategoryFiles());
  const struct {
    int lines;
    int items;
  } cases[] = {{0, 0}, {6, 1}, {7, 2}, {12, 2}};
  for (const auto& c : cases) {
    std::string text;
    for (int i = 0; i < c.lines; ++i) text += "l\r\n";
    Put("u0.Lst", text);
    save.ShowEntries(0);
    EXPECT_EQ(save.ListCount, c.items) << c.lines;
  }
  fs::remove(Native("u0.Lst"));
  save.ShowEntries(0);
  EXPECT_EQ(save.ListCount, 0);
  save.ShowEntries(5);  // no such node
  EXPECT_EQ(save.ListCount, 0);

  EXPECT_EQ(NextSaveNumber(f.SaveDir), "001");
  Put("g001.Sav", "x");
  Put("g003.Sav", "x");
  Put("g002.Png", "x");
  EXPECT_EQ(NextSaveNumber(f.SaveDir), "002");

  for (const char* ok : {"g001.Sav", "a b.Sav", "\x83\x5C.Sav"})  // ソ ends in 0x5C
    EXPECT_TRUE(IsPlainFileName(ok)) << ok;
  for (const char* bad : {"", ".", "..", "..\\x.Sav", "a/b", "C:x", "sub\\g.Sav", "a\r"})
    EXPECT_FALSE(IsPlainFileName(bad)) << bad;
}

// ---- Save files -----------------------------------------------------------------

TEST_F(SaveDataTest, SaveFileRoundTripAndLayout) {
  int32_t ints[256];
  std::string strs[256];
  for (int i = 0; i < 256; ++i) {
    ints[i] = i * 1000 - 77777;
    strs[i] = "NASI";
  }
  strs[3] = Sj("日本語のフラグ");
  strs[4] = std::string(254, 'a') + Sj("字");  // 256 bytes: cut before the character
  const std::string bytes = EncodeSaveFile("Scene1", "#HERE", ints, strs);
  // Header, then the file and label strings with their zero bytes.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x1B\0\0\0", 4));
  EXPECT_EQ(bytes.substr(4, 27), std::string(SaveFileHeader) + '\0');
  EXPECT_EQ(bytes.substr(31, 11), std::string("\x07\0\0\0Scene1\0", 11));
  // A "NASI" flag is length 5, the text and a zero byte.
  EXPECT_NE(bytes.find(std::string("\x05\0\0\0NASI\0", 9)), std::string::npos);

  Put("g001.Sav", bytes);
  for (int i = 0; i < 256; ++i) f.IntFlags[i] = 0;
  ASSERT_TRUE(f.ReadSaveFile(f.SaveDir + "g001.Sav"));
  EXPECT_EQ(Ybook->FileName, f.DataDir + "Scene1");
  EXPECT_EQ(Ybook->Label, "#HERE");
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(f.IntFlags[i], ints[i]);
    ASSERT_EQ(f.SavedIntFlags[i], ints[i]);
  }
  EXPECT_EQ(f.StrFlags[3], strs[3]);
  EXPECT_EQ(f.SavedStrFlags[3], strs[3]);
  EXPECT_EQ(f.StrFlags[4], std::string(254, 'a'));
  // A different header still loads.
  std::string other = bytes;
  other[10] = 'X';
  Put("g002.Sav", other);
  EXPECT_TRUE(f.ReadSaveFile(f.SaveDir + "g002.Sav"));
}

TEST_F(SaveDataTest, BrokenSaveFilesFailAndKeepWhatWasRead) {
  int32_t ints[256] = {};
  std::string strs[256];
  for (int i = 0; i < 256; ++i) {
    ints[i] = 5;
    strs[i] = "v";
  }
  const std::string good = EncodeSaveFile("F", "L", ints, strs);
  const size_t flagsAt = 31 + 6 + 6;  // header, "F", "L"
  auto withLength = [&](size_t at, uint32_t n) {
    std::string s = good;
    for (int i = 0; i < 4; ++i) s[at + i] = char((n >> (8 * i)) & 0xFF);
    return s;
  };
  const struct {
    const char* what;
    std::string bytes;
    int intFlagsRead;
  } cases[] = {
      {"empty", "", 0},
      {"cut in the header", good.substr(0, 10), 0},
      {"cut in the number flags", good.substr(0, flagsAt + 4 * 10 + 2), 10},
      {"cut in the string flags", good.substr(0, good.size() - 3), 256},
      {"label length 0", withLength(37, 0), 0},
      {"label length 257", withLength(37, 257), 0},
      {"label length huge", withLength(37, 0xFFFFFFF0u), 0},
      {"header length past the end", withLength(0, 200), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < 256; ++i) f.IntFlags[i] = -1;
    Put("g009.Sav", c.bytes);
    EXPECT_FALSE(f.ReadSaveFile(f.SaveDir + "g009.Sav"));
    for (int i = 0; i < 256; ++i) ASSERT_EQ(f.IntFlags[i], i < c.intFlagsRead ? 5 : -1) << i;
  }
  // Oversized, missing, and outside the save folder.
  Put("g009.Sav", good + std::string(1 << 20, 'x'));
  EXPECT_FALSE(f.ReadSaveFile(f.SaveDir + "g009.Sav"));
  EXPECT_FALSE(f.ReadSaveFile(f.SaveDir + "g404.Sav"));
  dir.Write("emotion/outside.Sav", good);
  EXPECT_FALSE(f.ReadSaveFile(f.SaveDir + "..\\outside.Sav"));
  EXPECT_FALSE(f.ReadSaveFile(f.DataDir + "outside.Sav"));
}

// ---- Thumbnails ---------------------------------------------------------------

TEST(Thumbnail, ResampleAveragesAndMedianCutKeepsFewColours) {
  TBitmap src(4, 2, pf24bit);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      uint8_t* px = src.Row(y) + x * 3;
      px[0] = px[1] = px[2] = uint8_t(x < 2 ? (y == 0 ? 0 : 200) : 100);
    }
  const TBitmap half = ResampleArea(src, 2, 1);
  ASSERT_EQ(half.Width(), 2);
  EXPECT_EQ(half.Row(0)[0], 100);
  EXPECT_EQ(half.Row(0)[3], 100);
  const TBitmap third = ResampleArea(TBitmap(3, 3, pf24bit), 2, 2);  // fractional areas
  EXPECT_EQ(third.Width(), 2);
  EXPECT_TRUE(ResampleArea(TBitmap(), 2, 2).Empty());

  // Four colours come back exactly; a full gradient stays within 256.
  TBitmap four(8, 8, pf24bit);
  const uint8_t colours[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {40, 40, 40}};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) std::memcpy(four.Row(y) + x * 3, colours[x / 4 + 2 * (y / 4)], 3);
  TBitmap reduced = ReduceMedianCut(four, 256);
  ASSERT_EQ(reduced.PixelFormat(), pf8bit);
  reduced.SetPixelFormat(pf24bit);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      ASSERT_EQ(0, std::memcmp(reduced.Row(y) + x * 3, four.Row(y) + x * 3, 3)) << x << "," << y;
  TBitmap grad(256, 64, pf24bit);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 256; ++x) {
      uint8_t* px = grad.Row(y) + x * 3;
      px[0] = uint8_t(x);
      px[1] = uint8_t(y * 4);
      px[2] = uint8_t(255 - x);
    }
  const TBitmap g8 = ReduceMedianCut(grad, 256);
  std::set<int> used;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 256; ++x) used.insert(g8.Row(y)[x]);
  EXPECT_GT(used.size(), 200u);
  EXPECT_LE(used.size(), 256u);
}

TEST_F(SaveDataTest, ThumbnailIsTheScreenAt96x72In256Colours) {
  TBitmap& bb = Xbook->BackBuffer;
  ASSERT_EQ(bb.Width(), 800);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      uint8_t* px = bb.Row(y) + x * 3;
      px[0] = x < 400 ? 255 : 0;  // left blue, right red
      px[1] = 0;
      px[2] = x < 400 ? 0 : 255;
    }
  save.MakeThumbnail();
  ASSERT_EQ(save.Preview.Width(), 96);
  ASSERT_EQ(save.Preview.Height(), 72);
  ASSERT_EQ(save.Preview.PixelFormat(), pf8bit);
  ASSERT_TRUE(SavePngFile(f.SaveDir + "t.Png", save.Preview));
  TBitmap back;
  ASSERT_TRUE(LoadPngFile(f.SaveDir + "t.Png", back));
  ASSERT_EQ(back.Width(), 96);
  EXPECT_EQ(back.Row(10)[0], 255);  // blue
  EXPECT_EQ(back.Row(10)[2], 0);
  EXPECT_EQ(back.Row(10)[95 * 3 + 2], 255);  // red
  // No temporary file is left beside it.
  int files = 0;
  for (const auto& e : fs::directory_iterator(Native(""))) files += e.path().filename() == "t.Png";
  EXPECT_EQ(files, 1);
}

// ---- The save dialog ------------------------------------------------------------

TEST_F(SaveDataTest, NewSavesOverwriteAndSettings) {
  save.Now = [] { return std::string("2024/01/02 03:04:05"); };
  SavePoint({"A", "B"}, "first");
  for (int i = 0; i < 256; ++i) f.SavedIntFlags[i] = i;
  OpenSave();
  ASSERT_EQ(f.ErrorCode, 0) << f.ErrorText;
  EXPECT_EQ(f.SaveOpen, 1);
  EXPECT_EQ(save.StatusText, Sj("新規にカテゴリツリーを作成しました"));
  EXPECT_EQ(save.TargetNode, 2);
  EXPECT_EQ(save.TargetUnique, 2);
  EXPECT_EQ(save.SelectedNode, 2);
  EXPECT_EQ(save.Icons[2].Image, 2);
  EXPECT_EQ(save.Icons[2].Selected, 3);
  EXPECT_EQ(save.CategoryText, "A : B : ");
  EXPECT_EQ(save.MemoLines, (std::vector<std::string>{Sj("// カテゴリ"), "A : B : ", "",
                                                      Sj("// 更新日"), "2024/01/02 03:04:05"}));
  EXPECT_EQ(save.CommentText, "first");

  save.btNewClick();
  EXPECT_EQ(Read("u2.Lst"), Crlf({"A : B : ", "2024/01/02 03:04:05", "first", "g001.Sav",
                                   "g001.Png", ""}));
  EXPECT_TRUE(fs::exists(Native("g001.Png")));
  EXPECT_EQ(save.StatusText, Sj("新規保存を行いました : first"));
  EXPECT_EQ(save.ItemIndex, 0);
  EXPECT_EQ(save.Focus, SaveFocus::Close);

  // A second save from another selected category still goes to the target
  // and comes first.
  save.SelectNode(0);
  EXPECT_EQ(save.ListCount, 0);
  save.CommentText = "second";
  save.btNewClick();
  EXPECT_EQ(save.SelectedNode, 2);
  EXPECT_EQ(save.ListCount, 2);
  EXPECT_EQ(save.EntryLine(0, 2), "second");
  EXPECT_EQ(save.EntryLine(0, 3), "g002.Sav");

  // Only the target's entries enable overwriting.
  save.ItemIndex = 1;
  save.ListBoxClick();
  EXPECT_TRUE(save.UwakakiEnabled);
  save.CommentText = "changed";
  f.SavedIntFlags[7] = 777;
  save.btUwakakiClick();
  EXPECT_EQ(p.info.heading, Sj("上書きセーブ"));
  f.InfoYesClick();
  f.InfoFormClose();
  EXPECT_EQ(save.EntryLine(1, 2), "changed");
  EXPECT_EQ(save.EntryLine(1, 3), "g001.Sav");
  EXPECT_EQ(save.ItemIndex, 1);
  ASSERT_TRUE(f.ReadSaveFile(f.SaveDir + "g001.Sav"));
  EXPECT_EQ(f.IntFlags[7], 777);
  EXPECT_EQ(save.LastSaveIndex, 1);

  save.btCloseClick();
  EXPECT_EQ(f.SaveOpen, 0);
  EXPECT_EQ(f.CategoryGiven, 0);
  const plat::IniFile ini(f.SaveDir + "Game.ini");
  EXPECT_EQ(ini.ReadInteger("SAVE", "LASTSAVE", -9), 2);
  EXPECT_EQ(ini.ReadInteger("SAVE", "LASTINDEX", -9), 1);
  EXPECT_EQ(ini.ReadString("SAVE", "CLOSE", "?"), "0");

  // Opening again without a new save point keeps the tree; closing without
  // a save keeps LASTSAVE and LASTINDEX.
  save.Now = [] { return std::string("later"); };
  OpenSave();
  ASSERT_EQ(f.ErrorCode, 0);
  EXPECT_EQ(save.SaveTime, "later");
  EXPECT_EQ(save.TargetNode, 2);
  save.CloseChecked = true;
  char esc = 27;
  save.FormKeyPress(esc);
  EXPECT_EQ(esc, 0);
  EXPECT_EQ(f.SaveOpen, 0);
  const plat::IniFile ini2(f.SaveDir + "Game.ini");
  EXPECT_EQ(ini2.ReadInteger("SAVE", "LASTINDEX", -9), 1);
  EXPECT_EQ(ini2.ReadString("SAVE", "CLOSE", "?"), "1");
  save.CloseChecked = false;
  f.ReadSaveSettings();
  EXPECT_TRUE(save.CloseChecked);
}

TEST_F(SaveDataTest, CloseAfterSavingAndGuardsWhileTheInfoDialogIsOpen) {
  SavePoint({});
  OpenSave();
  ASSERT_EQ(f.ErrorCode, 0);
  save.CloseChecked = true;
  save.btNewClick();
  // The notice closes the dialog when it closes.
  EXPECT_EQ(f.InfoOpen, 1);
  EXPECT_EQ(f.InfoDialog.FollowUp, fuCloseSaveForm);
  EXPECT_EQ(f.SaveOpen, 1);
  // Meanwhile the dialog's handlers do nothing.
  save.btCloseClick();
  EXPECT_EQ(f.SaveOpen, 1);
  EXPECT_FALSE(save.FormCloseQuery() && !f.InfoAnswered(fuCloseSaveForm));
  f.InfoFormClose();
  EXPECT_EQ(f.SaveOpen, 0);
  EXPECT_EQ(Read("u0.Lst").substr(0, 2), "\r\n");  // root: empty category text

  // An overwrite with the box checked closes at once.
  SavePoint({});
  OpenSave();
  save.CloseChecked = true;
  save.ItemIndex = 0;
  save.btUwakakiClick();
  f.InfoYesClick();
  f.InfoFormClose();
  EXPECT_EQ(f.SaveOpen, 0);
  EXPECT_EQ(f.InfoOpen, 0);
}

TEST_F(SaveDataTest, SaveErrorsReportAndShowNothing) {
  const std::string context = Sj("構文 [ <セーブ> : ") + f.SaveDir + " ]";
  // 101: the map cannot be read.
  Put("category.map", std::string(MaxSaveListBytes + 1, 'x'));
  SavePoint({"A"});
  OpenSave();
  EXPECT_EQ(f.ErrorCode, erSaveRead);
  EXPECT_NE(f.ErrorText.find(context), std::string::npos) << f.ErrorText;
  EXPECT_FALSE(save.Shown);
  fs::remove(Native("category.map"));
  // 102: maps that cannot be extended.
  f.ErrorCode = 0;
  Put("category.map", Crlf({Sj("ゲームデータ"), "\tX"}));
  Put("unique.map", Crlf({"0"}));
  SavePoint({"A"});
  OpenSave();
  EXPECT_EQ(f.ErrorCode, erCategoryCreate);
  EXPECT_NE(f.ErrorText.find(context), std::string::npos);
  // 103: the path is not in the tree read before.
  f.ErrorCode = 0;
  Put("unique.map", Crlf({"0", "1"}));
  SavePoint({"X"});
  OpenSave();
  ASSERT_EQ(f.ErrorCode, 0);
  save.btCloseClick();
  f.PathParts.push_back("Y");  // same save point, no new path read
  f.SavePointPassed = 1;
  OpenSave();
  EXPECT_EQ(f.ErrorCode, erCategoryNotFound);
  EXPECT_NE(f.ErrorText.find(context), std::string::npos);
}

// An overwrite writes only a save and a thumbnail in the save folder: an
// entry of a list written by hand that names other files, there or outside,
// changes nothing.
TEST_F(SaveDataTest, HostileListsNeverWriteOutsideTheSaveFolder) {
  SavePoint({});
  OpenSave();
  ASSERT_EQ(f.ErrorCode, 0);
  const struct {
    const char* sav;
    const char* png;
    const char* kept;  // a file of the save folder the entry names
  } cases[] = {
      {"..\\..\\evil.Sav", "..\\..\\evil.Png", nullptr},
      {"category.map", "unique.map", "category.map"},
      {"Game.ini", "g009.Png", "Game.ini"},
      {"g009.Sav", "MesFlag.mfg", "MesFlag.mfg"},
      {"g009.Png", "g009.Sav", "g009.Sav"},
  };
  Put("Game.ini", "[SYSTEM]\r\n");
  Put("MesFlag.mfg", std::string("\xA1\x28", 2));
  Put("g009.Sav", "save");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sav);
    const std::string before = c.kept ? Read(c.kept) : std::string();
    const std::string list = Crlf({"", "t", "c", c.sav, c.png, ""});
    Put("u0.Lst", list);
    p.boxes.clear();
    save.SelectNode(0);
    save.ItemIndex = 0;
    EXPECT_FALSE(save.OverwriteSaveEntry(0));
    EXPECT_FALSE(p.boxes.empty());
    EXPECT_EQ(Read("u0.Lst"), list);
    if (c.kept) {
      EXPECT_EQ(Read(c.kept), before);
    }
  }
  EXPECT_FALSE(fs::exists(dir.root / "evil.Sav"));
  EXPECT_FALSE(fs::exists(Native("g009.Png")));
  // An entry index past the list does nothing.
  EXPECT_FALSE(save.OverwriteSaveEntry(3));
}

// ---- Saves as one change ------------------------------------------------------------

// A target category with two saves, the dialog open on it, and the save
// folder's files with their bytes.
class SaveTransactionTest : public SaveDataTest {
 protected:
  void SetUp() override {
    save.Now = [] { return std::string("2024/01/02 03:04:05"); };
    SavePoint({"A"});
    OpenSave();
    ASSERT_EQ(f.ErrorCode, 0);
    for (int i = 0; i < 2; ++i) {
      f.SavedIntFlags[1] = 10 + i;
      save.CommentText = "old" + std::to_string(i);
      save.btNewClick();
    }
    ASSERT_EQ(save.ListCount, 2);
    f.SavedIntFlags[1] = 99;
    f.SaveComment = save.CommentText = "new";
  }
  void TearDown() override { plat::SetFileFaultHook(nullptr); }
  fs::path Folder() const { return dir.root / "emotion" / "save00"; }
  // The save data (the settings file aside).
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> m;
    for (const auto& e : fs::directory_iterator(Folder())) {
      if (e.path().filename() == "Game.ini") continue;
      std::ifstream in(e.path(), std::ios::binary);
      m[e.path().filename().string()] =
          e.is_directory() ? "/" : std::string(std::istreambuf_iterator<char>(in), {});
    }
    return m;
  }
  void PutFiles(const std::map<std::string, std::string>& files) {
    for (const auto& e : fs::directory_iterator(Folder()))
      if (e.path().filename() != "Game.ini") fs::remove_all(e.path());
    for (const auto& [name, bytes] : files) Put(name, bytes);
    save.SelectNode(save.TargetNode);
  }
  // A new save, or the overwrite of entry 1 (the older one) as the user
  // asks for it.
  void Save(bool overwrite) {
    if (!overwrite) return save.btNewClick();
    save.ItemIndex = 1;
    save.ListBoxClick();
    save.btUwakakiClick();
    f.InfoYesClick();
    f.InfoFormClose();
  }
  // Number flag 1 of entry k's save (the snapshot to save is kept).
  int32_t SavedFlag(int k) {
    const int32_t snapshot = f.SavedIntFlags[1];
    save.SelectNode(save.TargetNode);
    const bool read = f.ReadSaveFile(f.SaveDir + save.EntryLine(k, 3));
    f.SavedIntFlags[1] = snapshot;
    return read ? f.IntFlags[1] : -1;
  }
};

TEST_F(SaveTransactionTest, AFailedWriteOfAnyFileKeepsTheOldSaveListedAndLoadable) {
  for (bool overwrite : {false, true}) {
    p.boxes.clear();
    const auto before = Files();
    // The steps of a save that goes through: each write and rename of the
    // .Sav, the thumbnail and the list.
    std::vector<std::pair<plat::FileStep, std::string>> steps;
    plat::SetFileFaultHook([&](plat::FileStep k, const std::string& file) {
      steps.push_back({k, fs::path(file).filename().string()});
      return false;
    });
    Save(overwrite);
    plat::SetFileFaultHook(nullptr);
    ASSERT_TRUE(p.boxes.empty());
    std::set<std::string> names;
    for (const auto& st : steps) names.insert(st.second.substr(st.second.size() - 4));
    EXPECT_EQ(names, (std::set<std::string>{".Sav", ".Png", ".Lst"}));
    PutFiles(before);
    for (size_t n = 0; n < steps.size(); ++n) {
      if (steps[n].first == plat::FileStep::Remove) continue;  // the save already stands
      SCOPED_TRACE(testing::Message() << "overwrite " << overwrite << ", step " << n << " of "
                                      << steps[n].second);
      p.boxes.clear();
      save.StatusText.clear();
      size_t seen = 0;
      plat::SetFileFaultHook([&](plat::FileStep, const std::string&) { return seen++ == n; });
      Save(overwrite);
      plat::SetFileFaultHook(nullptr);
      ASSERT_EQ(p.boxes.size(), 1u);
      EXPECT_EQ(p.boxes[0].text,
                Sj("ファイルの書き込みに失敗しました.") + "\n\r" + Shown(steps[n].second));
      EXPECT_EQ(Files(), before);
      EXPECT_TRUE(save.StatusText.empty());
      EXPECT_EQ(f.SaveOpen, 1);
      EXPECT_EQ(SavedFlag(1), 10);
    }
  }
  // The dialog stays usable: the same saves go through afterwards.
  p.boxes.clear();
  save.btNewClick();
  Save(true);
  EXPECT_TRUE(p.boxes.empty());
  EXPECT_EQ(save.ListCount, 3);
  EXPECT_EQ(SavedFlag(0), 99);
  EXPECT_EQ(SavedFlag(1), 99);
  EXPECT_EQ(SavedFlag(2), 10);
}

TEST_F(SaveTransactionTest, AFolderWhereAFileOfTheSaveShouldGo) {
  for (const char* name : {"g003.Png", "u1.Lst"}) {
    SCOPED_TRACE(name);
    const auto before = Files();
    fs::path target = Native(name);
    if (fs::exists(target)) fs::rename(target, Native("aside"));
    fs::create_directory(target);
    const auto withFolder = Files();
    p.boxes.clear();
    save.btNewClick();
    ASSERT_EQ(p.boxes.size(), 1u);
    EXPECT_EQ(p.boxes[0].text, Sj("ファイルの書き込みに失敗しました.") + "\n\r" + Shown(name));
    EXPECT_EQ(Files(), withFolder);
    PutFiles(before);
  }
  EXPECT_EQ(SavedFlag(1), 10);
}

// A save or list the user made read-only is not overwritten: the save fails
// with its box and the old save stays listed and loadable.
TEST_F(SaveTransactionTest, AReadOnlyFileOfTheSaveIsKept) {
  save.SelectNode(save.TargetNode);
  for (const std::string& name : {save.EntryLine(1, 3), std::string("u1.Lst")}) {
    SCOPED_TRACE(name);
    fs::permissions(Native(name), fs::perms::owner_read | fs::perms::group_read |
                                      fs::perms::others_read);
    const auto before = Files();
    p.boxes.clear();
    Save(true);
    ASSERT_EQ(p.boxes.size(), 1u);
    EXPECT_EQ(p.boxes[0].text, Sj("ファイルの書き込みに失敗しました.") + "\n\r" + Shown(name));
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(SavedFlag(1), 10);
    fs::permissions(Native(name), fs::perms::owner_write, fs::perm_options::add);
  }
}

TEST_F(SaveTransactionTest, ASaveCutShortIsSettledWhenTheFolderIsOpenedNext) {
  // A child process saves and dies before the n-th step; the load dialog,
  // opened next, finds the old or the new save, whole, and nothing else.
  for (bool overwrite : {false, true}) {
    const auto before = Files();
    std::vector<std::string> outcomes;
    std::map<std::string, std::string> after;
    for (size_t n = 0;; ++n) {
      SCOPED_TRACE(testing::Message() << "overwrite " << overwrite << ", killed at " << n);
      const int status = testing_support::RunKilledBeforeStep(n, [&] {
        Save(overwrite);
        return p.boxes.empty() ? 0 : 1;
      });
      const bool finished = status == 0;
      ASSERT_TRUE(finished || status == testing_support::KilledStatus);
      if (finished) after = Files();
      // As after a restart: the save dialog is closed, the load dialog opened.
      save.btCloseClick();
      OpenLoad();
      ASSERT_EQ(f.ErrorCode, 0);
      ASSERT_EQ(f.LoadOpen, 1);
      load.btCloseClick();
      const auto files = Files();
      outcomes.push_back(files == before ? "old" : "new");
      if (files != before) {
        // Every listed save loads and shows the new state.
        load.SelectNode(1);
        ASSERT_EQ(load.ListCount, overwrite ? 2 : 3);
        for (int k = 0; k < load.ListCount; ++k)
          EXPECT_TRUE(f.ReadSaveFile(f.SaveDir + load.EntryLine(k, 3))) << k;
        EXPECT_EQ(load.EntryLine(overwrite ? 1 : 0, 2), "new");
        for (const auto& [name, bytes] : files) EXPECT_NE(name[0], '.') << name;
      }
      if (finished) {
        EXPECT_EQ(files, after);
      }
      PutFiles(before);
      f.CategoryGiven = 1;
      OpenSave();
      ASSERT_EQ(f.SaveOpen, 1);
      if (finished) break;
      ASSERT_LT(n, 100u);
    }
    ASSERT_GE(outcomes.size(), 8u);
    EXPECT_EQ(outcomes.front(), "old");
    const auto firstNew = std::find(outcomes.begin(), outcomes.end(), "new");
    EXPECT_TRUE(std::all_of(firstNew, outcomes.end(), [](auto& o) { return o == "new"; }));
  }
}

// ---- The load dialog --------------------------------------------------------------

TEST_F(SaveDataTest, LoadRestoresTheLastSaveAndRestarts) {
  // First opening without saves: defaults and one empty category.
  OpenLoad();
  ASSERT_EQ(f.ErrorCode, 0);
  EXPECT_EQ(Read("category.map"), Crlf({Sj("ゲームデータ")}));
  ASSERT_EQ(load.Nodes.size(), 1u);
  EXPECT_EQ(load.ListCount, 0);
  load.btCloseClick();
  EXPECT_EQ(f.LoadOpen, 0);
  EXPECT_EQ(f.LoadChosen, 0);

  SavePoint({"A"});
  for (int i = 0; i < 3; ++i) {
    f.SavedIntFlags[1] = 10 + i;
    f.SavedStrFlags[2] = "s" + std::to_string(i);
    OpenSave();
    save.CommentText = "c" + std::to_string(i);
    save.btNewClick();
    save.btCloseClick();
    f.CategoryGiven = 1;
  }
  f.IntFlags[1] = 0;
  OpenLoad();
  ASSERT_EQ(f.ErrorCode, 0);
  EXPECT_EQ(load.SelectedNode, 1);
  EXPECT_EQ(load.StatusText, Sj("最近の保存カテゴリ : A"));
  EXPECT_EQ(load.ItemIndex, 0);
  EXPECT_TRUE(load.LoadEnabled);
  EXPECT_TRUE(load.CloseChecked);
  // Confirm entry 0, then entry 2; closing loads entry 2 (the oldest).
  load.CloseChecked = false;
  for (int k : {0, 2}) {
    load.ItemIndex = k;
    load.btLoadClick();
    EXPECT_EQ(p.info.heading, Sj("ロード"));
    f.InfoYesClick();
    f.InfoFormClose();
    EXPECT_EQ(f.LoadOpen, 1);
  }
  EXPECT_EQ(load.StatusText, Sj("読み込みました. : c0"));
  load.btCloseClick();
  EXPECT_EQ(f.LoadOpen, 0);
  EXPECT_EQ(f.Mode, mdNewGame);
  EXPECT_EQ(f.IntFlags[1], 10);
  EXPECT_EQ(f.StrFlags[2], "s0");
  EXPECT_EQ(Ybook->Label, "#HERE");
  EXPECT_EQ(Ybook->FileName, f.DataDir + "Scene1");
  EXPECT_EQ(plat::IniFile(f.SaveDir + "Game.ini").ReadString("LOAD", "CLOSE", "?"), "0");
  // The restart reaches the saved label.
  Put("../Scene1.ybk", "#START\r\n#HERE\r\nNOSUCH\r\n");
  g.RunUntilMode(mdYbook, 50);
  EXPECT_EQ(Ybook->Label, "#HERE");

  // Answering No loads nothing; LASTSAVE outside the tree is ignored.
  f.Mode = mdPageWait;
  f.ErrorCode = 0;
  f.Running = 1;
  plat::IniFile(f.SaveDir + "Game.ini").WriteInteger("SAVE", "LASTSAVE", 9);
  OpenLoad();
  EXPECT_EQ(load.SelectedNode, -1);
  EXPECT_FALSE(load.CloseChecked);
  load.SelectNode(1);
  load.ItemIndex = 1;
  load.btLoadClick();
  f.InfoNoClick();
  f.InfoFormClose();
  load.btCloseClick();
  EXPECT_EQ(f.Mode, mdPageWait);
}

// A load, or the return to the title, made while the game is inside a
// sub-call leaves no call open: a "RETURN" of the new game is one without a
// call (error 6) instead of going back into the game before.
TEST_F(SaveDataTest, ANewGameHasNoSubCallOfTheGameBefore) {
  SavePoint({"A"});
  OpenSave();
  save.btNewClick();
  save.btCloseClick();
  ASSERT_EQ(f.ErrorCode, 0);
  dir.Write("emotion/Caller.ybk", "#C\r\nYBSUB Scene1 #SUB\r\nNOSUCH\r\n");
  Put("../Scene1.ybk", "#HERE\r\nRETURN\r\n");
  const struct {
    const char* name;
    std::string start;
    std::function<void()> road;
  } cases[] = {
      {"load", "#START\r\nNOSUCH\r\n",
       [&] {
         OpenLoad();
         load.btLoadClick();
         f.InfoYesClick();
         f.InfoFormClose();
       }},
      {"title", "#START\r\nRETURN\r\n", [&] { f.ReturnToTitle(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("emotion/Start.ybk", c.start);
    // Inside a call made from the first line of Caller.
    f.ErrorCode = 0;
    f.Running = 1;
    f.Mode = mdPageWait;
    Ybook->FileName = f.DataDir + "Caller";
    Ybook->Label = "#C";
    Ybook->LineIndex = 1;
    Ybook->PushCall();
    c.road();
    ASSERT_NE(f.Mode, mdPageWait);
    g.RunUntilMode(-1, 50);
    EXPECT_EQ(f.ErrorCode, erEnd);
    EXPECT_TRUE(Ybook->CallFiles.empty());
    p.boxes.clear();
  }
}

TEST_F(SaveDataTest, DialogKeysThatCannotBeWrittenAreToldAtOnceAndKeptForTheEnd) {
  SavePoint({"A"});
  OpenSave();
  save.btNewClick();
  // Game.ini cannot be written while the dialogs close.
  struct HookReset {
    ~HookReset() { plat::SetFileFaultHook(nullptr); }
  } reset;
  plat::SetFileFaultHook([](plat::FileStep, const std::string& file) {
    return file.find("Game.ini") != std::string::npos;
  });
  const size_t before = p.boxes.size();
  save.CloseChecked = true;
  save.btCloseClick();
  EXPECT_EQ(f.SaveOpen, 0);
  ASSERT_EQ(p.boxes.size(), before + 1);
  EXPECT_EQ(p.boxes.back().kind, IPresenter::BoxKind::Warning);
  EXPECT_EQ(p.boxes.back().text, Sj("エラー : Game.ini の保存に失敗しました."));
  // The run goes on with the keys as the dialog left them.
  save.CloseChecked = false;
  f.ReadSaveSettings();
  EXPECT_TRUE(save.CloseChecked);
  OpenLoad();
  EXPECT_EQ(load.SelectedNode, 1);
  EXPECT_EQ(load.ItemIndex, 0);
  load.CloseChecked = false;
  load.btCloseClick();
  ASSERT_EQ(p.boxes.size(), before + 2);
  EXPECT_EQ(p.boxes.back().text, Sj("エラー : Game.ini の保存に失敗しました."));
  // Once the file can be written again, the settings at the end take them.
  plat::SetFileFaultHook(nullptr);
  EXPECT_TRUE(f.WriteGameIni());
  const plat::IniFile ini(f.SaveDir + "Game.ini");
  EXPECT_EQ(ini.ReadInteger("SAVE", "LASTSAVE", -9), 1);
  EXPECT_EQ(ini.ReadInteger("SAVE", "LASTINDEX", -9), 0);
  EXPECT_EQ(ini.ReadString("SAVE", "CLOSE", "?"), "1");
  EXPECT_EQ(ini.ReadString("LOAD", "CLOSE", "?"), "0");
  EXPECT_EQ(ini.ReadString("SYSTEM", "CTRLSKIP", "?"), "0");
}

TEST_F(SaveDataTest, TheLastSaveKeepsItsCategoryWhenCategoriesGoInAboveIt) {
  for (const char* category : {"A", "B"}) {
    SavePoint({category});
    OpenSave();
    save.btNewClick();
    save.btCloseClick();
  }
  // A/X goes in between A and B; B moves from node 2 to node 3.
  SavePoint({"A", "X"});
  OpenSave();
  ASSERT_EQ(f.ErrorCode, 0);
  ASSERT_EQ(save.TargetNode, 2);
  save.btCloseClick();
  OpenLoad();
  EXPECT_EQ(load.SelectedNode, 3);
  EXPECT_EQ(load.StatusText, Sj("最近の保存カテゴリ : B"));
  EXPECT_EQ(load.ItemIndex, 0);
  load.btCloseClick();
  // A category added at the end moves nothing.
  SavePoint({"C"});
  OpenSave();
  save.btCloseClick();
  EXPECT_EQ(plat::IniFile(f.SaveDir + "Game.ini").ReadInteger("SAVE", "LASTSAVE", -9), 3);
}

TEST_F(SaveDataTest, LoadTakesOnlyTheSaveSelected) {
  SavePoint({"A"});
  OpenSave();
  for (const char* c : {"c0", "c1"}) {
    save.CommentText = c;
    save.btNewClick();
  }
  save.btCloseClick();
  f.Mode = mdPageWait;
  OpenLoad();
  ASSERT_EQ(load.ListCount, 2);
  load.CloseChecked = false;
  auto confirm = [&](int k) {
    load.ItemIndex = k;
    load.ListBoxClick();
    load.btLoadClick();
    f.InfoYesClick();
    f.InfoFormClose();
  };
  confirm(0);
  EXPECT_EQ(f.LoadChosen, 1);
  EXPECT_EQ(f.LoadSavePath, f.SaveDir + "g002.Sav");

  // The list changes or goes while the dialog is open: the save picked
  // next is not there, and nothing is loaded, not even the one before.
  const std::string list = Read("u1.Lst");
  const struct {
    const char* name;
    std::string listNow;  // empty: the file is gone
  } cases[] = {
      {"gone", ""},
      {"changed", Crlf({"A : ", "t", "x", "g002.Sav", "g002.Png", "", "A : ", "t", "y",
                        "g009.Sav", "g009.Png", ""})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    load.SelectNode(1);
    load.ItemIndex = 1;
    load.ListBoxClick();
    ASSERT_TRUE(load.LoadEnabled);
    if (c.listNow.empty()) fs::remove(Native("u1.Lst"));
    else Put("u1.Lst", c.listNow);
    p.boxes.clear();
    confirm(1);
    ASSERT_EQ(p.boxes.size(), 1u);
    EXPECT_EQ(p.boxes[0].text, f.Messages[erSaveRead] + "\n\r" + Shown("u1.Lst"));
    EXPECT_EQ(f.LoadChosen, 0);
    EXPECT_FALSE(load.LoadEnabled);
    EXPECT_EQ(load.ItemIndex, -1);
    EXPECT_EQ(load.ListCount, c.listNow.empty() ? 0 : 2);
    Put("u1.Lst", list);
  }
  load.btCloseClick();
  EXPECT_EQ(f.Mode, mdPageWait);

  // The load button follows the selection: none (a click below the items)
  // or an entry without a save file disables it.
  Put("u1.Lst", list + Crlf({"A : ", "t", "half"}));
  OpenLoad();
  load.SelectNode(1);
  ASSERT_EQ(load.ListCount, 3);
  for (int k : {0, -1, 1, 2}) {
    load.ItemIndex = k;
    load.ListBoxClick();
    EXPECT_EQ(load.LoadEnabled, k == 0 || k == 1) << k;
  }
  load.btLoadClick();
  EXPECT_EQ(f.InfoOpen, 0);
}

TEST_F(SaveDataTest, LoadErrorsReport) {
  // 101 while opening.
  Put("unique.map", std::string(MaxSaveListBytes + 1, '1'));
  OpenLoad();
  EXPECT_EQ(f.ErrorCode, erSaveRead);
  EXPECT_NE(f.ErrorText.find(Sj("構文 [ <ロード> : ") + f.SaveDir + " ]"), std::string::npos);
  fs::remove(Native("unique.map"));
  // 104 for a broken save, and for a list entry that leaves the folder.
  const struct {
    std::string sav;
  } cases[] = {{"g001.Sav"}, {"..\\g001.Sav"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sav);
    f.ErrorCode = 0;
    f.Mode = mdPageWait;
    Put("g001.Sav", std::string("\x05\0\0\0", 4));
    Put("u0.Lst", Crlf({"", "t", "c", c.sav, "g001.Png", ""}));
    OpenLoad();
    ASSERT_EQ(f.ErrorCode, 0);
    load.SelectNode(0);
    load.ItemIndex = 0;
    load.CloseChecked = true;
    load.btLoadClick();
    f.InfoYesClick();
    f.InfoFormClose();
    EXPECT_EQ(f.ErrorCode, erLoadRead);
    EXPECT_NE(f.ErrorText.find(Sj("構文 [ <ロード> : ") + f.SaveDir + c.sav + " ]"),
              std::string::npos)
        << f.ErrorText;
    EXPECT_EQ(f.LoadOpen, 0);
    EXPECT_EQ(f.Mode, mdPageWait);
  }
}

}  // namespace
