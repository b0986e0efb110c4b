// Buttons answer their underlined letter without Alt while a button has
// the keys, as in the dialogs of the system the games come from: "N" on a
// question whose Yes button has the focus presses "いいえ(&N)".
#pragma once

class QApplication;

namespace plat {

// For every window of `app`: a plain key (no Alt, Ctrl or Meta) pressed
// while a button, check box or radio button has the keys clicks the visible,
// enabled button of the same window whose mnemonic is that key. Widgets that
// take text (edits, lists) keep their keys.
void UsePlainMnemonics(QApplication& app);

}  // namespace plat
