// Where the info dialog stands over the game's window, showing after showing.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "player/qt/info_form.h"
#include "player/qt/main_window.h"
#include "support/harness.h"

namespace testing_support {

// Asks the end-game question twice; each showing must have a frame that
// stands centred on `window`'s, and is answered No.
inline void ExpectEachQuestionCentredOn(MainWindow& window) {
  for (int showing = 1; showing <= 2; ++showing) {
    SCOPED_TRACE(showing);
    window.Form().AskYesNo(Sj("問い合わせ"), Sj("ゲーム終了"), Sj("ゲームを終了しますか?"),
                           fuEndGame);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(InfoForm));
    QApplication::processEvents();
    const QRect frame = InfoForm->frameGeometry();
    EXPECT_NE(frame, InfoForm->geometry()) << "the dialog has a frame";
    EXPECT_LE((frame.center() - window.frameGeometry().center()).manhattanLength(), 1)
        << "frame at " << frame.x() << "," << frame.y();
    QTest::mouseClick(InfoForm->NoBitBtn, Qt::LeftButton);
    ASSERT_FALSE(InfoForm->isVisible());
  }
}

}  // namespace testing_support
