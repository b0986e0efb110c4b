// The recent-text log, the font menus and the hand-off to the memo editor.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "engine/u_kotodama.h"
#include "platform/fonts.h"
#include "support/harness.h"

namespace {

using testing_support::RecordingPresenter;
using testing_support::ScriptedInput;
using testing_support::Sj;

// Drives a bare TMainForm, built on a recording presenter and scripted input, through the log of
// recent texts, the two font menus and the quote handed to the memo editor. Results are read from
// the form's fields and from what the presenter recorded. The log holds at most thirty entries, of
// which a quote takes the newest ten. The last test also puts the form and a TKoto into global
// pointers and has to clear them again, since the fixture's form dies with the test.
class TextLogTest : public ::testing::Test {
 protected:
  TextLogTest() : form(presenter, input) {}
  RecordingPresenter presenter;
  ScriptedInput input;
  TMainForm form;
};

TEST_F(TextLogTest, SeedLines) {
  form.SeedTextLog();
  ASSERT_EQ(form.TextLog.size(), 4u);
  EXPECT_EQ(form.TextLog[0], "Welcome to freeKorvane ADV System.");
  EXPECT_EQ(form.TextLog[1], "");
  EXPECT_TRUE(std::regex_match(form.TextLog[2],
                               std::regex(R"(\d{4}/\d{2}/\d{2} \d{1,2}:\d{2}:\d{2}---)")))
      << form.TextLog[2];
  EXPECT_EQ(form.TextLog[3], "");
}

TEST_F(TextLogTest, KeepsTheNewestThirtyEntries) {
  form.SeedTextLog();
  // The four seed lines and these 26 make exactly 30, so nothing is dropped yet. After t100 the
  // log holds t71 to t100, which is why the last loop counts from 71.
  for (int i = 1; i <= 26; ++i) form.AddTextLog("t" + std::to_string(i));
  ASSERT_EQ(form.TextLog.size(), 30u);
  EXPECT_EQ(form.TextLog.front(), "Welcome to freeKorvane ADV System.");
  form.AddTextLog("t27");  // the 31st entry pushes out the oldest
  ASSERT_EQ(form.TextLog.size(), 30u);
  EXPECT_EQ(form.TextLog.front(), "");
  EXPECT_EQ(form.TextLog.back(), "t27");
  for (int i = 28; i <= 100; ++i) form.AddTextLog("t" + std::to_string(i));
  ASSERT_EQ(form.TextLog.size(), 30u);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(form.TextLog[size_t(i)], "t" + std::to_string(71 + i));
}

TEST_F(TextLogTest, QuoteTakesTheLastTenEntries) {
  form.SeedTextLog();
  // The seeded line holds the current time, so it is replaced by a fixed text that can be
  // compared.
  form.TextLog[2] = "date---";
  form.acTextViewExecute();
  ASSERT_EQ(presenter.memoAppends.size(), 1u);
  EXPECT_EQ(presenter.memoAppends[0],
            "<quote>\r\nWelcome to freeKorvane ADV System.\r\n\r\ndate---\r\n\r\n</quote>");
  EXPECT_TRUE(presenter.memoQuoteOnOpen);
  // Then it opens the editor as the edit action does.
  EXPECT_EQ(form.TrMemoOpen, 1);
  EXPECT_EQ(presenter.memoLog, form.TextLog);
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_EQ(presenter.shown[0], Dialog::TrMemo);

  // A fresh form and presenter are needed, because the first form now has its memo editor open and
  // would refuse a second quote. Of the 30 entries, e20 to e29 are expected.
  RecordingPresenter p2;
  TMainForm full(p2, input);
  for (int i = 0; i < 30; ++i) full.AddTextLog("e" + std::to_string(i));
  full.acTextViewExecute();
  std::string expected = "<quote>\r\n";
  for (int i = 20; i < 30; ++i) expected += "e" + std::to_string(i) + "\r\n";
  expected += "</quote>";
  ASSERT_EQ(p2.memoAppends.size(), 1u);
  EXPECT_EQ(p2.memoAppends[0], expected);

  RecordingPresenter p3;
  TMainForm empty(p3, input);
  empty.acTextViewExecute();
  ASSERT_EQ(p3.memoAppends.size(), 1u);
  EXPECT_EQ(p3.memoAppends[0], "<quote>\r\n</quote>");
}

TEST_F(TextLogTest, TextActionsDoNothingWhileADialogIsOpen) {
  form.SeedTextLog();
  form.SaveOpen = 1;
  form.acTextEditExecute();
  form.acTextViewExecute();
  EXPECT_EQ(form.TrMemoOpen, 0);
  EXPECT_TRUE(presenter.shown.empty());
  EXPECT_TRUE(presenter.memoAppends.empty());
  EXPECT_FALSE(presenter.memoQuoteOnOpen);
  // The memo editor itself counts as an open dialog.
  form.SaveOpen = 0;
  // This call opens the editor, so the quote that follows is refused: one dialog shown and nothing
  // appended.
  form.acTextEditExecute();
  form.acTextViewExecute();
  EXPECT_EQ(presenter.shown.size(), 1u);
  EXPECT_TRUE(presenter.memoAppends.empty());
}

TEST_F(TextLogTest, MemoBlockIsFourLines) {
  form.AppendMemoBlock("note", "abc");
  ASSERT_EQ(presenter.memoAppends.size(), 1u);
  EXPECT_EQ(presenter.memoAppends[0], "\r\n<note>\r\nabc\r\n</note>");
  EXPECT_TRUE(presenter.shown.empty()) << "the editor is not shown";
  EXPECT_EQ(form.TrMemoOpen, 0);
}

TEST_F(TextLogTest, FontMenusFromTheEnumeration) {
  form.EnumFontNames(form.FontList, true, false);
  std::vector<std::string> faces = plat::EnumFontFaces(false);
  // Names starting with @ are the vertical-writing variants of Windows fonts. The form leaves them
  // out of its list, so they are removed from the expected one too.
  std::erase_if(faces, [](const std::string& f) { return !f.empty() && f[0] == '@'; });
  EXPECT_EQ(form.FontList, faces);
  EXPECT_TRUE(std::is_sorted(form.FontList.begin(), form.FontList.end()));
  form.BuildFontMenus();
  std::vector<std::string> gothic{Sj("標準(ＭＳ Ｐゴシック)")};
  std::vector<std::string> mincho{Sj("標準 (ＭＳ Ｐ明朝)")};
  gothic.insert(gothic.end(), faces.begin(), faces.end());
  mincho.insert(mincho.end(), faces.begin(), faces.end());
  EXPECT_EQ(presenter.fontMenus[FontMenu::Gothic], gothic);
  EXPECT_EQ(presenter.fontMenus[FontMenu::Mincho], mincho);
  EXPECT_EQ(presenter.fontChecked[FontMenu::Gothic], 0);
  EXPECT_EQ(presenter.fontChecked[FontMenu::Mincho], 0);
  for (const auto& f : form.FontList) EXPECT_NE(f.front(), '@') << f;
}

TEST_F(TextLogTest, PickingAFaceStoresItsName) {
  form.GothicFont = Sj("ＭＳ Ｐゴシック");
  form.MinchoFont = Sj("ＭＳ Ｐ明朝");
  form.FontList = {"AFace", Sj("ＩＰＡ明朝")};
  form.BuildFontMenus();
  ASSERT_EQ(presenter.fontMenus[FontMenu::Gothic].size(), 3u);

  // Menu item 0 is the standard face, so item n stands for FontList[n - 1] and item 2 picks the
  // second name. Item 0 stores the real face name, not the longer text shown in the menu.
  form.GothicFontClick(2);
  EXPECT_EQ(form.GothicFont, Sj("ＩＰＡ明朝"));
  EXPECT_EQ(presenter.fontChecked[FontMenu::Gothic], 2);
  EXPECT_EQ(form.MinchoFont, Sj("ＭＳ Ｐ明朝"));
  form.GothicFontClick(0);
  EXPECT_EQ(form.GothicFont, Sj("ＭＳ Ｐゴシック"));
  EXPECT_EQ(presenter.fontChecked[FontMenu::Gothic], 0);

  form.MinchoFontClick(1);
  EXPECT_EQ(form.MinchoFont, "AFace");
  EXPECT_EQ(presenter.fontChecked[FontMenu::Mincho], 1);
  form.MinchoFontClick(0);
  EXPECT_EQ(form.MinchoFont, Sj("ＭＳ Ｐ明朝"));
  // An item that does not exist changes nothing.
  form.MinchoFontClick(3);
  form.GothicFontClick(-1);
  EXPECT_EQ(form.MinchoFont, Sj("ＭＳ Ｐ明朝"));
  EXPECT_EQ(form.GothicFont, Sj("ＭＳ Ｐゴシック"));
}

TEST_F(TextLogTest, PickedFaceReachesTheRendererAtOnce) {
  MainForm = &form;
  Koto = new TKoto();
  form.FontList = {"AFace", "BFace"};
  form.BuildFontMenus();
  // Tells the renderer which style is in use. A pick for the other style is stored in the form but
  // leaves GlyphFontName alone until the flag changes and the face is picked again.
  Koto->FaceMincho = 1;
  form.MinchoFontClick(2);
  EXPECT_EQ(Koto->GlyphFontName, "BFace");
  form.GothicFontClick(1);
  EXPECT_EQ(Koto->GlyphFontName, "BFace") << "the Mincho style is in use";
  Koto->FaceMincho = 0;
  form.GothicFontClick(1);
  EXPECT_EQ(Koto->GlyphFontName, "AFace");
  // The renderer goes while MainForm is still set; then both globals are cleared, so no later test
  // meets a pointer to a destroyed object.
  delete Koto;
  Koto = nullptr;
  MainForm = nullptr;
}

}  // namespace
