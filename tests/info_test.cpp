// The info dialog's wrappers, its follow-ups, the return to the title and
// the end of the load dialog.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/u_xbook.h"
#include "engine/u_ybook.h"
#include "support/harness.h"

using namespace testing_support;

namespace {

class InfoTest : public ::testing::Test {
 protected:
  InfoTest() { dir.Write("emotion/Start.ybk", "#START\r\nNOSUCH\r\n"); }
  TempGame dir;
  Game g{dir.AppDir()};
  TMainForm& f = g.form();
  RecordingPresenter& p = g.presenter;
};

TEST_F(InfoTest, WrappersFillTheDialogAndMarkItOpen) {
  f.InfoDialog.Answer = 1;
  f.ShowInfo("c1", "h1", "t1");
  EXPECT_EQ(p.info.kind, InfoKind::Information);
  EXPECT_EQ(p.info.caption, "c1");
  EXPECT_EQ(p.info.heading, "h1");
  EXPECT_EQ(p.info.text, "t1");
  EXPECT_EQ(f.InfoOpen, 1);
  EXPECT_EQ(f.InfoDialog.FollowUp, fuNone);
  EXPECT_EQ(f.InfoDialog.Answer, 1);  // kept from the last use
  EXPECT_TRUE(f.IsDialogOpen());

  f.AskYesNo("c2", "h2", "t2", fuReturnToTitle);
  EXPECT_EQ(p.info.kind, InfoKind::Question);
  EXPECT_EQ(p.info.text, "t2");
  EXPECT_EQ(f.InfoDialog.FollowUp, fuReturnToTitle);
  EXPECT_EQ(f.InfoDialog.Answer, 0);

  f.ShowNotice("c3", "h3", "t3", fuCloseSaveForm);
  EXPECT_EQ(p.info.kind, InfoKind::Notice);
  EXPECT_EQ(f.InfoDialog.FollowUp, fuCloseSaveForm);
  EXPECT_EQ(f.InfoDialog.Answer, 1);
  EXPECT_EQ(p.infoShows, 3);
}

TEST_F(InfoTest, EachFollowUpRunsOnItsAnswer) {
  const struct {
    int32_t code;
    bool yes;
    bool closesWindow, returnsToTitle, confirmsLoad, closesSaveForm;
  } cases[] = {
      {fuNone, true, false, false, false, false},
      {fuDeleteSearchWord, true, false, false, false, false},
      {fuEndGame, true, true, false, false, false},
      {fuEndGame, false, false, false, false, false},
      {fuReturnToTitle, true, false, true, false, false},
      {fuReturnToTitle, false, false, false, false, false},
      {fuLoadSave, true, false, false, true, false},
      {fuLoadSave, false, false, false, false, false},
      {fuCloseSaveForm, true, false, false, false, true},
      {fuCloseSaveForm, false, false, false, false, true},  // any close
      {fuOverwriteSave, true, false, false, false, false},
      {fuOverwriteSave, false, false, false, false, false},
  };
  // The load dialog shows a list with one save, selected.
  dir.Write("emotion/save00/u0.Lst", "\r\nt\r\nc\r\ng001.Sav\r\ng001.Png\r\n\r\n");
  ASSERT_EQ(f.LoadLogic.Prepare(), 0);
  f.LoadLogic.SelectNode(0);
  f.LoadLogic.ItemIndex = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " yes " << c.yes);
    p.closeRequests = 0;
    f.Mode = mdPageWait;
    f.LoadChosen = 0;
    f.SaveOpen = 1;
    if (c.code == fuCloseSaveForm) {
      f.ShowNotice("c", "h", "t", c.code);
    } else {
      f.AskYesNo("c", "h", "t", c.code);
    }
    if (c.yes) {
      f.InfoYesClick();
    } else {
      f.InfoNoClick();
    }
    f.InfoFormClose();
    EXPECT_EQ(f.InfoOpen, 0);
    EXPECT_EQ(p.closeRequests, c.closesWindow ? 1 : 0);
    EXPECT_EQ(f.Mode, c.returnsToTitle ? mdTitle : mdPageWait);
    EXPECT_EQ(f.LoadChosen, c.confirmsLoad ? 1 : 0);
    EXPECT_EQ(f.SaveOpen, c.closesSaveForm ? 0 : 1);
  }
}

TEST_F(InfoTest, CloseBoxAndRepeatedUse) {
  // A question closed with the close box runs nothing.
  f.Mode = mdPageWait;
  f.AskYesNo("c", "h", "t", fuReturnToTitle);
  f.InfoFormClose();
  EXPECT_EQ(f.Mode, mdPageWait);
  // A notice's follow-up runs also when its box is just closed.
  f.SaveOpen = 1;
  f.ShowNotice("c", "h", "t", fuCloseSaveForm);
  f.InfoFormClose();
  EXPECT_EQ(f.SaveOpen, 0);
  // The second of two wrappers replaces the first follow-up.
  f.AskYesNo("c", "h", "t", fuEndGame);
  f.AskYesNo("c", "h", "t", fuReturnToTitle);
  f.InfoYesClick();
  EXPECT_FALSE(f.InfoAnswered(fuEndGame));
  EXPECT_TRUE(f.InfoAnswered(fuReturnToTitle));
  f.InfoFormClose();
  EXPECT_EQ(p.closeRequests, 0);
  EXPECT_EQ(f.Mode, mdTitle);
  // Answered Yes, but closed: no longer answered; a second close acts no more.
  EXPECT_FALSE(f.InfoAnswered(fuReturnToTitle));
  f.Mode = mdPageWait;
  f.InfoFormClose();
  EXPECT_EQ(f.Mode, mdPageWait);
}

TEST_F(InfoTest, EndGameClosesWhileTheAnswerIsStillOpen) {
  bool allowed = false;
  p.onCloseMainWindow = [&]() { allowed = f.FormCloseQuery(); };
  f.AskYesNo("c", "h", "t", fuEndGame);
  EXPECT_FALSE(f.FormCloseQuery());
  f.InfoYesClick();
  f.InfoFormClose();
  EXPECT_EQ(p.closeRequests, 1);
  EXPECT_TRUE(allowed);
}

TEST_F(InfoTest, BringInfoToFrontOnlyWhileOpen) {
  EXPECT_FALSE(f.BringInfoToFront());
  EXPECT_TRUE(p.shown.empty());
  f.ShowInfo("c", "h", "t");
  EXPECT_TRUE(f.BringInfoToFront());
  ASSERT_EQ(p.shown.size(), 1u);
  EXPECT_EQ(p.shown[0], Dialog::Info);
}

TEST_F(InfoTest, ReturnToTitleClearsTheErrorAndRestarts) {
  // The start script's unknown statement stops the game with its box.
  ASSERT_FALSE(g.RunUntilMode(-1, 20));
  ASSERT_EQ(p.boxes.size(), 1u);
  EXPECT_EQ(f.ErrorCode, erUnknownStatement);
  EXPECT_EQ(f.Running, 0);
  f.MesFlags[42] = 1;
  dir.Write("emotion/Start.ybk", "#START\r\nXBOOK idle s -\r\n");
  dir.Write("emotion/idle.xml",
            "<?xml version=\"1.0\"?>\r\n<xbook>\r\n<scene id=\"s\">\r\n"
            "<wait value=\"9999\" key=\"0\"/>\r\n</scene>\r\n</xbook>\r\n");
  f.ReturnToTitle();
  EXPECT_EQ(f.Mode, mdTitle);
  EXPECT_EQ(f.ErrorCode, 0);
  EXPECT_EQ(f.ErrorText, f.Messages[0]);
  EXPECT_EQ(f.Running, 1);
  EXPECT_EQ(f.StepOn, 1);
  // The seen flags were written.
  f.MesFlags[42] = 0;
  EXPECT_TRUE(f.LoadMesFlags("MesFlag.mfg"));
  EXPECT_EQ(f.MesFlags[42], 1);
  // The next bursts play again from the title.
  p.boxes.clear();
  EXPECT_TRUE(g.RunUntilMode(mdTimedWait, 20));
  EXPECT_TRUE(p.boxes.empty());
}

TEST_F(InfoTest, FinishLoadWithoutAChoiceReopensTheComposer) {
  f.LoadOpen = 1;
  f.CardWasOpen = 1;
  f.Mode = mdPageWait;
  f.FinishLoad();
  EXPECT_EQ(f.LoadOpen, 0);
  EXPECT_EQ(f.CardWasOpen, 0);
  EXPECT_EQ(f.CardOpen, 1);
  ASSERT_EQ(p.shown.size(), 1u);
  EXPECT_EQ(p.shown[0], Dialog::Card);
  EXPECT_EQ(f.Mode, mdPageWait);
  EXPECT_EQ(f.ErrorCode, 0);
}

TEST_F(InfoTest, AFailedLoadReportsAndLeavesNoDialogOpen) {
  f.LoadOpen = 1;
  f.CardWasOpen = 1;
  f.LoadChosen = 1;
  f.LoadSavePath = "C:\\save\\a.Sav";
  f.MesFlags[7] = 1;
  Ybook->FileName = "Y.ybk";
  Ybook->LineIndex = 4;
  f.Mode = mdPageWait;
  f.FinishLoad();
  EXPECT_EQ(f.ErrorCode, erLoadRead);
  EXPECT_NE(f.ErrorText.find(Sj("構文 [ <ロード> : C:\\save\\a.Sav ]")), std::string::npos);
  EXPECT_EQ(f.Mode, mdPageWait);
  EXPECT_EQ(f.LoadOpen, 0);
  EXPECT_EQ(f.CardWasOpen, 0);
  EXPECT_EQ(f.CardOpen, 0);  // not reopened after a chosen load
  EXPECT_FALSE(f.IsDialogOpen());
  EXPECT_TRUE(f.FormCloseQuery());
  // The seen flags were written before the load.
  f.MesFlags[7] = 0;
  f.LoadMesFlags("MesFlag.mfg");
  EXPECT_EQ(f.MesFlags[7], 1);
  // The next burst stops the game with the report.
  f.Running = 1;
  g.Burst();
  ASSERT_EQ(p.boxes.size(), 1u);
  EXPECT_EQ(p.boxes[0].text.rfind(Sj("エラー : Code104"), 0), 0u);
}

}  // namespace
