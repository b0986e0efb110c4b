// The card composer on a real X server: a screenshot shows the selected
// rows of both card lists readable, with and without the input focus.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>
#include <map>

#include "authoring/qt/card_form.h"
#include "support/harness.h"
#include "support/process.h"

using namespace testing_support;

namespace {

int Luma(QRgb c) { return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000; }

// Pixels of `area` whose brightness differs from the area's most common
// colour (its background) by a readable amount.
int ContrastingPixels(const QImage& shot, const QRect& area) {
  std::map<QRgb, int> counts;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) ++counts[shot.pixel(x, y)];
  QRgb background = 0;
  int most = 0;
  for (const auto& [colour, n] : counts)
    if (n > most) {
      most = n;
      background = colour;
    }
  int contrasting = 0;
  for (const auto& [colour, n] : counts)
    if (std::abs(Luma(colour) - Luma(background)) >= 96) contrasting += n;
  return contrasting;
}

// The text part of a row's first column, in screen coordinates.
QRect TitleCell(QTreeWidget* list, int row) {
  const QRect r = list->visualItemRect(list->topLevelItem(row));
  const QRect cell(r.left() + 2, r.top() + 1, list->columnWidth(0) - 4, r.height() - 2);
  return QRect(list->viewport()->mapToGlobal(cell.topLeft()), cell.size());
}

TEST(CardScreenshot, SelectedRowsAreReadableOnScreen) {
  XvfbServer x;
  if (!x.Available()) GTEST_SKIP() << "Xvfb is not installed";
  ::setenv("DISPLAY", x.Display().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  int argc = 1;
  char name[] = "card_screenshot_test";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);

  TempGame dir;
  dir.CopySystemAssets();
  dir.Write("emotion/Start.ybk", "#START\r\n");
  dir.Write("emotion/Brenic/3.bnc", Sj("<title>港の朝</title>\r\n<view>港</view>\r\n"));
  dir.Write("emotion/Brenic/5.bnc", Sj("<title>灯台の夜</title>\r\n<view>岬</view>\r\n"));
  Game g{dir.AppDir()};
  g.form().MesFlags[3] = 1;
  g.form().MesFlags[5] = 1;
  {
    TCardForm form;
    g.form().OpenCardForm(40, 10, Sj("怒り"));
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.Composer().CardTreeViewChange(2);  // すべて: both cards
    ASSERT_EQ(form.SearchListView->topLevelItemCount(), 2);
    form.SearchListView->setFocus();
    form.SearchListView->setCurrentItem(form.SearchListView->topLevelItem(0));
    form.Composer().SearchListViewDblClick(0);
    form.SelectListView->setCurrentItem(form.SelectListView->topLevelItem(0));

    // Each selected row, once with the focus in its list and once with the
    // focus elsewhere; the window system paints asynchronously, so look
    // again until the picture settles.
    struct Look {
      const char* what;
      QTreeWidget* list;
      QWidget* focus;
    } looks[] = {
        {"result list, focused", form.SearchListView, form.SearchListView},
        {"result list, unfocused", form.SearchListView, form.CardTreeView},
        {"slot list, focused", form.SelectListView, form.SelectListView},
        {"slot list, unfocused", form.SelectListView, form.CardTreeView},
    };
    for (const Look& look : looks) {
      look.focus->setFocus();
      int best = 0;
      QImage shot;
      for (int attempt = 0; attempt < 50 && best < 20; ++attempt) {
        QTest::qWait(20);
        shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        best = ContrastingPixels(shot, TitleCell(look.list, 0));
      }
      EXPECT_GE(best, 20) << look.what;
      if (best < 20) shot.save(QString("/tmp/card_screenshot_%1.png").arg(&look - looks));
    }
  }
}

}  // namespace
