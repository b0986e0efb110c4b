// The info dialog's widgets, its buttons and its close handling.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "player/qt/info_form.h"
#include "player/qt/main_window.h"
#include "support/harness.h"
#include "support/qt_app.h"
#include "support/question_showings.h"

using namespace testing_support;

namespace {

using testing_support::App;

class InfoFormTest : public ::testing::Test {
 protected:
  InfoFormTest() {
    dir.Write("emotion/Start.ybk", "#START\r\n");
  }
  // Shows the dialog as the wrappers do.
  void Show(InfoKind kind, int32_t followUp) {
    if (kind == InfoKind::Question) {
      f.AskYesNo("c", "h", "t", followUp);
    } else {
      f.ShowNotice("c", "h", "t", followUp);
    }
    form.Prepare(kind, Sj("情報"), Sj("見出し"), Sj("一行目\n\r二行目"));
    form.ShowOver(nullptr);
  }
  QApplication& app = App();
  TempGame dir;
  Game g{dir.AppDir()};
  TMainForm& f = g.form();
  TInfoForm form;
};

TEST_F(InfoFormTest, PrepareShowsTheButtonsAndTextsOfEachKind) {
  const struct {
    InfoKind kind;
    bool yesNo;
    int icon;
  } cases[] = {
      {InfoKind::Information, false, 0},
      {InfoKind::Question, true, 1},
      {InfoKind::Notice, false, 1},
  };
  for (const auto& c : cases) {
    // The first kind is prepared before the controls exist.
    form.Prepare(c.kind, Sj("問い合わせ"), Sj("ゲーム終了"), Sj("一行目\n\r二行目"));
    form.EnsureBuilt();
    EXPECT_EQ(form.YesBitBtn->isVisibleTo(&form), c.yesNo);
    EXPECT_EQ(form.NoBitBtn->isVisibleTo(&form), c.yesNo);
    EXPECT_EQ(form.OkBtn->isVisibleTo(&form), !c.yesNo);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("問い合わせ"));
    EXPECT_EQ(form.InfoEdit->text(), QString::fromUtf8("ゲーム終了"));
    EXPECT_EQ(form.InfoMemo->toPlainText(), QString::fromUtf8("一行目\n二行目"));
    EXPECT_EQ(form.IconImage->pixmap().toImage(), form.IconImageList[c.icon].toImage());
  }
  EXPECT_NE(form.IconImageList[0].toImage(), form.IconImageList[1].toImage());
}

TEST_F(InfoFormTest, ThePlayersLongestTextsShowWholeWithoutScrolling) {
  const char* texts[] = {
      "メッセージのスキップは、矢印キーの「→」でも代用できます。CTRL キーは、ショートカットキーと"
      "割り当てが重複するため、本システムではこのチェックを OFF にすることを推奨しています。",
      "エラーが発生しているため、実行できません。「タイトルに戻る」かゲームを再起動してください。",
      "新規保存を行いました : 四十文字の見出しで四十文字の見出しで四十文字の見出しで四十文字の見出しで",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    form.Prepare(InfoKind::Information, Sj("情報"), Sj("見出し"), Sj(text));
    form.ShowOver(nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QApplication::processEvents();
    EXPECT_EQ(form.InfoMemo->verticalScrollBar()->maximum(), 0);
    form.close();
  }
}

TEST_F(InfoFormTest, ButtonsAnswerAndEveryCloseRunsTheHandler) {
  // Yes runs the follow-up and hides the dialog.
  f.Mode = mdPageWait;
  Show(InfoKind::Question, fuReturnToTitle);
  ASSERT_TRUE(form.isVisible());
  QTest::mouseClick(form.YesBitBtn, Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(f.InfoOpen, 0);
  EXPECT_EQ(f.Mode, mdTitle);
  // No, and the close box, run nothing.
  f.Mode = mdPageWait;
  Show(InfoKind::Question, fuReturnToTitle);
  QTest::mouseClick(form.NoBitBtn, Qt::LeftButton);
  EXPECT_EQ(f.InfoOpen, 0);
  EXPECT_EQ(f.Mode, mdPageWait);
  Show(InfoKind::Question, fuReturnToTitle);
  form.close();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(f.InfoOpen, 0);
  EXPECT_EQ(f.Mode, mdPageWait);
  // A notice's follow-up runs on OK and on Escape alike.
  f.SaveOpen = 1;
  Show(InfoKind::Notice, fuCloseSaveForm);
  QTest::mouseClick(form.OkBtn, Qt::LeftButton);
  EXPECT_EQ(f.SaveOpen, 0);
  f.SaveOpen = 1;
  Show(InfoKind::Notice, fuCloseSaveForm);
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(f.SaveOpen, 0);
  EXPECT_EQ(f.InfoOpen, 0);
}

TEST_F(InfoFormTest, AButtonWithTheKeysLetsPlainLettersAnswer) {
  const struct {
    const char* what;
    Qt::Key key;
    bool onYes;     // the key goes to the Yes button, else to the No button
    bool answered;  // the dialog closed
    int32_t mode;   // the mode after it: mdTitle when Yes ran the follow-up
  } cases[] = {
      {"N on Yes", Qt::Key_N, true, true, mdPageWait},
      {"Y on No", Qt::Key_Y, false, true, mdTitle},
      {"a letter of no button", Qt::Key_Q, true, false, mdPageWait},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    f.Mode = mdPageWait;
    Show(InfoKind::Question, fuReturnToTitle);
    QTest::keyClick(c.onYes ? form.YesBitBtn : form.NoBitBtn, c.key);
    EXPECT_EQ(form.isVisible(), !c.answered);
    EXPECT_EQ(f.Mode, c.mode);
    if (form.isVisible()) form.close();
  }
  // Text controls keep their letters; Alt goes the usual way.
  f.Mode = mdPageWait;
  Show(InfoKind::Question, fuReturnToTitle);
  QTest::keyClick(form.InfoMemo, Qt::Key_Y);
  QTest::keyClick(form.YesBitBtn, Qt::Key_N, Qt::ControlModifier);
  EXPECT_TRUE(form.isVisible());
  form.close();
  EXPECT_EQ(f.Mode, mdPageWait);
}

// The game's window with the dialog that its questions and notices show.
class InfoFormWindow : public ::testing::Test {
 protected:
  InfoFormWindow() {
    InfoForm = new TInfoForm(&window);
    window.show();
  }
  ~InfoFormWindow() override {
    delete InfoForm;
    InfoForm = nullptr;
    window.Destroy();
  }
  // A game that starts and ends at once.
  static std::string Prepared(TempGame& game) {
    game.CopySystemAssets();
    game.Write("emotion/Start.ybk", "#START\r\n");
    return game.AppDir();
  }
  QApplication& app = App();
  TempGame dir;
  MainWindow window{Prepared(dir)};
};

TEST_F(InfoFormWindow, TheAnsweredEndGameQuestionClosesTheMainWindow) {
  TMainForm& f = window.Form();
  // Another question keeps the window open.
  f.AskYesNo(Sj("問い合わせ"), Sj("タイトル画面"), "t", fuReturnToTitle);
  ASSERT_TRUE(InfoForm->isVisible());
  EXPECT_FALSE(window.close());
  EXPECT_TRUE(window.isVisible());
  f.AskYesNo(Sj("問い合わせ"), Sj("ゲーム終了"), Sj("ゲームを終了しますか?"), fuEndGame);
  EXPECT_EQ(InfoForm->windowTitle(), QString::fromUtf8("問い合わせ"));
  QTest::mouseClick(InfoForm->YesBitBtn, Qt::LeftButton);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(f.InfoOpen, 0);
}

// Each showing stands in the same place, its frame centred on the game's,
// the first one too, whose frame is not known before it is shown.
TEST_F(InfoFormWindow, EveryShowingStandsCentredOnTheMainWindow) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ExpectEachQuestionCentredOn(window);
}

}  // namespace
