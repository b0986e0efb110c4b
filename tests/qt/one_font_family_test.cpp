// Windows and the memo editor on a desktop with one IPA family only (the
// Mincho faces, installed alone beside a Latin family): the font
// configuration of this program sees those faces under the system's rules.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>

#include <filesystem>

#include "authoring/qt/heditor_view.h"
#include "support/private_fonts.h"
#include "support/qt_app.h"

namespace {

namespace fs = std::filesystem;

// The file of the first of `folders` that holds `name`, or empty.
fs::path Find(const char* name, std::initializer_list<const char*> folders) {
  for (const char* f : folders)
    if (fs::exists(fs::path(f) / name)) return fs::path(f) / name;
  return {};
}

// Points the font configuration at the two Mincho faces and DejaVu before
// the application is made.
class WithMinchoFacesOnly : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::initializer_list<const char*> mincho = {"/usr/share/fonts/opentype/ipafont-mincho",
                                                       "/usr/share/fonts/ipa-mincho"};
    const std::initializer_list<const char*> dejavu = {"/usr/share/fonts/truetype/dejavu",
                                                       "/usr/share/fonts/TTF"};
    const fs::path files[] = {Find("ipam.ttf", mincho), Find("ipamp.ttf", mincho),
                              Find("DejaVuSans.ttf", dejavu), Find("DejaVuSansMono.ttf", dejavu)};
    for (const fs::path& f : files)
      if (f.empty()) return;
    dir_ = testing_support::UsePrivateFonts("mincho-fonts", {std::begin(files), std::end(files)}, true);
  }
  static void TearDownTestSuite() {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  void SetUp() override {
    if (dir_.empty()) GTEST_SKIP() << "the IPA Mincho faces or DejaVu are not installed";
    testing_support::App();
  }
  static fs::path dir_;
};

fs::path WithMinchoFacesOnly::dir_;

// The memo editor's grid, made for "ＭＳ ゴシック", takes the fixed Mincho
// face: a full-width character fills two half-width cells, so rows line up
// in columns, where DejaVu Sans Mono set the letters wider and left gaps
// between the Japanese characters.
TEST_F(WithMinchoFacesOnly, TheMemoGridKeepsFullWidthCharactersTwoCellsWide) {
  TEditor editor;
  const QFontMetrics fm(editor.font());
  EXPECT_EQ(QFontInfo(editor.font()).family().toStdString(), "IPAMincho");
  EXPECT_EQ(fm.horizontalAdvance(QString::fromUtf8("自")), 2 * fm.horizontalAdvance(QLatin1Char('0')));
}

// The windows' face "ＭＳ Ｐゴシック" is drawn in the proportional Mincho
// face, as the game's text is, not in a Latin face without Japanese.
TEST_F(WithMinchoFacesOnly, WindowFacesTakeTheGameTextsStandIn) {
  const QFont f(QString::fromUtf8("ＭＳ Ｐゴシック"));
  EXPECT_EQ(QFontInfo(f).family().toStdString(), "IPAPMincho");
}

}  // namespace
