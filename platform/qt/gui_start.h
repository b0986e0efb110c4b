// What comes before the window of a Qt program: its help text and the
// check for a display.
#pragma once

namespace plat {

// Call first in main(), before the QApplication. "--help" or "-h" prints
// `usage` to standard output and ends the program with status 0. Without a
// display (no DISPLAY or WAYLAND_DISPLAY and no QT_QPA_PLATFORM, or a display
// that Qt cannot open) a message naming `program` goes to standard error and
// the program ends with status 1. Otherwise it returns.
void CheckHelpAndDisplay(int argc, char** argv, const char* program, const char* usage);

}  // namespace plat
