// Standard message boxes showing the game's Shift-JIS texts.
#pragma once
#include <string>

class QScreen;
class QMargins;
class QPoint;
class QWidget;

namespace plat {

enum class BoxIcon { Information, Warning, Error, Question };
enum class BoxButtons { Ok, YesNo, OkCancel };

// Shows a modal box centred on the screen, with the Japanese button texts
// "はい(&Y)", "いいえ(&N)", "OK" and "キャンセル". `text` is Shift-JIS with
// LF CR line breaks; an empty caption shows the application's name. Returns
// true for Yes and OK. `defaultNo` makes No or Cancel the default button.
bool ShowBox(QWidget* parent, BoxIcon icon, const std::string& text, BoxButtons buttons,
             const std::string& caption = std::string(), bool defaultNo = false);

// The same with an OK button, or Yes and No when `yesNo` is set.
bool ShowMessageBox(QWidget* parent, BoxIcon icon, const std::string& text, bool yesNo,
                    const std::string& caption = std::string());

// The screen a top-level window belongs on: its owner's for a dialog or a
// box, its own for a window without an owner.
QScreen* ScreenFor(const QWidget* window);

// The margins of a top-level window's frame: its own once it has been shown
// in one, before that its owner's, which the window manager gives alike, or
// else the last ones seen here.
QMargins FrameMargins(const QWidget* window);

// Moves a top-level window so that its frame's top left stands at `frameTopLeft`,
// before its first showing as after.
void MoveFrameTo(QWidget* window, const QPoint& frameTopLeft);

// Places a top-level window centred on the available area of the screen it
// belongs on; one larger than the area starts at the area's top or left edge.
void CenterOnScreen(QWidget* window);

// Converts a Shift-JIS message text for display: LF CR and CR LF become one
// line break, and a file name Shift-JIS lacks shows as itself.
std::string MessageTextToUtf8(const std::string& sjis);

}  // namespace plat
