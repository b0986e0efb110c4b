// The test program's application object, made at the first call and never
// destroyed: background threads of Qt's models may still be winding down
// when the program ends.
#pragma once
#include <QApplication>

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

}  // namespace testing_support
