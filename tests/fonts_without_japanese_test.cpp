// Font faces on a desktop where no installed font covers Japanese: the font
// configuration of this program sees one Latin font only.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fonts.h"
#include "platform/glyphs.h"
#include "support/private_fonts.h"

namespace {

namespace fs = std::filesystem;

const std::string kMsPGothic = "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";  // ＭＳ Ｐゴシック
const std::string kMsPMincho = "\x82\x6c\x82\x72\x20\x82\x6f\x96\xbe\x92\xa9";  // ＭＳ Ｐ明朝

// A Latin font to stand alone in the configuration, or empty.
fs::path LatinFont() {
  for (const char* p : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                        "/usr/share/fonts/TTF/DejaVuSans.ttf",
                        "/usr/share/fonts/dejavu/DejaVuSans.ttf"})
    if (fs::exists(p)) return p;
  return {};
}

// Points the font configuration at a folder holding only the Latin font;
// runs before the first font look-up of the process.
class WithoutJapaneseFonts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const fs::path font = LatinFont();
    if (font.empty()) return;
    dir_ = testing_support::UsePrivateFonts("latin-fonts", {font}, false);
  }
  static void TearDownTestSuite() {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  void SetUp() override {
    if (dir_.empty()) GTEST_SKIP() << "no Latin font to stand alone";
  }
  static fs::path dir_;
};

fs::path WithoutJapaneseFonts::dir_;

// The message text's faces still resolve, so letters and digits show and
// every character keeps a place in the line.
TEST_F(WithoutJapaneseFonts, FacesFallBackToTheInstalledFont) {
  for (const std::string& face : {kMsPGothic, kMsPMincho, std::string("NoSuchFace")}) {
    SCOPED_TRACE(face);
    const std::optional<plat::FontFile> file = plat::ResolveFace(face);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->fallback);
    EXPECT_EQ(fs::path(file->path).filename(), LatinFont().filename());

    plat::GlyphSource& glyphs = plat::GlyphSource::Instance();
    ASSERT_TRUE(glyphs.Select(face, -24));
    EXPECT_GT(glyphs.Advance(std::string_view("A")), 0);
    EXPECT_GT(glyphs.Advance(std::string_view("1")), 0);
    EXPECT_GT(glyphs.Advance(std::string_view("\x82\xa0")), 0);  // あ, drawn as a box
    const plat::Glyph& a = glyphs.Render(std::string_view("A"));
    bool ink = false;
    for (uint8_t b : a.bits) ink |= b != 0;
    EXPECT_TRUE(ink);
  }
}

}  // namespace
