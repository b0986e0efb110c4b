// Standard message boxes showing the game's Shift-JIS texts.
#pragma once
#include <string>

class QWidget;

namespace plat {

enum class BoxIcon { Information, Warning, Error };

// Shows a modal box. `text` is Shift-JIS with LF CR line breaks. With
// `yesNo` the box asks Yes/No and returns true for Yes; otherwise it has an
// OK button and returns true.
bool ShowMessageBox(QWidget* parent, BoxIcon icon, const std::string& text, bool yesNo,
                    const std::string& caption = std::string());

// Converts a Shift-JIS message text for display: LF CR and CR LF become one
// line break.
std::string MessageTextToUtf8(const std::string& sjis);

}  // namespace plat
