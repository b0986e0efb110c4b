// The texts of the toolkit's own menu of a text box (its right click menu):
// Undo, Cut, Copy, Paste and the others read in Japanese, as the rest of the
// programs do.
#pragma once

class QCoreApplication;

namespace plat {

// Installs the Japanese texts for the application. Once per application.
void InstallEditMenuTexts(QCoreApplication& app);

}  // namespace plat
