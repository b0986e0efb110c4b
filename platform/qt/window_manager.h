// What the desktop's window manager does for the program's windows.
#pragma once

namespace plat {

// True when a window manager runs that puts a window into full screen on
// request (or the windowing system does so itself); false on an X display
// without one, where a window has to cover its screen by itself.
bool FullScreenByWindowManager();

}  // namespace plat
