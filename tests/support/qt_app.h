// The test program's application object, made at the first call and never
// destroyed: background threads of Qt's models may still be winding down
// when the program ends.
#pragma once
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <initializer_list>

#include "platform/qt/gui_start.h"

namespace testing_support {

// Calls `open`, which shows a modal message box and waits on it; each box
// shown meanwhile goes to `seen` and is then turned down.
template <class Open, class Seen>
void TurnDownBoxes(Open&& open, Seen&& seen) {
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      seen(*box);
      box->reject();
    }
  });
  watch.start(20);
  open();
  watch.stop();
}

inline QApplication& App() {
  static int argc = 1;
  static char name[] = "tessarin_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    auto* a = new QApplication(argc, argv);
    plat::PrepareApplication(*a);
    return a;
  }();
  return *app;
}

// The application object on offscreen screens side by side, the first one
// primary; the first call in the test program decides the screens, which are
// read when the application is made.
inline QApplication& AppOnScreens(std::initializer_list<QRect> screens) {
  static QApplication& app = [&]() -> QApplication& {
    const QString path = QDir::temp().filePath(
        QStringLiteral("tessarin_screen_%1.json").arg(QCoreApplication::applicationPid()));
    QStringList entries;
    for (const QRect& r : screens)
      entries << QStringLiteral(R"({"name": "test%1", "x": %2, "y": %3, "width": %4,
                  "height": %5, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1})")
                     .arg(entries.size())
                     .arg(r.x())
                     .arg(r.y())
                     .arg(r.width())
                     .arg(r.height());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
      file.write(QStringLiteral(R"({"screens": [%1]})").arg(entries.join(", ")).toUtf8());
      file.close();
    }
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).toLocal8Bit());
    QApplication& made = App();
    QFile::remove(path);
    return made;
  }();
  return app;
}

// The application object on one offscreen screen of `width` x `height`.
inline QApplication& AppOnScreen(int width, int height) {
  return AppOnScreens({QRect(0, 0, width, height)});
}

}  // namespace testing_support
