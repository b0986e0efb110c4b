#include "platform/qt/gui_start.h"

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>

#include "platform/fonts.h"
#include "platform/qt/edit_menu_texts.h"
#include "platform/qt/plain_mnemonics.h"
#include "platform/sjis.h"

namespace plat {
namespace {

const char* g_program = "";
QtMessageHandler g_previous = nullptr;
// PreferX11Display set QT_QPA_PLATFORM, which goes once Qt has read it.
bool g_platformChosen = false;

[[noreturn]] void NoDisplay() {
  std::fprintf(stderr,
               "%s: no display available. Start it on an X11 or Wayland desktop (DISPLAY or "
               "WAYLAND_DISPLAY set), or under a virtual X server: xvfb-run -a %s\n",
               g_program, g_program);
  std::fflush(stderr);
  _exit(1);
}

bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// Qt ends the program through a fatal message when its platform plugin
// cannot start; that is turned into the message above.
void Handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  const std::string text = message.toStdString();
  const bool platform = text.find("platform plugin") != std::string::npos ||
                        text.find("could not connect to display") != std::string::npos;
  if (type == QtFatalMsg && platform) NoDisplay();
  if (platform) return;  // the fatal message follows
  if (g_previous) g_previous(type, context, message);
}

}  // namespace

void CheckHelpAndDisplay(int argc, char** argv, const char* program, const char* usage) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(usage, stdout);
      std::fflush(stdout);
      std::exit(0);
    }
  }
  CheckDisplay(program);
}

void CheckDisplay(const char* program) {
  g_program = program;
  if (!Set("QT_QPA_PLATFORM") && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) NoDisplay();
  g_previous = qInstallMessageHandler(Handler);
}

void PreferX11Display() {
  if (Set("QT_QPA_PLATFORM") || !Set("DISPLAY") || !Set("WAYLAND_DISPLAY")) return;
  g_platformChosen = ::setenv("QT_QPA_PLATFORM", "xcb;wayland", 1) == 0;
}

bool ScreenDepthShowsWindows(int depth) { return depth <= 0 || depth >= 15; }

void PrepareApplication(QApplication& app) {
  if (g_platformChosen) {
    ::unsetenv("QT_QPA_PLATFORM");
    g_platformChosen = false;
  }
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int depth = screen ? screen->depth() : 0;
  if (!ScreenDepthShowsWindows(depth)) {
    const std::string program =
        *g_program ? std::string(g_program)
                   : QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString();
    std::fprintf(stderr,
                 "%s: the display shows %d-bit colour, which this program cannot draw in. "
                 "Set the display to 16-bit colour or more and start it again.\n",
                 program.c_str(), depth);
    std::fflush(stderr);
    _exit(1);
  }
  UsePlainMnemonics(app);
  InstallEditMenuTexts(app);
  // A Windows face name goes to its stand-in; where that is not installed,
  // to the face the game's text falls back to, so windows and text agree
  // and a fixed face keeps half-width letters half as wide as the others.
  for (const FaceAliasEntry& a : FaceAliases()) {
    const QString family = QString::fromUtf8(a.family.data(), qsizetype(a.family.size()));
    QStringList substitutes{family};
    const std::optional<FontFile> file = ResolveFace(std::string(a.sjis));
    if (file && file->fallback && !file->family.empty()) {
      substitutes << QString::fromStdString(file->family);
      QFont::insertSubstitution(family, substitutes.back());
    }
    QFont::insertSubstitutions(QString::fromStdString(SjisToUtf8(a.sjis)), substitutes);
  }
}

}  // namespace plat
