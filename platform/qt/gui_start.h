// What comes before the window of a Qt program: its help text, the check
// for a display and the application's own settings.
#pragma once

class QApplication;

namespace plat {

// Call first in main(), before the QApplication. "--help" or "-h" prints
// `usage` to standard output and ends the program with status 0. Without a
// display (no DISPLAY or WAYLAND_DISPLAY and no QT_QPA_PLATFORM, or a display
// that Qt cannot open) a message naming `program` goes to standard error and
// the program ends with status 1. Otherwise it returns.
void CheckHelpAndDisplay(int argc, char** argv, const char* program, const char* usage);
// The same display check for a program that reads no arguments.
void CheckDisplay(const char* program);

// Call before the QApplication is made. When the user names no platform
// (QT_QPA_PLATFORM) and the desktop offers both an X display and a Wayland
// one, the windows go to the X display (on a Wayland desktop, its X server)
// and to Wayland only when X cannot be opened. Qt ends a program whose
// Wayland connection breaks (the compositor ends with the session) with
// _exit(), so nothing the program would write at its end is written; a
// broken X connection ends it with exit(), which runs that work.
// PrepareApplication leaves the environment as it was, so that programs
// started from this one choose for themselves.
void PreferX11Display();

// Whether windows can be drawn on a screen of `depth` bits per pixel: Qt
// draws nothing on fewer than 15 (a depth of 0 or less is unknown and taken
// as fit).
bool ScreenDepthShowsWindows(int depth);

// Call right after the QApplication is made. On a screen of too few colours
// (ScreenDepthShowsWindows) a message naming the program goes to standard
// error and the program ends with status 1, where it would show only black
// windows. Otherwise: buttons answer their plain
// underlined letters (UsePlainMnemonics), the text boxes' own menus read in
// Japanese (InstallEditMenuTexts), and the Windows default face
// names ("ＭＳ Ｐゴシック" ...) that the windows ask for resolve to their
// installed stand-ins, whose letters are as wide as the layouts expect.
void PrepareApplication(QApplication& app);

}  // namespace plat
