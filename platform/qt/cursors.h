// The program's own screen cursors: 1 "NOMAL" and 2 "MAP".
#pragma once
#include <QCursor>

namespace plat {

// The cursor registered under the screen cursor number (1 or 2); any other
// number gives the blank cursor.
QCursor ScreenCursor(int number);

}  // namespace plat
