// The save and load windows over their logic: a save by the button, the
// list drawn from the files, a load confirmed through the info dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <functional>
#include <map>
#include <set>

#include "engine/u_ybook.h"
#include "platform/paths.h"
#include "player/qt/load_form.h"
#include "player/qt/save_form.h"
#include "platform/qt/gui_start.h"
#include "support/harness.h"
#include "support/png_writer.h"

using namespace testing_support;

namespace {

int argc = 1;
char arg0[] = "save_load_test";
char* argv[] = {arg0, nullptr};

// A game stopped at its first line, with the save and load windows.
struct SaveLoadWindows : ::testing::Test {
  QApplication app{argc, argv};
  struct Folder : TempGame {
    Folder() { Write("emotion/Start.ybk", "#START\r\nNOSUCH\r\n"); }
  } dir;
  Game g{dir.AppDir()};
  TMainForm& f = g.form();
  TSaveForm save;
  TLoadForm load;

  // A game ready to save into the category "ゲームデータ" with the default
  // comment given, its save dialog prepared.
  void PrepareSave(const std::string& comment) {
    f.PathParts = {Sj("ゲームデータ")};
    f.SaveComment = comment;
    f.CategoryGiven = 1;
    f.SavePointPassed = 1;
    f.GameReady = 1;
    f.acSaveExecute();
  }
  // Opens the save window and makes `n` saves in its category; the window
  // stays open.
  void MakeSaves(int n) {
    PrepareSave("c");
    ASSERT_EQ(f.ErrorCode, 0);
    save.show();
    for (int i = 0; i < n; ++i) QTest::mouseClick(save.btNew, Qt::LeftButton);
    ASSERT_EQ(save.ListBox->count(), n);
  }
  // Closes the save window and opens it again with the keys in the tree.
  bool ReopenSaveInTheTree() {
    save.close();
    f.acSaveExecute();
    if (!ShowActive(save)) return false;
    save.TreeView->setFocus();
    return true;
  }
  // The save window and the load window, each with its save list and
  // category tree, opened over the game's save point and closed again.
  struct Lists {
    QListWidget* list;
    QTreeWidget* tree;
  };
  struct Window {
    const char* name;
    std::function<Lists()> open;
    std::function<void()> close;
  };
  std::vector<Window> BothWindows() {
    return {{"save",
             [this] {
               PrepareSave("c");
               save.show();
               return Lists{save.ListBox, save.TreeView};
             },
             [this] { save.close(); }},
            {"load",
             [this] {
               f.acLoadExecute();
               load.show();
               return Lists{load.ListBox, load.TreeView};
             },
             [this] { load.close(); }}};
  }
  // The image of `w` with the keys brought to it by Tab and Shift+Tab.
  static QImage TabbedImage(QWidget* w) {
    w->setFocus();
    QTest::keyClick(w, Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_TRUE(w->hasFocus());
    return w->grab().toImage();
  }
  // Shows the window and waits until it has the keys.
  static bool ShowActive(QWidget& w) {
    w.show();
    w.activateWindow();
    return QTest::qWaitForWindowActive(&w);
  }
};

TEST_F(SaveLoadWindows, SaveThenLoadThroughTheWindows) {
  f.PathParts = {Sj("ゲームデータ"), "A"};
  f.SaveFile = "S";
  f.SaveLabel = "#L";
  f.SaveComment = "hello";
  f.CategoryGiven = 1;
  f.SavePointPassed = 1;
  f.GameReady = 1;
  f.SavedIntFlags[3] = 33;

  f.acSaveExecute();
  ASSERT_EQ(f.ErrorCode, 0);
  save.show();
  ASSERT_EQ(save.TreeView->topLevelItemCount(), 1);
  EXPECT_EQ(save.TreeView->currentItem()->text(0), "A");
  QTest::mouseClick(save.btNew, Qt::LeftButton);
  EXPECT_EQ(save.ListBox->count(), 1);
  EXPECT_EQ(save.ListBox->currentRow(), 0);
  // The entry is drawn from the list file and the thumbnail.
  QImage shot = save.ListBox->viewport()->grab().toImage();
  EXPECT_FALSE(shot.isNull());
  // Esc closes the save dialog.
  QTest::keyClick(save.ListBox, Qt::Key_Escape);
  EXPECT_FALSE(save.isVisible());
  EXPECT_EQ(f.SaveOpen, 0);

  f.acLoadExecute();
  ASSERT_EQ(f.ErrorCode, 0);
  load.show();
  EXPECT_EQ(load.TreeView->currentItem()->text(0), "A");
  EXPECT_EQ(load.ListBox->currentRow(), 0);
  EXPECT_TRUE(load.btLoad->isEnabled());
  // Esc does not close the load dialog.
  QTest::keyClick(load.ListBox, Qt::Key_Escape);
  EXPECT_TRUE(load.isVisible());
  QTest::mouseClick(load.btLoad, Qt::LeftButton);
  // The game's presenter records the question; answer it as its Yes does.
  ASSERT_EQ(f.InfoOpen, 1);
  EXPECT_EQ(f.InfoDialog.FollowUp, fuLoadSave);
  f.InfoYesClick();
  f.InfoFormClose();
  // Close after choosing is on: the load happens at once.
  EXPECT_FALSE(load.isVisible());
  EXPECT_EQ(f.LoadOpen, 0);
  EXPECT_EQ(f.Mode, mdNewGame);
  EXPECT_EQ(f.IntFlags[3], 33);
  EXPECT_EQ(Ybook->Label, "#L");
}

TEST_F(SaveLoadWindows, ALongDefaultCommentIsKeptAndAClickBelowTheListSelectsNothing) {
  const std::string comment = Sj("第一章　") + std::string(41, 'x');  // 45 characters
  PrepareSave(comment);
  ASSERT_EQ(f.ErrorCode, 0);
  save.show();
  EXPECT_EQ(save.edSaveComment->text().size(), 45);
  // Typing cannot lengthen it; once shorter, it takes up to 40 characters.
  QTest::keyClicks(save.edSaveComment, "yy");
  EXPECT_EQ(save.edSaveComment->text().size(), 45);
  QTest::mouseClick(save.btNew, Qt::LeftButton);
  EXPECT_EQ(f.SaveLogic.EntryLine(0, 2), comment);
  save.edSaveComment->setFocus();
  save.edSaveComment->end(false);
  for (int i = 0; i < 10; ++i) QTest::keyClick(save.edSaveComment, Qt::Key_Backspace);
  QTest::keyClicks(save.edSaveComment, "zzzzzzzzzz");
  EXPECT_EQ(save.edSaveComment->text().size(), 40);
  QTest::mouseClick(save.btNew, Qt::LeftButton);
  save.close();
  ASSERT_EQ(f.SaveOpen, 0);

  f.acLoadExecute();
  load.show();
  ASSERT_EQ(load.ListBox->count(), 2);
  EXPECT_TRUE(load.btLoad->isEnabled());
  // Below the two items of 72 pixels.
  QTest::mouseClick(load.ListBox->viewport(), Qt::LeftButton, {}, QPoint(200, 2 * 72 + 20));
  EXPECT_EQ(load.ListBox->currentRow(), -1);
  EXPECT_TRUE(load.ListBox->selectedItems().isEmpty());
  EXPECT_FALSE(load.btLoad->isEnabled());
  QTest::mouseClick(load.ListBox->viewport(), Qt::LeftButton, {}, QPoint(200, 72 + 20));
  EXPECT_EQ(load.ListBox->currentRow(), 1);
  EXPECT_TRUE(load.btLoad->isEnabled());
}

// Only the left button chooses an entry: a right or middle press leaves the
// chosen entry, the one that overwriting or loading takes, as it is shown.
TEST_F(SaveLoadWindows, TheBoxOfKeysNotWrittenStandsOverTheGameNotOverTheClosedWindow) {
  struct HookReset {
    ~HookReset() { plat::SetFileFaultHook(nullptr); }
  } reset;
  PrepareSave("c");
  ASSERT_EQ(f.ErrorCode, 0);
  // Game.ini cannot be written as the windows close by their close boxes.
  plat::SetFileFaultHook([](plat::FileStep, const std::string& file) {
    return file.find("Game.ini") != std::string::npos;
  });
  const struct {
    const char* name;
    QWidget& window;
    std::function<void()> open;
  } cases[] = {
      {"save", save, [&] { f.acSaveExecute(); }},
      {"load", load, [&] { f.acLoadExecute(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.open();
    ASSERT_EQ(f.ErrorCode, 0);
    ASSERT_TRUE(ShowActive(c.window));
    bool shownAtTheBox = true;
    g.presenter.onBox = [&] { shownAtTheBox = c.window.isVisible(); };
    const size_t before = g.presenter.boxes.size();
    c.window.close();
    g.presenter.onBox = nullptr;
    ASSERT_EQ(g.presenter.boxes.size(), before + 1);
    EXPECT_EQ(g.presenter.boxes.back().text, Sj("エラー : Game.ini の保存に失敗しました."));
    EXPECT_FALSE(shownAtTheBox);
    EXPECT_FALSE(c.window.isVisible());
  }
}

TEST_F(SaveLoadWindows, OnlyTheLeftButtonChoosesAnEntry) {
  ASSERT_NO_FATAL_FAILURE(MakeSaves(2));
  const QPoint first(200, 20), second(200, 72 + 20);
  QTest::mouseClick(save.ListBox->viewport(), Qt::LeftButton, {}, second);
  ASSERT_EQ(f.SaveLogic.ItemIndex, 1);
  ASSERT_TRUE(save.btUwakaki->isEnabled());
  for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
    QTest::mouseClick(save.ListBox->viewport(), button, {}, first);
    EXPECT_EQ(save.ListBox->currentRow(), 1) << "button " << int(button);
    EXPECT_TRUE(save.ListBox->item(1)->isSelected()) << "button " << int(button);
    EXPECT_FALSE(save.ListBox->item(0)->isSelected()) << "button " << int(button);
    EXPECT_EQ(f.SaveLogic.ItemIndex, 1) << "button " << int(button);
  }
  save.close();

  f.acLoadExecute();
  load.show();
  QTest::mouseClick(load.ListBox->viewport(), Qt::LeftButton, {}, second);
  ASSERT_EQ(load.ListBox->currentRow(), 1);
  QTest::mouseClick(load.ListBox->viewport(), Qt::RightButton, {}, first);
  EXPECT_EQ(load.ListBox->currentRow(), 1);
  EXPECT_FALSE(load.ListBox->item(0)->isSelected());
}

// Without the mouse: Enter in the tree goes to the list, Enter in the list to
// the button to press, and Enter presses it. Taking the keys chooses no entry.
TEST_F(SaveLoadWindows, EnterLeadsFromTheTreeToTheButtonAndPressesIt) {
  PrepareSave("first");
  ASSERT_EQ(f.ErrorCode, 0);
  ASSERT_TRUE(ShowActive(save));
  QTest::mouseClick(save.btNew, Qt::LeftButton);
  ASSERT_EQ(save.ListBox->count(), 1);
  ASSERT_TRUE(ReopenSaveInTheTree());

  QTest::keyClick(save.TreeView, Qt::Key_Return);
  EXPECT_TRUE(save.ListBox->hasFocus());
  EXPECT_TRUE(save.ListBox->selectedItems().isEmpty());
  EXPECT_FALSE(save.btUwakaki->isEnabled());
  QTest::keyClick(save.ListBox, Qt::Key_Return);
  ASSERT_TRUE(save.btNew->hasFocus());
  QTest::keyClick(save.btNew, Qt::Key_Return);
  EXPECT_EQ(save.ListBox->count(), 2);
  EXPECT_EQ(f.InfoOpen, 0);
  // Opened again: Down in the list chooses the first entry, and the list
  // hands the keys to the overwrite button.
  ASSERT_TRUE(ReopenSaveInTheTree());
  QTest::keyClick(save.TreeView, Qt::Key_Return);
  ASSERT_TRUE(save.ListBox->hasFocus());
  QTest::keyClick(save.ListBox, Qt::Key_Down);
  EXPECT_EQ(save.ListBox->currentRow(), 0);
  ASSERT_TRUE(save.btUwakaki->isEnabled());
  QTest::keyClick(save.ListBox, Qt::Key_Return);
  ASSERT_TRUE(save.btUwakaki->hasFocus());
  QTest::keyClick(save.btUwakaki, Qt::Key_Return);
  EXPECT_EQ(f.InfoOpen, 1);
  EXPECT_EQ(f.InfoDialog.FollowUp, fuOverwriteSave);
  f.InfoFormClose();
  save.close();

  f.acLoadExecute();
  ASSERT_TRUE(ShowActive(load));
  load.TreeView->setFocus();
  QTest::keyClick(load.TreeView, Qt::Key_Return);
  QTest::keyClick(load.ListBox, Qt::Key_Return);
  ASSERT_TRUE(load.btLoad->hasFocus());
  QTest::keyClick(load.btLoad, Qt::Key_Return);
  EXPECT_EQ(f.InfoOpen, 1);
  EXPECT_EQ(f.InfoDialog.FollowUp, fuLoadSave);
}

// Each control that Enter hands the keys to shows them: an empty list its
// focus frame, a button the frame it shows when Tab brings the keys to it.
TEST_F(SaveLoadWindows, EnterShowsTheFocusItMoves) {
  struct Step {
    QWidget* from;  // Enter pressed here
    QWidget* to;    // hands the keys to this one
  };
  // A first save into a new, empty category.
  PrepareSave("first");
  ASSERT_EQ(f.ErrorCode, 0);
  ASSERT_TRUE(ShowActive(save));
  ASSERT_EQ(save.ListBox->count(), 0);
  const QImage emptyList = save.ListBox->viewport()->grab().toImage();
  // Enter pressed at each step's first control, from a window opened
  // without focus frames (no key has moved the keys yet).
  auto walk = [&](const std::vector<Step>& steps) {
    std::map<QWidget*, QImage> reachedByTab;
    for (const Step& s : steps)
      if (qobject_cast<QPushButton*>(s.to)) reachedByTab[s.to] = TabbedImage(s.to);
    steps.front().from->setFocus();
    steps.front().from->window()->setAttribute(Qt::WA_KeyboardFocusChange, false);
    for (size_t i = 0; i < steps.size(); ++i) {
      const Step& s = steps[i];
      SCOPED_TRACE(i);
      QTest::keyClick(s.from, Qt::Key_Return);
      ASSERT_TRUE(s.to->hasFocus());
      if (s.to == save.ListBox) {
        EXPECT_TRUE(save.ListBox->viewport()->grab().toImage() != emptyList) << "no focus frame";
      } else if (reachedByTab.count(s.to)) {
        EXPECT_TRUE(s.to->grab().toImage() == reachedByTab[s.to]) << "no focus frame";
      }
    }
  };
  walk({{save.TreeView, save.ListBox}, {save.ListBox, save.btNew}, {save.btNew, save.btClose}});
  ASSERT_EQ(save.ListBox->count(), 1);
  save.close();
  // The load window, with the save just made chosen.
  f.acLoadExecute();
  ASSERT_TRUE(ShowActive(load));
  ASSERT_TRUE(load.btLoad->isEnabled());
  walk({{load.TreeView, load.ListBox}, {load.ListBox, load.btLoad}});
}

// A list of saves with no entry chosen shows that it has the keys, when
// Enter or Tab brings them from the tree, as the empty list does.
TEST_F(SaveLoadWindows, AListWithNoEntryChosenShowsItHasTheKeys) {
  ASSERT_NO_FATAL_FAILURE(MakeSaves(2));
  save.close();
  for (const Window& c : BothWindows()) {
    SCOPED_TRACE(c.name);
    const Lists lists = c.open();
    ASSERT_TRUE(ShowActive(*lists.list->window()));
    // The category shown anew: its two entries, none chosen.
    lists.tree->setCurrentItem(nullptr);
    lists.tree->setCurrentItem(lists.tree->topLevelItem(0));
    ASSERT_EQ(lists.list->count(), 2);
    ASSERT_TRUE(lists.list->selectedItems().isEmpty());
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Tab}) {
      SCOPED_TRACE(key);
      lists.tree->setFocus();
      QApplication::processEvents();
      const QImage withoutKeys = lists.list->viewport()->grab().toImage();
      QTest::keyClick(lists.tree, key);
      ASSERT_TRUE(lists.list->hasFocus());
      ASSERT_TRUE(lists.list->selectedItems().isEmpty());
      EXPECT_TRUE(lists.list->viewport()->grab().toImage() != withoutKeys) << "no focus frame";
    }
    c.close();
  }
}

// Alt+S saves from wherever the keys are, and the close button that the
// save hands the keys to shows them as after Tab.
TEST_F(SaveLoadWindows, ASaveByItsLetterShowsWhereTheKeysWent) {
  PrepareSave("first");
  ASSERT_EQ(f.ErrorCode, 0);
  ASSERT_TRUE(ShowActive(save));
  const QImage reachedByTab = TabbedImage(save.btClose);
  save.TreeView->setFocus();
  save.setAttribute(Qt::WA_KeyboardFocusChange, false);
  QTest::keyClick(save.TreeView, Qt::Key_S, Qt::AltModifier);
  // The button is pressed as its press is drawn, a moment after the key.
  ASSERT_TRUE(QTest::qWaitFor([&] { return save.ListBox->count() == 1; }, 5000));
  ASSERT_TRUE(save.btClose->hasFocus());
  EXPECT_TRUE(save.btClose->grab().toImage() == reachedByTab) << "no focus frame";
}

// The lists show their entries whole: at least three of the save dialog's,
// beside its five-line summary, and never a sideways scroll bar.
TEST_F(SaveLoadWindows, TheListsShowWholeEntriesWithoutASidewaysBar) {
  PrepareSave("c");
  ASSERT_EQ(f.ErrorCode, 0);
  save.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&save));
  for (int i = 0; i < 8; ++i) QTest::mouseClick(save.btNew, Qt::LeftButton);
  ASSERT_EQ(save.ListBox->count(), 8);
  EXPECT_TRUE(save.ListBox->verticalScrollBar()->isVisible());
  EXPECT_FALSE(save.ListBox->horizontalScrollBar()->isVisible());
  EXPECT_GE(save.ListBox->viewport()->height(), 3 * 72);
  EXPECT_FALSE(save.SaveMemo->verticalScrollBar()->isVisible());
  EXPECT_EQ(save.SaveMemo->document()->blockCount(), 5);
  save.close();

  f.acLoadExecute();
  load.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&load));
  ASSERT_EQ(load.ListBox->count(), 8);
  EXPECT_TRUE(load.ListBox->verticalScrollBar()->isVisible());
  EXPECT_FALSE(load.ListBox->horizontalScrollBar()->isVisible());
}

// A thumbnail file of another size than 96x72 (replaced by hand) is drawn in
// the thumbnail's place only: its entry's texts stay readable and the list
// below the entries stays empty.
TEST_F(SaveLoadWindows, AThumbnailOfAnotherSizeStaysInItsPlace) {
  ASSERT_NO_FATAL_FAILURE(MakeSaves(2));
  save.close();
  // Entry 0 is the newest save, g002.
  dir.Write("emotion/save00/g002.Png", SolidPng(400, 300, {255, 0, 0, 255}));
  const std::string red = "#ff0000";
  for (const Window& c : BothWindows()) {
    SCOPED_TRACE(c.name);
    QListWidget* list = c.open().list;
    ASSERT_EQ(list->count(), 2);
    const QImage shot = list->viewport()->grab().toImage();
    const qreal dpr = shot.devicePixelRatio();
    auto at = [&](int x, int y) {
      return shot.pixelColor(int(x * dpr), int(y * dpr)).name().toStdString();
    };
    EXPECT_EQ(at(40, 30), red);
    // In the entry's text area, and below the two entries.
    for (const QPoint p : {QPoint(300, 10), QPoint(150, 66), QPoint(40, 2 * 72 + 30),
                           QPoint(300, 2 * 72 + 30)})
      EXPECT_NE(at(p.x(), p.y()), red) << p.x() << "," << p.y();
    c.close();
  }
}

// A category name longer than the tree is wide is shown whole: the tree
// scrolls sideways to it instead of cutting it short.
TEST_F(SaveLoadWindows, ALongCategoryNameIsShownWhole) {
  const std::string name = Sj("第三章　灯台守の手紙と最後のページの記録");
  dir.Write("emotion/save00/category.map",
            Sj("ゲームデータ") + "\r\n\tA\r\n\t\t" + name + "\r\n");
  dir.Write("emotion/save00/unique.map", "0\r\n1\r\n2\r\n");
  for (const Window& c : BothWindows()) {
    SCOPED_TRACE(c.name);
    QTreeWidget* tree = c.open().tree;
    ASSERT_EQ(f.ErrorCode, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree->window()));
    QTreeWidgetItem* item = tree->topLevelItem(0)->child(0)->child(0);
    ASSERT_NE(item, nullptr);
    const int needed = tree->fontMetrics().horizontalAdvance(item->text(0));
    EXPECT_GT(tree->visualItemRect(item).width(), needed);
    EXPECT_GT(tree->horizontalScrollBar()->maximum(), 0);
    c.close();
  }
  // Short names only: the rows, the chosen one's mark too, span the tree.
  dir.Write("emotion/save00/category.map", Sj("ゲームデータ") + "\r\n\tA\r\n");
  dir.Write("emotion/save00/unique.map", "0\r\n1\r\n");
  for (const Window& c : BothWindows()) {
    SCOPED_TRACE(c.name);
    QTreeWidget* tree = c.open().tree;
    ASSERT_EQ(f.ErrorCode, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree->window()));
    EXPECT_GE(tree->visualItemRect(tree->topLevelItem(0)).right(), tree->viewport()->width() - 1);
    EXPECT_EQ(tree->horizontalScrollBar()->maximum(), 0);
    c.close();
  }
}

// A chosen category deep in the tree with a long name is seen: the tree
// scrolls sideways so that the node's icon and the start of its name are in
// sight, as far as its name allows the whole name.
TEST_F(SaveLoadWindows, AChosenDeepCategoryIsScrolledIntoSight) {
  const std::string name = Sj("夕焼けの汽笛が鳴りやむまで港で待つ");
  dir.Write("emotion/save00/category.map", Sj("ゲームデータ") + "\r\n\t" +
                                               Sj("灯台守の手紙〜潮見島の夏の終わりに〜") +
                                               "\r\n\t\tB\r\n\t\t\t" + name + "\r\n");
  dir.Write("emotion/save00/unique.map", "0\r\n1\r\n2\r\n3\r\n");
  for (const Window& c : BothWindows()) {
    SCOPED_TRACE(c.name);
    QTreeWidget* tree = c.open().tree;
    ASSERT_EQ(f.ErrorCode, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree->window()));
    QTreeWidgetItem* item = tree->topLevelItem(0)->child(0)->child(0)->child(0);
    ASSERT_NE(item, nullptr);
    tree->setCurrentItem(item);
    const QRect r = tree->visualItemRect(item);
    const int needed = tree->fontMetrics().horizontalAdvance(item->text(0));
    EXPECT_GE(r.left(), 0);
    EXPECT_TRUE(r.left() == 0 || r.left() + needed <= tree->viewport()->width())
        << r.left() << " " << needed << " " << tree->viewport()->width();
    c.close();
  }
}

// With the program's font set-up, the save window's summary is in the
// window's font and shows its five lines whole, the date included, without
// a scroll bar, for a save point of Japanese category names, short ones and
// a path of four long names that is wider than the summary.
TEST_F(SaveLoadWindows, TheSummaryShowsItsFiveLinesInTheWindowFont) {
  plat::PrepareApplication(app);
  const std::vector<std::vector<std::string>> paths = {
      {Sj("ゲームデータ"), Sj("灯台守の手紙"), Sj("第一章")},
      {Sj("ゲームデータ"), Sj("灯台守の手紙〜潮見島の夏の終わりに〜"),
       Sj("第一章　港の夕暮れと一通の古い手紙"), Sj("桟橋の郵便屋さんと名前の約束"),
       Sj("夕焼けの汽笛が鳴りやむまで")}};
  for (const auto& path : paths) {
    SCOPED_TRACE(path.size());
    f.PathParts = path;
    f.SaveComment = "c";
    f.CategoryGiven = 1;
    f.SavePointPassed = 1;
    f.GameReady = 1;
    f.acSaveExecute();
    ASSERT_EQ(f.ErrorCode, 0);
    save.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&save));
    EXPECT_EQ(save.SaveMemo->font(), save.font());
    EXPECT_EQ(save.SaveMemo->document()->blockCount(), 5);
    EXPECT_FALSE(save.SaveMemo->verticalScrollBar()->isVisible());
    EXPECT_FALSE(save.SaveMemo->horizontalScrollBar()->isVisible());
    // The date, on the last line, is in sight.
    QTextCursor end(save.SaveMemo->document());
    end.movePosition(QTextCursor::End);
    EXPECT_LE(save.SaveMemo->cursorRect(end).bottom(), save.SaveMemo->viewport()->height());
    save.close();
  }
}

// An entry's save number stays readable beside a category path too long
// for its line: the path ends short of the number, which is drawn as beside
// a short path.
TEST_F(SaveLoadWindows, TheSaveNumberStaysReadableBesideALongCategoryPath) {
  auto entry = [](const std::string& category) {
    return category + "\r\n2026/12/18 11:34:35\r\nc\r\ng001.Sav\r\ng001.Png\r\n\r\n";
  };
  dir.Write("emotion/save00/u0.Lst",
            entry(Sj("灯台守の手紙〜潮見島の夏の終わりに〜 : 第一章　港の夕暮れと一通の古い手紙 : "
                     "桟橋の郵便屋さんと名前の約束 : ")) +
                entry(Sj("灯台守の手紙 : ")));
  for (const Window& c : BothWindows()) {
    SCOPED_TRACE(c.name);
    const Lists lists = c.open();
    ASSERT_EQ(f.ErrorCode, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(lists.list->window()));
    lists.tree->setCurrentItem(lists.tree->topLevelItem(0));
    ASSERT_EQ(lists.list->count(), 2);
    lists.list->setCurrentRow(-1);
    lists.list->clearSelection();
    lists.list->clearFocus();
    // The entries shown in the tree's change are laid out.
    QApplication::processEvents();
    const QImage shot = lists.list->viewport()->grab().toImage();
    const qreal dpr = shot.devicePixelRatio();
    // The number's place on the category line, in each entry.
    auto number = [&](int k) {
      return shot.copy(QRect(QPoint(int(418 * dpr), int((k * 72 + 54) * dpr)),
                             QSize(int(60 * dpr), int(16 * dpr))));
    };
    EXPECT_EQ(number(0), number(1));
    c.close();
  }
}

// Shift+Tab from the comment box gives the keys to the summary, where they
// select its text as in any read-only text; typing changes nothing.
TEST_F(SaveLoadWindows, TheSummaryTakesTheKeysToSelectItsText) {
  PrepareSave("c");
  ASSERT_EQ(f.ErrorCode, 0);
  ASSERT_TRUE(ShowActive(save));
  save.edSaveComment->setFocus();
  QTest::keyClick(save.edSaveComment, Qt::Key_Backtab);
  ASSERT_TRUE(save.SaveMemo->hasFocus());
  const QString text = save.SaveMemo->toPlainText();
  QTest::keyClick(save.SaveMemo, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_FALSE(save.SaveMemo->textCursor().selectedText().isEmpty());
  QTest::keyClicks(save.SaveMemo, "x");
  EXPECT_EQ(save.SaveMemo->toPlainText(), text);
}

// The comment takes only characters that the list file's Shift-JIS holds, so
// what the box shows is what the entry keeps.
TEST_F(SaveLoadWindows, TheCommentTakesOnlyWhatTheListFileCanHold) {
  PrepareSave("");
  ASSERT_EQ(f.ErrorCode, 0);
  save.show();
  save.edSaveComment->setFocus();
  // Key by key, as a keyboard or an input method types.
  for (const QChar ch : QString::fromUtf8("café 한 〜① x")) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(save.edSaveComment, &press);
  }
  EXPECT_EQ(save.edSaveComment->text(), QString::fromUtf8("caf  〜① x"));
  QTest::mouseClick(save.btNew, Qt::LeftButton);
  EXPECT_EQ(f.SaveLogic.EntryLine(0, 2), Sj("caf  〜① x"));
}

// In a tree of many categories a move of the chosen node, and opening the
// window again, change only the icons that differ: the nodes share a few
// icons and the tree is not laid out again node by node.
TEST_F(SaveLoadWindows, AMoveInALargeTreeTouchesOnlyTheIconsThatChange) {
  constexpr int kNodes = 200;
  std::string cats = Sj("ゲームデータ") + "\r\n", uniques = "0\r\n";
  for (int i = 1; i <= kNodes; ++i) {
    cats += "\tC" + std::to_string(i) + "\r\n";
    uniques += std::to_string(i) + "\r\n";
  }
  dir.Write("emotion/save00/category.map", cats);
  dir.Write("emotion/save00/unique.map", uniques);

  for (const Window& c : BothWindows()) {
    QTreeWidget* tree = c.open().tree;
    ASSERT_EQ(f.ErrorCode, 0) << c.name;
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), kNodes) << c.name;
    tree->setFocus();
    tree->setCurrentItem(tree->topLevelItem(0));
    int changed = 0;
    const auto counter = QObject::connect(tree->model(), &QAbstractItemModel::dataChanged,
                                          [&changed] { ++changed; });
    constexpr int kMoves = 5;
    for (int i = 0; i < kMoves; ++i) QTest::keyClick(tree, Qt::Key_Down);
    EXPECT_EQ(tree->currentItem()->text(0), "C" + QString::number(kMoves)) << c.name;
    EXPECT_LE(changed, 2 * kMoves) << c.name;
    c.close();
    changed = 0;
    c.open();
    // The node chosen before and the one chosen now, each at most twice while
    // the window fills.
    EXPECT_LE(changed, 4) << c.name;
    QObject::disconnect(counter);
    std::set<qint64> icons;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) icons.insert((*it)->icon(0).cacheKey());
    EXPECT_LE(icons.size(), 4u) << c.name;
    c.close();
  }
}

}  // namespace
