// The key-state table fed from the application's input events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <vector>

#include "platform/qt/idle_driver.h"
#include "platform/qt/key_table.h"

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "key_table_test";
  static char* argv[] = {name, nullptr};
  // Never destroyed: tearing it down among the exit handlers races the
  // input devices that the test events created.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

constexpr int vkLButton = 0x01, vkReturn = 0x0D, vkControl = 0x11, vkSpace = 0x20,
              vkRight = 0x27, vk6 = 0x36, vkNumpad6 = 0x66;

// A window with an answer box, and a table installed on the application.
class KeyTableTest : public ::testing::Test {
 protected:
  KeyTableTest() {
    auto* layout = new QVBoxLayout(&window);
    menuBar = new QMenuBar(&window);
    menuBar->addMenu(QStringLiteral("Game"));
    layout->setMenuBar(menuBar);
    area = new QWidget(&window);
    area->setFixedSize(200, 100);
    edit = new QLineEdit(area);
    layout->addWidget(area);
    window.show();
    edit->setFocus();
    table.Install();
    table.Watch(&window, area);
  }
  void SendKey(QEvent::Type type, int key, Qt::KeyboardModifiers mods, bool autoRepeat,
               quint32 scan = 0) {
    QKeyEvent e(type, key, mods, scan, 0, 0, QString(), autoRepeat);
    QApplication::sendEvent(edit, &e);
  }
  QApplication& app = App();
  QWidget window;
  QMenuBar* menuBar = nullptr;
  QLineEdit* edit = nullptr;
  QWidget* area = nullptr;
  plat::KeyTable table;
};

TEST(KeyTableMap, QtKeysToVirtualKeys) {
  const struct {
    int key;
    Qt::KeyboardModifiers mods;
    int vk;
  } cases[] = {
      {Qt::Key_Space, Qt::NoModifier, 0x20},   {Qt::Key_Return, Qt::NoModifier, 0x0D},
      {Qt::Key_Enter, Qt::KeypadModifier, 0x0D}, {Qt::Key_Z, Qt::NoModifier, 0x5A},
      {Qt::Key_X, Qt::ShiftModifier, 0x58},    {Qt::Key_Left, Qt::NoModifier, 0x25},
      {Qt::Key_Up, Qt::NoModifier, 0x26},      {Qt::Key_Right, Qt::NoModifier, 0x27},
      {Qt::Key_Down, Qt::NoModifier, 0x28},    {Qt::Key_Control, Qt::ControlModifier, 0x11},
      {Qt::Key_Alt, Qt::AltModifier, 0x12},    {Qt::Key_6, Qt::NoModifier, 0x36},
      {Qt::Key_2, Qt::KeypadModifier, 0x62},   {Qt::Key_4, Qt::KeypadModifier, 0x64},
      {Qt::Key_5, Qt::KeypadModifier, 0x65},   {Qt::Key_6, Qt::KeypadModifier, 0x66},
      {Qt::Key_8, Qt::KeypadModifier, 0x68},
      // Keypad arrows without NumLock are the arrow keys.
      {Qt::Key_Right, Qt::KeypadModifier, 0x27}, {Qt::Key_Up, Qt::KeypadModifier, 0x26},
      // Every key pressed is a key: punctuation with or without Shift, the
      // keys of a Japanese keyboard, the Windows and menu keys.
      {Qt::Key_Semicolon, Qt::NoModifier, 0xBA}, {Qt::Key_BracketLeft, Qt::NoModifier, 0xDB},
      {Qt::Key_Apostrophe, Qt::NoModifier, 0xDE}, {Qt::Key_Backslash, Qt::NoModifier, 0xDC},
      {Qt::Key_QuoteLeft, Qt::NoModifier, 0xC0}, {Qt::Key_Equal, Qt::NoModifier, 0xBB},
      {Qt::Key_Exclam, Qt::ShiftModifier, 0x31}, {Qt::Key_At, Qt::NoModifier, 0x32},
      {Qt::Key_Colon, Qt::NoModifier, 0xBA},     {Qt::Key_Question, Qt::ShiftModifier, 0xBF},
      {Qt::Key_Plus, Qt::NoModifier, 0xBB},      {Qt::Key_Slash, Qt::NoModifier, 0xBF},
      {Qt::Key_yen, Qt::NoModifier, 0xDC},       {Qt::Key_Henkan, Qt::NoModifier, 0x1C},
      {Qt::Key_Muhenkan, Qt::NoModifier, 0x1D},  {Qt::Key_Zenkaku_Hankaku, Qt::NoModifier, 0xF3},
      {Qt::Key_Hiragana_Katakana, Qt::NoModifier, 0xF2}, {Qt::Key_Super_L, Qt::NoModifier, 0x5B},
      {Qt::Key_Menu, Qt::NoModifier, 0x5D},
      {Qt::Key_unknown, Qt::NoModifier, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(plat::KeyTable::VirtualKey(c.key, c.mods), c.vk) << std::hex << c.key;
}

TEST_F(KeyTableTest, KeysTypedIntoTheAnswerBoxReachTheTable) {
  QTest::keyPress(edit, Qt::Key_Space);
  EXPECT_TRUE(table.KeyDown(vkSpace));
  EXPECT_TRUE(table.KeyDown(vkSpace)) << "held keys read as down on every read";
  QTest::keyRelease(edit, Qt::Key_Space);
  EXPECT_FALSE(table.KeyDown(vkSpace));
}

TEST_F(KeyTableTest, TapBeforeTheNextReadCountsOnce) {
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_TRUE(table.KeyDown(vkReturn));
  EXPECT_FALSE(table.KeyDown(vkReturn));
  // A tap of one key leaves the pending press of another alone.
  QTest::keyClick(edit, Qt::Key_Space);
  QTest::keyClick(edit, Qt::Key_Right);
  EXPECT_TRUE(table.KeyDown(vkSpace));
  EXPECT_TRUE(table.KeyDown(vkRight));
  EXPECT_FALSE(table.KeyDown(vkSpace));
  // A press reads as new until the key is read, held or not.
  QTest::keyPress(edit, Qt::Key_Space);
  EXPECT_TRUE(table.KeyPressed(vkSpace));
  EXPECT_TRUE(table.KeyPressed(vkSpace));
  EXPECT_TRUE(table.KeyDown(vkSpace));
  EXPECT_FALSE(table.KeyPressed(vkSpace));
  QTest::keyRelease(edit, Qt::Key_Space);
  QTest::keyClick(edit, Qt::Key_Space);
  EXPECT_TRUE(table.KeyPressed(vkSpace));
}

// A press counts at the reads of the burst after it: one that a burst's
// polls left unread is forgotten as the next burst begins, unless that
// burst polled nothing.
TEST_F(KeyTableTest, APressNoPollTookIsForgottenAfterABurstThatPolled) {
  QTest::keyClick(edit, Qt::Key_Control);
  table.AgeTaps(false);
  table.AgeTaps(false);
  EXPECT_TRUE(table.KeyPressed(vkControl)) << "no burst polled";
  QTest::keyClick(edit, Qt::Key_Space);
  table.AgeTaps(true);
  EXPECT_FALSE(table.KeyPressed(vkControl));
  EXPECT_FALSE(table.KeyDown(vkControl));
  EXPECT_TRUE(table.KeyPressed(vkSpace)) << "pressed after the polling burst began";
  EXPECT_TRUE(table.KeyDown(vkSpace));
  // A new press of a key whose earlier press was pending is new again.
  QTest::keyClick(edit, Qt::Key_Space);
  table.AgeTaps(false);
  QTest::keyClick(edit, Qt::Key_Space);
  table.AgeTaps(true);
  EXPECT_TRUE(table.KeyDown(vkSpace));
  // A held key stays down; only its press is forgotten.
  QTest::keyPress(edit, Qt::Key_Control);
  table.AgeTaps(true);
  table.AgeTaps(true);
  EXPECT_FALSE(table.KeyPressed(vkControl));
  EXPECT_TRUE(table.KeyDown(vkControl));
  QTest::keyRelease(edit, Qt::Key_Control);
  EXPECT_FALSE(table.KeyDown(vkControl));
}

// The idle driver sleeps between bursts; a key tapped while it sleeps wakes
// it, and the next poll sees the tap once.
TEST_F(KeyTableTest, TapWhileTheIdleDriverSleepsWakesItAndCountsOnce) {
  std::vector<bool> polls;
  plat::IdleDriver driver([&]() {
    polls.push_back(table.KeyDown(vkSpace));
    return 60000;  // nothing due for a minute
  });
  driver.Start();
  QTRY_COMPARE(polls.size(), size_t(1));
  EXPECT_EQ(driver.Armed(), 60000);
  // Pressed and released before any poll.
  SendKey(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, false, 65);
  SendKey(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, false, 65);
  QTRY_COMPARE(polls.size(), size_t(2));
  EXPECT_TRUE(polls[1]);
  // The next input's poll no longer sees it.
  SendKey(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier, false, 50);
  QTRY_COMPARE(polls.size(), size_t(3));
  EXPECT_FALSE(polls[2]);
  // Back to sleep until the next burst: no poll in between.
  QTest::qWait(100);
  EXPECT_EQ(polls.size(), size_t(3));
  driver.Stop();
}

TEST_F(KeyTableTest, AutoRepeatIsIgnored) {
  SendKey(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, false);
  EXPECT_TRUE(table.KeyDown(vkSpace));
  // Repeats arrive as release and press pairs while the key stays down.
  SendKey(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, true);
  EXPECT_TRUE(table.KeyDown(vkSpace));
  SendKey(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, true);
  SendKey(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, false);
  EXPECT_FALSE(table.KeyDown(vkSpace)) << "a repeat is no new press";
}

// The window system sends a held key's repeats as a release and a press of
// one time. When the press comes only after the release was taken as a real
// one, the key still reads as held throughout and the press is no new one;
// a real release settles once a pair's time has passed.
TEST_F(KeyTableTest, ARepeatPairTakenAsARealReleaseKeepsTheKeyHeld) {
  int64_t now = 1000;
  table.SetClock([&] { return now; });
  const auto send = [&](QEvent::Type type, ulong time, bool autoRepeat = false) {
    QKeyEvent e(type, Qt::Key_Space, Qt::NoModifier, 65, 0, 0, QString(), autoRepeat);
    e.setTimestamp(time);
    QApplication::sendEvent(edit, &e);
  };
  send(QEvent::KeyPress, 500);
  EXPECT_TRUE(table.KeyPressed(vkSpace));
  EXPECT_TRUE(table.KeyDown(vkSpace));
  // Both halves without the repeat mark, a read between them.
  send(QEvent::KeyRelease, 1160);
  EXPECT_TRUE(table.KeyDown(vkSpace));
  send(QEvent::KeyPress, 1160);
  EXPECT_FALSE(table.KeyPressed(vkSpace));
  now += 100;
  EXPECT_TRUE(table.KeyDown(vkSpace));
  // Only the press half with the repeat mark.
  send(QEvent::KeyRelease, 1200);
  send(QEvent::KeyPress, 1200, true);
  now += 100;
  EXPECT_FALSE(table.KeyPressed(vkSpace));
  EXPECT_TRUE(table.KeyDown(vkSpace));
  // A real release.
  send(QEvent::KeyRelease, 1300);
  EXPECT_TRUE(table.KeyDown(vkSpace));
  now += plat::KeyTable::kRepeatPairMs;
  EXPECT_FALSE(table.KeyDown(vkSpace));
  // A press of another time is new, also while a release is pending.
  send(QEvent::KeyPress, 1400);
  EXPECT_TRUE(table.KeyPressed(vkSpace));
  EXPECT_TRUE(table.KeyDown(vkSpace));
  send(QEvent::KeyRelease, 1450);
  send(QEvent::KeyPress, 1460);
  EXPECT_TRUE(table.KeyPressed(vkSpace));
}

TEST_F(KeyTableTest, KeypadKeysAreTheirOwnKeys) {
  QTest::keyPress(edit, Qt::Key_6, Qt::KeypadModifier);
  EXPECT_TRUE(table.KeyDown(vkNumpad6));
  EXPECT_FALSE(table.KeyDown(vk6));
  QTest::keyRelease(edit, Qt::Key_6, Qt::KeypadModifier);
  EXPECT_FALSE(table.KeyDown(vkNumpad6));
}

TEST_F(KeyTableTest, ReleaseGoesToTheKeyAsPressed) {
  // NumLock toggled while the key is down: the release reads as another
  // key, but the same physical key goes up.
  SendKey(QEvent::KeyPress, Qt::Key_6, Qt::KeypadModifier, false, 89);
  SendKey(QEvent::KeyRelease, Qt::Key_Right, Qt::KeypadModifier, false, 89);
  EXPECT_TRUE(table.KeyDown(vkNumpad6)) << "the press is still counted once";
  EXPECT_FALSE(table.KeyDown(vkNumpad6));
}

TEST_F(KeyTableTest, LeftMouseButton) {
  QTest::mousePress(area, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
  QTest::mouseRelease(area, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_FALSE(table.KeyDown(vkLButton));
  QPoint at;
  EXPECT_FALSE(table.LastPress(at));

  QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
  EXPECT_TRUE(table.KeyDown(vkLButton));
  EXPECT_TRUE(table.KeyDown(vkLButton));
  ASSERT_TRUE(table.LastPress(at));
  EXPECT_EQ(at, area->mapToGlobal(QPoint(30, 40)));
  QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
  EXPECT_FALSE(table.KeyDown(vkLButton));
  // A click between two reads counts once.
  QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_TRUE(table.KeyDown(vkLButton));
  EXPECT_FALSE(table.KeyDown(vkLButton));
}

// Only the game's own input counts: not the menu bar, not an open menu, not
// another window, not a key held with Alt. Releases count wherever they go.
TEST_F(KeyTableTest, InputMeantForMenusAndDialogsDoesNotCount) {
  QDialog dialog;
  dialog.resize(100, 100);
  dialog.show();
  QMenu popup;
  popup.addAction(QStringLiteral("item"));
  const struct {
    const char* name;
    std::function<void()> send;
  } cases[] = {
      {"press on the menu bar",
       [&] { QTest::mousePress(menuBar, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5)); }},
      {"press on a dialog",
       [&] { QTest::mousePress(&dialog, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5)); }},
      {"key on a dialog", [&] { QTest::keyPress(&dialog, Qt::Key_Space); }},
      {"Alt+Enter", [&] { QTest::keyPress(edit, Qt::Key_Return, Qt::AltModifier); }},
      {"Alt+X", [&] { QTest::keyPress(edit, Qt::Key_X, Qt::AltModifier); }},
      {"key while a menu is open",
       [&] {
         popup.popup(window.mapToGlobal(QPoint(0, 0)));
         QTest::keyPress(edit, Qt::Key_Space);
         popup.close();
       }},
      {"press while a menu is open",
       [&] {
         popup.popup(window.mapToGlobal(QPoint(0, 0)));
         QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
         popup.close();
       }},
  };
  for (const auto& c : cases) {
    c.send();
    for (int vk : {vkLButton, vkSpace, vkReturn, 0x58}) EXPECT_FALSE(table.KeyDown(vk)) << c.name;
    QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    table.Clear();
  }
  // A key pressed in the game and let go in a dialog is up.
  QTest::keyPress(edit, Qt::Key_Space);
  QTest::keyRelease(&dialog, Qt::Key_Space);
  EXPECT_TRUE(table.KeyDown(vkSpace)) << "the press is still counted once";
  EXPECT_FALSE(table.KeyDown(vkSpace));
}

TEST_F(KeyTableTest, LosingActivationClearsTheTable) {
  QTest::keyPress(edit, Qt::Key_Control, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Space);
  QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  // Another window's deactivation leaves the table alone.
  QWidget other;
  QEvent otherOff(QEvent::WindowDeactivate);
  QApplication::sendEvent(&other, &otherOff);
  EXPECT_TRUE(table.KeyDown(vkControl));

  QEvent off(QEvent::WindowDeactivate);
  QApplication::sendEvent(&window, &off);
  EXPECT_FALSE(table.KeyDown(vkControl));
  EXPECT_FALSE(table.KeyDown(vkSpace));
  EXPECT_FALSE(table.KeyDown(vkLButton));
  QPoint at;
  EXPECT_FALSE(table.LastPress(at));
  // Keys pressed after coming back count again.
  QTest::keyPress(edit, Qt::Key_Control, Qt::ControlModifier);
  EXPECT_TRUE(table.KeyDown(vkControl));
}

}  // namespace
