// Font faces on a desktop with one IPA family only (the Gothic package, as
// installed alone): the font configuration of this program sees its two
// faces under the system's usual rules.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fonts.h"
#include "platform/sjis.h"
#include "support/private_fonts.h"

namespace {

namespace fs = std::filesystem;

const std::string kMsPGothic = "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";  // ＭＳ Ｐゴシック
const std::string kMsPMincho = "\x82\x6c\x82\x72\x20\x82\x6f\x96\xbe\x92\xa9";  // ＭＳ Ｐ明朝
const std::string kMsGothic = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";  // ＭＳ ゴシック
const std::string kMsMincho = "\x82\x6c\x82\x72\x20\x96\xbe\x92\xa9";  // ＭＳ 明朝

// The folder that holds both IPA Gothic faces, or empty.
fs::path GothicFolder() {
  for (const char* p : {"/usr/share/fonts/opentype/ipafont-gothic", "/usr/share/fonts/ipa-gothic",
                        "/usr/share/fonts/OTF"})
    if (fs::exists(fs::path(p) / "ipag.ttf") && fs::exists(fs::path(p) / "ipagp.ttf")) return p;
  return {};
}

// Points the font configuration at the two Gothic faces with the system's
// rules (its generic families); runs before the first font look-up.
class WithGothicFacesOnly : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const fs::path gothic = GothicFolder();
    if (gothic.empty()) return;
    dir_ = testing_support::UsePrivateFonts("gothic-fonts", {gothic / "ipag.ttf", gothic / "ipagp.ttf"},
                                           true);
  }
  static void TearDownTestSuite() {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  void SetUp() override {
    if (dir_.empty()) GTEST_SKIP() << "the IPA Gothic faces are not installed";
  }
  static fs::path dir_;
};

fs::path WithGothicFacesOnly::dir_;

// A Mincho face stands in with the Gothic face of its own pitch: the
// proportional one for the proportional faces, so the text keeps its
// spacing, and the fixed one for the fixed faces.
TEST_F(WithGothicFacesOnly, MissingMinchoFacesTakeTheGothicFaceOfTheirPitch) {
  struct Case {
    std::string face;
    const char* file;
    bool fallback;
  } cases[] = {
      {kMsPMincho, "ipagp.ttf", true},
      {plat::Utf8ToSjis("ＨＧ明朝Ｅ"), "ipagp.ttf", true},
      {kMsMincho, "ipag.ttf", true},
      {kMsPGothic, "ipagp.ttf", false},
      {kMsGothic, "ipag.ttf", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::SjisToUtf8(c.face));
    const std::optional<plat::FontFile> file = plat::ResolveFace(c.face);
    ASSERT_TRUE(file);
    EXPECT_EQ(fs::path(file->path).filename().string(), std::string(c.file));
    EXPECT_EQ(file->fallback, c.fallback);
  }
}

}  // namespace
