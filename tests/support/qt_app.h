// The test program's application object, made at the first call and never
// destroyed: background threads of Qt's models may still be winding down
// when the program ends.
#pragma once
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include "platform/qt/gui_start.h"

namespace testing_support {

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

// The application object on an offscreen screen of `width` x `height`; the
// first call in the test program decides the screen, which is read when the
// application is made.
inline QApplication& AppOnScreen(int width, int height) {
  static QApplication& app = [&]() -> QApplication& {
    const QString path = QDir::temp().filePath(
        QStringLiteral("tessarin_screen_%1.json").arg(QCoreApplication::applicationPid()));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
      file.write(QStringLiteral(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": %1,
                  "height": %2, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                     .arg(width)
                     .arg(height)
                     .toUtf8());
      file.close();
    }
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).toLocal8Bit());
    QApplication& made = App();
    QFile::remove(path);
    return made;
  }();
  return app;
}

}  // namespace testing_support
