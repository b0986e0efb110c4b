// The card composer window: its widgets follow the composer, and clicks,
// keys and closes reach it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QScrollBar>
#include <fstream>
#include <functional>

#include "authoring/qt/card_form.h"
#include "support/harness.h"
#include "support/qt_app.h"
#include "support/qt_typing.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

using testing_support::App;

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

class CardFormTest : public ::testing::Test {
 protected:
  CardFormTest() {
    dir.Write("emotion/Start.ybk", "#START\r\n");
    dir.Write("emotion/Brenic/3.bnc",
              Sj("<title>港の朝</title>\r\n<view>港</view>\r\n<feel>静か</feel>\r\n"
                 "<xtox>A</xtox>\r\n<plot>\r\n霧\r\n</plot>\r\n<keyword>\r\nk\r\n</keyword>\r\n"
                 "<mainYbook>\r\n// main\r\n</mainYbook>\r\n"));
    dir.Write("emotion/Brenic/5.bnc", Sj("<title>灯台</title>\r\n"));
    f.MesFlags[3] = 1;
    f.MesFlags[5] = 1;
  }
  // Opens the composer as CARDSELECT does and shows its window.
  void Open() {
    f.OpenCardForm(40, 10, Sj("怒り"));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  }
  // Open, and in front with the keys.
  void OpenActive() {
    Open();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  }
  QTreeWidgetItem* Node(int i) {
    QTreeWidgetItemIterator it(form.CardTreeView);
    for (int k = 0; k < i && *it; ++k) ++it;
    return *it;
  }
  QPoint RowCentre(QTreeWidget* list, int row) {
    return list->visualItemRect(list->topLevelItem(row)).center();
  }
  QApplication& app = App();
  TempGame dir = [] {
    TempGame d;
    d.CopySystemAssets();
    return d;
  }();
  Game g{dir.AppDir()};
  TMainForm& f = g.form();
  TCardForm form;
  TCardComposer& c = form.Composer();
};

TEST_F(CardFormTest, OpeningShowsCaptionSlotsTreeAndPictures) {
  Open();
  EXPECT_EQ(form.windowTitle(), U("怒り : カードの選択"));
  EXPECT_EQ(form.CardLabel->text(), U("情動 : 怒り"));
  ASSERT_EQ(form.SelectListView->topLevelItemCount(), 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(form.SelectListView->topLevelItem(i)->text(0), U("(未選択)"));
  EXPECT_EQ(form.SelectListView->headerItem()->text(3), U("誰から誰へ"));
  EXPECT_EQ(Node(0)->text(0), U("手持ちのカード"));
  EXPECT_EQ(Node(2)->text(0), U("すべて"));
  EXPECT_TRUE(Node(1)->isExpanded());
  EXPECT_EQ(form.CardTreeView->currentItem(), Node(0));
  EXPECT_EQ(form.SearchEdit->text(), U("すべて"));
  EXPECT_TRUE(form.Timer->isActive());
  // The system pictures were found: the main slot shows the empty card
  // with the frame, the window its background.
  ASSERT_FALSE(c.FrameBitmap.Empty());
  ASSERT_FALSE(c.CardWinImage.Empty());
  EXPECT_FALSE(form.CardImage1->pixmap().isNull());
  EXPECT_NE(form.CardImage1->pixmap().toImage(), form.CardImage2->pixmap().toImage());
  EXPECT_EQ(form.CardImage2->pixmap().toImage(), form.CardImage3->pixmap().toImage());
  EXPECT_EQ(form.CardWinImage->pixmap().size(), QSize(640, 480));
  // The frame is keyed on its top-left pixel: inside it the empty card
  // shows through, along its edge the frame is drawn.
  const QImage framed = form.CardImage1->pixmap().toImage();
  const QImage plain = form.CardImage2->pixmap().toImage();
  EXPECT_EQ(framed.pixelColor(24, 24), plain.pixelColor(24, 24));
  EXPECT_EQ(framed.pixelColor(0, 0), plain.pixelColor(0, 0));
  EXPECT_NE(framed.pixelColor(1, 24), plain.pixelColor(1, 24));
  // All three slot rows are in view below the header.
  const QRect view = form.SelectListView->viewport()->rect();
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(view.contains(form.SelectListView->visualItemRect(
        form.SelectListView->topLevelItem(i))))
        << i;
}

TEST_F(CardFormTest, GaugesThatNeverGrowShowTheirTroughFromTheStart) {
  // The gauge picture of a composer shown before holds the last bars.
  f.OpenCardForm(100, 100, Sj("怒り"));
  for (int i = 0; i < 200; ++i) c.TimerTimer();
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.hide();

  f.OpenCardForm(0, -5, Sj("怒り"));
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_FALSE(c.TimerTimer());
  const TBitmap& trough = c.GaugeBackBitmap;
  ASSERT_EQ(trough.Width(), 312);
  ASSERT_EQ(trough.Height(), 48);
  const QImage shown = form.GaugeImage->grab().toImage();
  ASSERT_EQ(shown.size(), QSize(312, 48));
  int differing = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 312; ++x) {
      const uint8_t* p = trough.Row(y) + x * 3;
      differing += shown.pixel(x, y) != qRgb(p[2], p[1], p[0]);
    }
  EXPECT_EQ(differing, 0);
}

TEST_F(CardFormTest, TheFirstRowsCarryTheFocusMarkWithoutBeingSelected) {
  Open();
  form.CardTreeView->setCurrentItem(Node(2));  // すべて
  ASSERT_EQ(form.SearchListView->topLevelItemCount(), 2);
  for (QTreeWidget* list : {form.SelectListView, form.SearchListView}) {
    EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
    EXPECT_TRUE(list->selectedItems().isEmpty());
  }
  // Enter in the result list with no row selected picks nothing, and a key
  // in the slot list keeps the current slot.
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  form.SearchListView->setFocus();
  QTest::keyClick(form.SearchListView, Qt::Key_Return);
  EXPECT_EQ(c.MainCard, c.NotSelected);
  c.CurrentSlot = 2;
  form.SelectListView->setFocus();
  QTest::keyClick(form.SelectListView, Qt::Key_Shift);
  EXPECT_EQ(c.CurrentSlot, 2);
}

// A list that Tab gives the keys marks its current row across all columns,
// as the list selects whole rows, where only the title cell was framed.
TEST_F(CardFormTest, TheFocusMarkSpansTheWholeRow) {
  OpenActive();
  form.CardTreeView->setCurrentItem(Node(2));  // すべて
  ASSERT_EQ(form.SearchListView->topLevelItemCount(), 2);
  for (QTreeWidget* list : {form.SearchListView, form.SelectListView}) {
    SCOPED_TRACE(list == form.SearchListView ? "result list" : "slot list");
    const QModelIndex lastCell = list->model()->index(0, 3);
    ASSERT_EQ(list->currentIndex().row(), 0);
    const QRect cell = list->visualRect(lastCell);
    form.OKBitBtn->setFocus();
    const QImage without = list->viewport()->grab(cell).toImage();
    list->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(list->hasFocus());
    EXPECT_TRUE(list->viewport()->grab(cell).toImage() != without);
  }
}

TEST_F(CardFormTest, SearchingPickingAndConfirmingWritesTheScripts) {
  Open();
  form.CardTreeView->setCurrentItem(Node(2));  // すべて
  ASSERT_EQ(form.SearchListView->topLevelItemCount(), 2);
  EXPECT_EQ(form.SearchListView->topLevelItem(0)->text(0), U("港の朝"));
  EXPECT_EQ(form.SearchListView->topLevelItem(0)->text(1), U("港"));

  QWidget* vp = form.SearchListView->viewport();
  QTest::mouseClick(vp, Qt::LeftButton, {}, RowCentre(form.SearchListView, 0));
  EXPECT_EQ(form.CardDetailTitleEdit->text(), U("港の朝"));
  EXPECT_EQ(form.CardDetailPlotMemo->toPlainText(), U("霧"));
  QTest::mouseDClick(vp, Qt::LeftButton, {}, RowCentre(form.SearchListView, 0));
  EXPECT_EQ(form.SelectListView->topLevelItem(0)->text(0), U("港の朝"));
  EXPECT_EQ(form.SelectListView->topLevelItem(0)->text(2), U("静か"));
  EXPECT_EQ(c.CurrentSlot, 2);

  // Enter on the second row fills sub 1; not all slots are full, so the
  // tree takes the focus.
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  form.SearchListView->setFocus();
  form.SearchListView->setCurrentItem(form.SearchListView->topLevelItem(1));
  QTest::keyClick(form.SearchListView, Qt::Key_Return);
  EXPECT_EQ(c.SubCard1, "5");
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.CardTreeView->hasFocus());
  // Return elsewhere presses no button.
  form.CardDetailPlotMemo->setFocus();
  QTest::keyClick(form.CardDetailPlotMemo, Qt::Key_Return);
  EXPECT_TRUE(form.isVisible());
  // The third pick fills the last slot and moves the focus to 決定, which
  // Return then presses.
  form.SearchListView->setFocus();
  form.SearchListView->setCurrentItem(form.SearchListView->topLevelItem(0));
  QTest::keyClick(form.SearchListView, Qt::Key_Return);
  ASSERT_TRUE(form.OKBitBtn->hasFocus());
  QTest::keyClick(form.OKBitBtn, Qt::Key_Return);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(f.CardOpen, 0);
  EXPECT_FALSE(form.Timer->isActive());
  std::ifstream y(dir.root / "emotion/u0_BrenY.ybk", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(y)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("// mainYbook MainCard : 3\r\n// main\r\n"), std::string::npos);
}

// Enter in the tree moves to the first result; the key's release, which the
// result list then receives, shows that card in the detail panel as any key
// released there does.
TEST_F(CardFormTest, EnterInTheTreeShowsTheFirstResultsCard) {
  OpenActive();
  form.CardTreeView->setFocus();
  form.CardTreeView->setCurrentItem(Node(2));  // すべて
  ASSERT_EQ(form.SearchListView->topLevelItemCount(), 2);
  ASSERT_EQ(form.CardDetailTitleEdit->text(), U("\u3000"));
  QTest::keyPress(form.CardTreeView, Qt::Key_Return);
  ASSERT_EQ(QApplication::focusWidget(), form.SearchListView);
  QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(form.SearchListView->selectedItems().value(0), form.SearchListView->topLevelItem(0));
  EXPECT_EQ(form.CardDetailTitleEdit->text(), U("港の朝"));
  EXPECT_EQ(form.CardDetailPlotMemo->toPlainText(), U("霧"));
  EXPECT_EQ(c.MainCard, c.NotSelected);
}

// A card whose plot lacks its closing line shows its box each time the card
// is shown. The key that closes the box is released over the list that gets
// the focus back: that release shows nothing, so the box does not come again
// and again for Return or Escape.
TEST_F(CardFormTest, TheKeyThatClosesACardsBoxDoesNotShowItAgain) {
  dir.Write("emotion/Brenic/7.bnc", Sj("<title>崩れ</title>\r\n<plot>\r\n続き\r\n"));
  f.MesFlags[7] = 1;
  OpenActive();
  form.CardTreeView->setCurrentItem(Node(2));  // すべて
  ASSERT_EQ(form.SearchListView->topLevelItemCount(), 3);
  ASSERT_TRUE(g.presenter.boxes.empty());
  // Card 7 (the last row) into the main slot.
  form.SearchListView->setFocus();
  form.SearchListView->setCurrentItem(form.SearchListView->topLevelItem(2));
  QTest::keyPress(form.SearchListView, Qt::Key_Return);
  ASSERT_EQ(c.MainCard, "7");
  ASSERT_TRUE(g.presenter.boxes.empty());

  struct Case {
    const char* list;
    QTreeWidget* view;
    int row;
    Qt::Key closer;
  };
  const Case cases[] = {
      {"result list", form.SearchListView, 2, Qt::Key_Return},
      {"result list", form.SearchListView, 2, Qt::Key_Escape},
      {"slot list", form.SelectListView, 0, Qt::Key_Return},
      {"slot list", form.SelectListView, 0, Qt::Key_Escape},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.list) + " " + std::to_string(k.closer));
    k.view->setFocus();
    k.view->setCurrentItem(k.view->topLevelItem(k.row));
    const size_t before = g.presenter.boxes.size();
    // A key pressed and released on the card's row shows the card.
    QTest::keyClick(k.view, Qt::Key_Shift);
    ASSERT_EQ(g.presenter.boxes.size(), before + 1);
    EXPECT_EQ(g.presenter.boxes.back().text, Sj("閉じるタグがみつかりません"));
    EXPECT_EQ(form.CardDetailPlotMemo->toPlainText(), U("続き"));
    // The closing key's press went to the box; its release comes here.
    QTest::keyRelease(k.view, k.closer);
    EXPECT_EQ(g.presenter.boxes.size(), before + 1);
  }
}

// A field longer than its box shows its beginning, as a short field with the
// same beginning does.
TEST_F(CardFormTest, LongDetailFieldsShowTheirBeginning) {
  const std::string tail(200, 'x');
  dir.Write("emotion/Brenic/7.bnc",
            Sj("<title>港の朝" + tail + "</title>\r\n<view>港" + tail + "</view>\r\n<feel>静か" +
               tail + "</feel>\r\n<xtox>A" + tail + "</xtox>\r\n"));
  f.MesFlags[7] = 1;
  Open();
  form.CardTreeView->setCurrentItem(Node(2));  // すべて
  ASSERT_EQ(form.SearchListView->topLevelItemCount(), 3);
  QLineEdit* fields[] = {form.CardDetailTitleEdit, form.CardDetailSeenEdit,
                         form.CardDetailFeelEdit, form.CardDetailXtoXEdit};
  // Each field's left part up to the width of card 3's value.
  std::vector<int> widths;
  c.SearchListViewClick(0);  // card 3
  for (QLineEdit* e : fields) widths.push_back(e->fontMetrics().horizontalAdvance(e->text()));
  auto leftParts = [&](int row) {
    c.SearchListViewClick(row);
    std::vector<QImage> parts;
    for (size_t i = 0; i < 4; ++i)
      parts.push_back(fields[i]->grab(QRect(0, 0, widths[i], fields[i]->height())).toImage());
    return parts;
  };
  const std::vector<QImage> shortCard = leftParts(0);
  const std::vector<QImage> longCard = leftParts(2);  // card 7
  ASSERT_EQ(form.CardDetailTitleEdit->text(), U("港の朝") + QString(200, 'x'));
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(longCard[i], shortCard[i]) << i;
}

// Enter with Alt (the game's full-screen key) or Ctrl is no Enter here: it
// neither moves from the tree, nor picks a card, nor presses 決定.
TEST_F(CardFormTest, EnterWithAltOrCtrlPicksAndConfirmsNothing) {
  OpenActive();
  form.CardTreeView->setCurrentItem(Node(2));  // すべて
  ASSERT_EQ(form.SearchListView->topLevelItemCount(), 2);
  for (Qt::KeyboardModifier mod : {Qt::AltModifier, Qt::ControlModifier}) {
    SCOPED_TRACE(int(mod));
    form.CardTreeView->setFocus();
    QTest::keyClick(form.CardTreeView, Qt::Key_Return, mod);
    EXPECT_TRUE(form.CardTreeView->hasFocus());
    form.SearchListView->setFocus();
    form.SearchListView->setCurrentItem(form.SearchListView->topLevelItem(0));
    QTest::keyClick(form.SearchListView, Qt::Key_Return, mod);
    EXPECT_EQ(c.MainCard, c.NotSelected);
  }
  // With a main card and the focus on 決定.
  c.SearchListViewDblClick(0);
  ASSERT_EQ(c.MainCard, "3");
  form.OKBitBtn->setFocus();
  for (Qt::KeyboardModifier mod : {Qt::AltModifier, Qt::ControlModifier}) {
    QTest::keyClick(form.OKBitBtn, Qt::Key_Return, mod);
    EXPECT_TRUE(form.isVisible()) << int(mod);
  }
  EXPECT_EQ(f.CardOpen, 1);
  EXPECT_FALSE(fs::exists(dir.root / "emotion/u0_BrenY.ybk"));
}

// Picking the third card with Enter moves the focus to 決定, and the button
// shows it as a focus moved by Tab does: the next Enter is seen to confirm.
TEST_F(CardFormTest, TheOkButtonShowsTheFocusThatEnterGaveIt) {
  OpenActive();
  form.CardTreeView->setCurrentItem(Node(2));  // すべて
  const QImage plain = form.OKBitBtn->grab().toImage();
  for (int i = 0; i < 3; ++i) {
    form.SearchListView->setFocus();
    form.SearchListView->setCurrentItem(form.SearchListView->topLevelItem(0));
    QTest::keyClick(form.SearchListView, Qt::Key_Return);
  }
  ASSERT_TRUE(form.OKBitBtn->hasFocus());
  const QImage entered = form.OKBitBtn->grab().toImage();
  // The same button reached with Tab and Shift+Tab.
  QTest::keyClick(form.OKBitBtn, Qt::Key_Tab);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  ASSERT_TRUE(form.OKBitBtn->hasFocus());
  const QImage tabbed = form.OKBitBtn->grab().toImage();
  ASSERT_NE(tabbed, plain);
  EXPECT_EQ(entered, tabbed);
}

TEST_F(CardFormTest, TabGoesRoundTheControlsInTheirOrder) {
  OpenActive();
  ASSERT_TRUE(form.CardTreeView->hasFocus());
  const std::vector<QWidget*> ring = {
      form.SearchListView,      form.SelectListView,      form.OKBitBtn,
      form.CardDetailTitleEdit, form.CardDetailSeenEdit,  form.CardDetailPlotMemo,
      form.CardDetailKeywordMemo, form.CardDetailFeelEdit, form.CardDetailXtoXEdit,
      form.SaveBitBtn,          form.LoadBitBtn,          form.SearchEdit,
      form.SearchBitBtn,        form.CardTreeView};
  for (QWidget* next : ring) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next) << next->metaObject()->className();
  }
}

// Tab goes from 決定 through the detail fields: each shows by its caret that
// it has the keys, and the keys move the caret, select text to copy and
// read a long plot on to its end; they change nothing.
TEST_F(CardFormTest, TheDetailFieldsThatTabStopsAtShowTheirCaret) {
  std::string plot;
  for (int i = 0; i < 30; ++i) plot += "霧の" + std::to_string(i) + "行目\r\n";
  dir.Write("emotion/Brenic/7.bnc",
            Sj("<title>港の朝</title>\r\n<view>港</view>\r\n<feel>静か</feel>\r\n"
               "<xtox>A</xtox>\r\n<plot>\r\n" + plot + "</plot>\r\n<keyword>\r\n" + plot +
               "</keyword>\r\n"));
  f.MesFlags[7] = 1;
  OpenActive();
  form.CardTreeView->setCurrentItem(Node(2));  // すべて
  ASSERT_EQ(form.SearchListView->topLevelItemCount(), 3);
  c.SearchListViewClick(2);  // card 7
  ASSERT_EQ(form.CardDetailTitleEdit->text(), U("港の朝"));
  form.OKBitBtn->setFocus();
  QWidget* const fields[] = {form.CardDetailTitleEdit,  form.CardDetailSeenEdit,
                             form.CardDetailPlotMemo,   form.CardDetailKeywordMemo,
                             form.CardDetailFeelEdit,   form.CardDetailXtoXEdit};
  for (QWidget* field : fields) {
    SCOPED_TRACE(field->metaObject()->className());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), field);
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
      const QString text = line->text();
      QTest::keyClick(line, Qt::Key_End);
      ASSERT_FALSE(line->hasSelectedText());
      const QImage atEnd = line->grab().toImage();
      QTest::keyClick(line, Qt::Key_Home);
      const QImage atHome = line->grab().toImage();
      EXPECT_TRUE(atEnd != atHome) << "the caret moves with the keys";
      QTest::keyClick(line, Qt::Key_End, Qt::ShiftModifier);
      EXPECT_EQ(line->selectedText(), text);
      QTest::keyClicks(line, "x");
      EXPECT_EQ(line->text(), text);
      // Without the keys the field shows no caret.
      QTest::keyClick(line, Qt::Key_Home);
      const QImage focused = line->grab().toImage();
      form.OKBitBtn->setFocus();
      EXPECT_TRUE(line->grab().toImage() != focused) << "the caret shows the keys";
      line->setFocus(Qt::TabFocusReason);
    } else {
      auto* memo = static_cast<QPlainTextEdit*>(field);
      const QString text = memo->toPlainText();
      QTest::keyClick(memo, Qt::Key_Down, Qt::ShiftModifier);
      EXPECT_FALSE(memo->textCursor().selectedText().isEmpty());
      QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
      EXPECT_TRUE(memo->textCursor().atEnd());
      EXPECT_TRUE(memo->viewport()->rect().contains(memo->cursorRect())) << "the end is in view";
      QTest::keyClicks(memo, "x");
      EXPECT_EQ(memo->toPlainText(), text);
    }
  }
}

// However many cards a search finds, the last one can be brought into view:
// a vertical scroll bar brings no sideways one while the columns keep their
// widths, where that bar took a row's height and hid the last card of
// eight. A column widened by hand brings the sideways bar, and the rows it
// covers can be scrolled to.
TEST_F(CardFormTest, TheLastResultCanBeBroughtIntoView) {
  Open();
  QTreeWidget* list = form.SearchListView;
  const std::string longTitle(120, 'x');
  int written = 0;
  for (int count : {2, 7, 8, 12}) {
    SCOPED_TRACE(count);
    // Cards 3 and 5 and count - 2 more, the last with a long title.
    for (; written < count - 2; ++written) {
      const int id = 10 + written;
      dir.Write("emotion/Brenic/" + std::to_string(id) + ".bnc",
                Sj("<title>" + (written == count - 3 ? longTitle : "t") + "</title>\r\n"));
      f.MesFlags[size_t(id)] = 1;
    }
    form.hide();
    Open();
    form.CardTreeView->setCurrentItem(Node(2));  // すべて
    ASSERT_EQ(list->topLevelItemCount(), count);
    // The rows of the list's height in which the last card stands.
    auto lastRows = [&] {
      const QRect r = list->visualItemRect(list->topLevelItem(count - 1));
      return std::pair{r.top(), r.bottom()};
    };
    for (bool widened : {false, true}) {
      SCOPED_TRACE(widened ? "title column widened" : "columns as set");
      if (widened) list->setColumnWidth(0, 400);
      // The scroll bars come and go through posted events, each of which
      // may post the next.
      for (int i = 0; i < 4; ++i) QApplication::processEvents();
      EXPECT_EQ(list->horizontalScrollBar()->isVisible(), widened);
      if (!list->verticalScrollBar()->isVisible()) {
        const auto [top, bottom] = lastRows();
        EXPECT_LT((top + bottom) / 2, list->viewport()->height())
            << "without a scroll bar the last card is in view";
      }
      list->scrollToItem(list->topLevelItem(count - 1));
      const auto [top, bottom] = lastRows();
      EXPECT_GE(top, 0);
      EXPECT_LT(bottom, list->viewport()->height()) << "the last card is scrolled into view";
      list->scrollToTop();
    }
    list->setColumnWidth(0, 150);
  }
}

TEST_F(CardFormTest, CloseWithoutAMainCardKeepsTheWindowAndTheInfoRuleHoldsClicks) {
  Open();
  // Escape is no way out: it neither asks for a card nor closes.
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(f.InfoOpen, 0);
  // The title bar's close asks for the main card.
  form.close();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(f.InfoOpen, 1);
  EXPECT_EQ(g.presenter.info.heading, Sj("メインカード未選択"));
  EXPECT_EQ(f.CardOpen, 1);

  // While the message is open, picking a card does nothing.
  form.CardTreeView->setCurrentItem(Node(2));
  EXPECT_EQ(form.SearchListView->topLevelItemCount(), 0);
  f.InfoFormClose();
  form.CardTreeView->setCurrentItem(Node(1));
  form.CardTreeView->setCurrentItem(Node(2));
  ASSERT_EQ(form.SearchListView->topLevelItemCount(), 2);
  QTest::mouseClick(form.SearchListView->viewport(), Qt::LeftButton, {},
                    RowCentre(form.SearchListView, 1));
  QTest::mouseDClick(form.SearchListView->viewport(), Qt::LeftButton, {},
                     RowCentre(form.SearchListView, 1));
  EXPECT_EQ(c.MainCard, "5");
  // With a main card, Escape still writes nothing and keeps the window.
  form.SearchListView->setFocus();
  QTest::keyClick(form.SearchListView, Qt::Key_Escape);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(f.CardOpen, 1);
  EXPECT_FALSE(fs::exists(dir.root / "emotion/u0_BrenY.ybk"));
  // A right click on the main slot picture empties it again.
  QTest::mouseClick(form.CardImage1, Qt::RightButton);
  EXPECT_EQ(c.MainCard, Sj("(未選択)"));
  EXPECT_EQ(form.SelectListView->topLevelItem(0)->text(0), U("(未選択)"));
  EXPECT_EQ(form.SelectListView->currentItem(), form.SelectListView->topLevelItem(0));
}

// A node clicked while the main-card message is open stays unchosen: the
// tree keeps the node it had, so the same click after the message shows the
// word's results, where the word stood chosen without them and a click on it
// changed nothing.
TEST_F(CardFormTest, ATreeClickWhileTheMessageIsOpenLeavesTheNodeUnchosen) {
  Open();
  form.close();  // asks for the main card
  ASSERT_EQ(f.InfoOpen, 1);
  QWidget* vp = form.CardTreeView->viewport();
  auto clickAll = [&] {
    QTest::mouseClick(vp, Qt::LeftButton, {},
                      form.CardTreeView->visualItemRect(Node(2)).center());  // すべて
    QApplication::processEvents();
  };
  clickAll();
  EXPECT_EQ(form.CardTreeView->currentItem(), Node(0));
  EXPECT_EQ(c.SelectedNode, 0);
  EXPECT_EQ(form.SearchListView->topLevelItemCount(), 0);
  f.InfoFormClose();
  clickAll();
  EXPECT_EQ(form.CardTreeView->currentItem(), Node(2));
  EXPECT_EQ(form.SearchListView->topLevelItemCount(), 2);
}

TEST_F(CardFormTest, TheGaugePictureGrowsWithTheTimer) {
  Open();
  form.Timer->stop();
  c.SetGauges(40, 10);
  for (int i = 0; i < 100; ++i) c.TimerTimer();
  const QImage img = form.GaugeImage->pixmap().toImage();
  ASSERT_EQ(img.size(), QSize(312, 48));
  // Bar 1 (value 40) ends at column 160, bar 2 (value 10) at column 100.
  const QColor back = img.pixelColor(200, 12);
  EXPECT_NE(img.pixelColor(160, 12), back);
  EXPECT_EQ(img.pixelColor(161, 12), back);
  EXPECT_NE(img.pixelColor(100, 36), img.pixelColor(101, 36));
}

// The gauge timer runs while a bar grows: once both have grown it rests,
// and gauges set anew start it again.
TEST_F(CardFormTest, TheGaugeTimerRestsOnceBothBarsHaveGrown) {
  Open();
  ASSERT_TRUE(form.Timer->isActive());
  for (const auto& g : {std::pair{3, 1}, std::pair{0, 2}, std::pair{0, 0}}) {
    c.SetGauges(g.first, g.second);
    for (int i = 0; i < 250 && form.Timer->isActive(); ++i)
      QMetaObject::invokeMethod(form.Timer, "timeout", Qt::DirectConnection);
    EXPECT_FALSE(form.Timer->isActive()) << g.first << " " << g.second;
    EXPECT_FALSE(c.GaugesGrowing());
    c.SetGauges(1, 0);
    EXPECT_TRUE(form.Timer->isActive()) << g.first << " " << g.second;
  }
}

// A character that Shift-JIS cannot hold (an accented letter, an emoji)
// stays out of the search box as it is typed: the word added is the word
// shown, and the search files keep it as typed instead of a '?'.
TEST_F(CardFormTest, SearchBoxTakesOnlyCharactersTheSearchFilesCanHold) {
  Open();
  form.CardTreeView->setCurrentItem(Node(3));  // タイトル
  form.SearchEdit->clear();
  testing_support::TypeText(form.SearchEdit, U("caf\u00e9\u8868\U0001F600x"));
  EXPECT_EQ(form.SearchEdit->text(), U("caf表x"));
  emit form.SearchPopupMenu->aboutToShow();
  form.SearchBT[1]->trigger();  // 『タイトル』 に検索追加
  ASSERT_NE(Node(5), nullptr);
  EXPECT_EQ(Node(5)->text(0), U("caf表x"));
  std::ifstream in(dir.root / "emotion/save00/SearchFileTree.txt", std::ios::binary);
  const std::string tree((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(tree.find(Sj("\t\tcaf表x\r\n")), std::string::npos);
}

TEST_F(CardFormTest, PopupsFollowTheSelectionAndAddAWord) {
  Open();
  form.CardTreeView->setCurrentItem(Node(3));  // タイトル
  emit form.CardTreePopupMenu->aboutToShow();
  EXPECT_TRUE(form.SearchADDAction->isEnabled());
  EXPECT_FALSE(form.SearchDELAction->isEnabled());

  form.SearchEdit->clear();
  QTest::keyClicks(form.SearchEdit, "abc");
  emit form.SearchPopupMenu->aboutToShow();
  ASSERT_TRUE(form.SearchBT[1]->isEnabled());
  form.SearchBT[1]->trigger();  // 『タイトル』 に検索追加
  QTreeWidgetItem* added = Node(5);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->text(0), U("abc"));
  EXPECT_EQ(form.CardTreeView->currentItem(), added);
  EXPECT_TRUE(fs::exists(dir.root / "emotion/save00/SearchFileTree.txt"));

  emit form.CardTreePopupMenu->aboutToShow();
  EXPECT_FALSE(form.SearchADDAction->isEnabled());
  ASSERT_TRUE(form.SearchDELAction->isEnabled());
  form.SearchDELAction->trigger();
  EXPECT_EQ(g.presenter.info.text, Sj("検索ワード「 abc 」を削除しますか?"));
  emit form.SearchPopupMenu->aboutToShow();
  EXPECT_FALSE(form.SearchBT[0]->isEnabled());
  f.InfoYesClick();
  f.InfoFormClose();
  EXPECT_EQ(Node(5)->text(0), U("シーン"));
}

// A search word as long as the search box takes is shown whole: the tree
// scrolls sideways to its end, where the word was cut short. Once it is
// deleted, the short names need no sideways scroll bar again.
TEST_F(CardFormTest, ALongSearchWordIsShownWhole) {
  Open();
  QTreeWidget* tree = form.CardTreeView;
  auto sideways = [&] {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    return tree->horizontalScrollBar()->isVisible();
  };
  ASSERT_FALSE(sideways());
  tree->setCurrentItem(Node(3));  // タイトル
  const QString word = U("灯台の灯が海を渡っていく夜のことをさがすための長い言葉です");
  form.SearchEdit->clear();
  testing_support::TypeText(form.SearchEdit, word);
  ASSERT_EQ(form.SearchEdit->text(), word);
  emit form.SearchPopupMenu->aboutToShow();
  form.SearchBT[1]->trigger();  // 『タイトル』 に検索追加
  QTreeWidgetItem* added = Node(5);
  ASSERT_EQ(added->text(0), word);
  // The row beside the indentation holds the icon and the whole word.
  EXPECT_GE(tree->visualItemRect(added).width(),
            16 + tree->fontMetrics().horizontalAdvance(word))
      << "the word is not cut short";
  EXPECT_TRUE(sideways());

  emit form.CardTreePopupMenu->aboutToShow();
  form.SearchDELAction->trigger();
  f.InfoYesClick();
  f.InfoFormClose();
  ASSERT_EQ(Node(5)->text(0), U("シーン"));
  EXPECT_FALSE(sideways());
}

// A chosen search word deep in the tree with a long name is seen: the tree
// scrolls sideways so that the node's icon and the start of its word are in
// sight, as far as the word allows the whole word. So it is when the word is
// chosen by a click, by the keys, or as the word just added.
TEST_F(CardFormTest, AChosenDeepSearchWordIsScrolledIntoSight) {
  const QString deep = U("夕焼けの汽笛が鳴りやむまで港で待つ人のこと");
  const QString added = U("灯台の灯が海を渡っていく夜のことをさがすための長い言葉です");
  dir.Write("emotion/save00/SearchFileTree.txt",
            Sj((U("カード\r\n\t分類\r\n\t\t") + deep + U("\r\n\t\t\t") + deep + U("の続き\r\n"))
                   .toStdString()));
  struct Way {
    const char* name;
    std::function<QTreeWidgetItem*()> choose;
  };
  const Way ways[] = {
      {"a click on the word",
       [this] {
         form.CardTreeView->setCurrentItem(Node(2));
         return Node(2);
       }},
      {"the down key from its category",
       [this] {
         form.CardTreeView->setFocus();
         form.CardTreeView->setCurrentItem(Node(1));
         QTest::keyClick(form.CardTreeView, Qt::Key_Down);
         return Node(2);
       }},
      {"the down key onto a word below a word",
       [this] {
         form.CardTreeView->setFocus();
         form.CardTreeView->setCurrentItem(Node(2));
         QTest::keyClick(form.CardTreeView, Qt::Key_Down);
         return Node(3);
       }},
      {"the word just added",
       [this, &added] {
         form.CardTreeView->setCurrentItem(Node(1));
         form.SearchEdit->clear();
         testing_support::TypeText(form.SearchEdit, added);
         emit form.SearchPopupMenu->aboutToShow();
         form.SearchBT[1]->trigger();  // 『分類』 に検索追加
         return Node(4);
       }},
  };
  OpenActive();
  QTreeWidget* tree = form.CardTreeView;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    tree->horizontalScrollBar()->setValue(0);
    QTreeWidgetItem* item = way.choose();
    ASSERT_NE(item, nullptr);
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    ASSERT_EQ(tree->currentItem(), item);
    ASSERT_GT(tree->fontMetrics().horizontalAdvance(item->text(0)), tree->viewport()->width());
    const QRect r = tree->visualItemRect(item);
    const int needed = tree->fontMetrics().horizontalAdvance(item->text(0));
    EXPECT_GE(r.left(), 0);
    EXPECT_TRUE(r.left() == 0 || r.left() + needed <= tree->viewport()->width())
        << r.left() << " " << needed << " " << tree->viewport()->width();
  }
}

TEST_F(CardFormTest, TheMenuKeyOpensTheTreePopupOnTheChosenNode) {
  OpenActive();
  form.CardTreeView->setFocus();
  form.CardTreeView->setCurrentItem(Node(2));  // すべて
  QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0),
                        form.CardTreeView->mapToGlobal(QPoint(0, 0)));
  QApplication::sendEvent(form.CardTreeView, &key);
  ASSERT_EQ(QApplication::activePopupWidget(), form.CardTreePopupMenu);
  // It opens beside the chosen node and offers to delete that word.
  const QRect node = form.CardTreeView->visualItemRect(Node(2));
  EXPECT_TRUE(form.CardTreeView->viewport()->rect().contains(
      form.CardTreeView->viewport()->mapFromGlobal(form.CardTreePopupMenu->pos())));
  EXPECT_GE(form.CardTreeView->viewport()->mapFromGlobal(form.CardTreePopupMenu->pos()).y(),
            node.top());
  EXPECT_TRUE(form.SearchDELAction->isEnabled());
  form.CardTreePopupMenu->close();
}

}  // namespace
