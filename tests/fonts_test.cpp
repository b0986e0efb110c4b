// Font faces and the glyph source on the installed IPA fonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/fonts.h"
#include "platform/glyphs.h"
#include "platform/sjis.h"

namespace {

using plat::GlyphSource;

// Face names travel as Shift-JIS bytes. They are written as escapes, so they don't depend on the
// encoding of the source. The space is the single byte 20, while the letters around it are
// two-byte full-width ones.
const std::string kMsPGothic = "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";  // ＭＳ Ｐゴシック
const std::string kMsPMincho = "\x82\x6c\x82\x72\x20\x82\x6f\x96\xbe\x92\xa9";  // ＭＳ Ｐ明朝
const std::string kMsGothic = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";  // ＭＳ ゴシック
const std::string kMsMincho = "\x82\x6c\x82\x72\x20\x96\xbe\x92\xa9";  // ＭＳ 明朝
const std::string kA = "\x82\xa0";  // あ

// Drops the folder, so the expected names in the tests hold wherever the fonts are installed.
std::string FileName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

class FontsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An unknown face still resolves, but to a substitute marked as fallback, so a result alone
    // doesn't prove that the font is there. The empty check comes first in each pair because the
    // arrow on an empty optional is undefined.
    if (!plat::ResolveFace("IPAPGothic") || plat::ResolveFace("IPAPGothic")->fallback ||
        !plat::ResolveFace("IPAMincho") || plat::ResolveFace("IPAMincho")->fallback)
      GTEST_SKIP() << "IPA fonts not installed";
  }
};

TEST_F(FontsTest, EnumeratesJapaneseFacesSortedBySjisBytes) {
  const std::vector<std::string> faces = plat::EnumFontFaces();
  // Listed under their Japanese names, as a Japanese desktop shows them.
  for (const char* utf8 : {"IPA Pゴシック", "IPA P明朝", "IPAゴシック", "IPA明朝"}) {
    const std::string sjis = plat::Utf8ToSjis(utf8);
    EXPECT_NE(std::find(faces.begin(), faces.end(), sjis), faces.end()) << utf8;
  }
  // The Latin family name of a listed face must not appear as a second entry beside its Japanese
  // name.
  EXPECT_EQ(std::find(faces.begin(), faces.end(), "IPAPGothic"), faces.end());
  EXPECT_EQ(std::find(faces.begin(), faces.end(), "DejaVu Sans"), faces.end());
  EXPECT_TRUE(std::is_sorted(faces.begin(), faces.end(), [](const std::string& a, const std::string& b) {
    // The bytes are compared as unsigned. Where char is signed, a lead byte such as 82 would be
    // negative and sort before the ASCII letters.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
  }));
  // Looking at neighbours is enough to find duplicates, because the list was just shown to be
  // sorted and equal names therefore stand together.
  EXPECT_EQ(std::adjacent_find(faces.begin(), faces.end()), faces.end()) << "duplicates";
  // On Windows a leading @ marks the variant of a face for vertical writing.
  for (const std::string& f : faces) EXPECT_NE(f.front(), '@');

  const std::vector<std::string> all = plat::EnumFontFaces(true);
  // For a list that isn't empty this means at least as many faces as before. With an empty list
  // the unsigned subtraction wraps to the largest value and the check fails. The loop below then
  // shows that no face of the short list is lost in the long one.
  EXPECT_GT(all.size(), faces.size() - 1);
  for (const std::string& f : faces) EXPECT_NE(std::find(all.begin(), all.end(), f), all.end());
}

TEST_F(FontsTest, ResolvesAliasesNamesAndFallbacks) {
  struct Case {
    std::string face;
    const char* file;
    bool fallback;
  } cases[] = {
      {kMsPGothic, "ipagp.ttf", false},
      {kMsPMincho, "ipamp.ttf", false},
      {kMsGothic, "ipag.ttf", false},
      {kMsMincho, "ipam.ttf", false},
      {plat::Utf8ToSjis("IPA Pゴシック"), "ipagp.ttf", false},
      {plat::Utf8ToSjis("IPA明朝"), "ipam.ttf", false},
      {"IPAPMincho", "ipamp.ttf", false},
      // No Japanese coverage or unknown: the IPA face of the same style.
      {"DejaVu Sans", "ipagp.ttf", true},
      {"DejaVu Serif", "ipamp.ttf", true},
      {"No Such Face", "ipagp.ttf", true},
      {plat::Utf8ToSjis("ＨＧ明朝Ｅ"), "ipamp.ttf", true},
      {"Some Mincho", "ipamp.ttf", true},
      {"@" + kMsGothic, "ipagp.ttf", true},
      {"", "ipagp.ttf", true},
      {"\x82", "ipagp.ttf", true},  // broken Shift-JIS
  };
  for (const Case& c : cases) {
    const std::optional<plat::FontFile> file = plat::ResolveFace(c.face);
    // Must stop the test here, since the lines below dereference the result.
    ASSERT_TRUE(file) << plat::SjisToUtf8(c.face);
    EXPECT_EQ(FileName(file->path), c.file) << plat::SjisToUtf8(c.face);
    EXPECT_EQ(file->fallback, c.fallback) << plat::SjisToUtf8(c.face);
    EXPECT_EQ(file->index, 0);
  }
  // The alias leads from an MS name to the IPA family that replaces it; a name that needs no
  // replacing gives an empty string.
  EXPECT_EQ(plat::FaceAlias(kMsPGothic), "IPAPGothic");
  EXPECT_EQ(plat::FaceAlias("IPAPGothic"), "");
}

TEST(SjisCharTest, MapsThroughCodePage932) {
  struct Case {
    std::string c;
    uint16_t code;
    char32_t unicode;
  } cases[] = {
      {"A", 0x41, U'A'},
      {kA, 0x82A0, U'あ'},
      {"\xb1", 0xB1, U'ｱ'},
      {"\x81\x60", 0x8160, U'～'},  // CP932: full-width tilde
      {"\x87\x40", 0x8740, U'①'},   // NEC row 13
      {"\x81", 0x81, 0},            // lone lead byte
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    // A two-byte character packs its lead byte into the high half, so 82 A0 becomes 0x82A0. A lead
    // byte without its trail keeps its own value, 0x81, which then maps to 0, as the empty text
    // does.
    EXPECT_EQ(plat::SjisCharCode(c.c), c.code);
    EXPECT_EQ(plat::SjisCharToUnicode(c.code), c.unicode) << std::hex << c.code;
  }
  EXPECT_EQ(plat::SjisCharToUnicode(0x4142), 0u);  // high byte not a lead byte
  // Only the first character of a longer text counts; the bytes 82 A2 are ignored.
  EXPECT_EQ(plat::SjisCharCode("\x82\xa0\x82\xa2"), 0x82A0);
}

class GlyphSourceTest : public FontsTest {
 protected:
  // Each test gets a fresh fixture, so it starts with no face selected and an empty cache. The
  // exact glyph count in the cache test relies on this.
  GlyphSource source;
};

TEST_F(GlyphSourceTest, MetricsFollowWindowsAscentAndDescent) {
  for (const std::string& face : {kMsPGothic, kMsPMincho, kMsGothic, kMsMincho}) {
    SCOPED_TRACE(plat::SjisToUtf8(face));
    // A negative height asks for the em size in pixels, so -120 must give a ppem of 120. The cell
    // height, ascent plus descent, may be larger.
    ASSERT_TRUE(source.Select(face, -30 * 4));
    const GlyphSource::Metrics big = source.GetMetrics();
    EXPECT_EQ(big.ppem, 120);
    EXPECT_GE(big.height, big.ppem);
    EXPECT_EQ(big.ascent + big.descent, big.height);
    EXPECT_GT(big.descent, 0);
    EXPECT_GE(big.maxWidth, source.Advance(kA));

    ASSERT_TRUE(source.Select(face, -30));
    const GlyphSource::Metrics small = source.GetMetrics();
    EXPECT_EQ(small.ppem, 30);
    // The small height is rounded to whole pixels, and an error of one pixel grows to four when
    // multiplied by 4.
    EXPECT_NEAR(small.height * 4, big.height, 4);

    // A positive height asks for the cell height.
    ASSERT_TRUE(source.Select(face, big.height));
    // Feeding the measured cell height back as a positive request must lead to the same size, give
    // or take one pixel of rounding.
    EXPECT_NEAR(source.GetMetrics().height, big.height, 1);
    EXPECT_NEAR(source.GetMetrics().ppem, 120, 1);
  }
}

TEST_F(GlyphSourceTest, RefusesHeightZeroAndHugeHeights) {
  for (int height : {0, -(GlyphSource::kMaxPixels + 1), -2000000000}) {
    EXPECT_FALSE(source.Select(kMsPGothic, height)) << height;
    // A refused request leaves nothing selected, yet the calls below must still work and give
    // zeros, and Render must still return a reference to an empty glyph.
    EXPECT_FALSE(source.HasSelection());
    EXPECT_EQ(source.GetMetrics().height, 0);
    EXPECT_EQ(source.Advance(kA), 0);
    const plat::Glyph& g = source.Render(kA);
    EXPECT_EQ(g.width * g.height, 0);
  }
}

// Rows and columns of ink of a glyph: {top, bottom, left, right}, inclusive.
std::array<int, 4> InkBox(const plat::Glyph& g) {
  // The box starts inside out, so the first ink pixel sets all four sides: a single one at x 3, y
  // 5 gives {5, 5, 3, 3}. A glyph without ink keeps -1 as its bottom, which the callers test for.
  std::array<int, 4> box{g.height, -1, g.width, -1};
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x)
      if (g.Ink(x, y)) box = {std::min(box[0], y), std::max(box[1], y), std::min(box[2], x), std::max(box[3], x)};
  return box;
}

TEST_F(GlyphSourceTest, RendersInkOnTheBaselineAtFourTimesTheSize) {
  ASSERT_TRUE(source.Select(kMsPMincho, -30 * 4));
  const GlyphSource::Metrics m = source.GetMetrics();
  const plat::Glyph& a = source.Render(kA);
  EXPECT_GT(a.advance, 0);
  EXPECT_EQ(a.advance, source.Advance(kA));
  EXPECT_EQ(a.height, m.height);
  EXPECT_GE(a.width, a.advance);
  // One byte per pixel, 0 or 1. The size is checked before InkBox walks over the whole glyph.
  ASSERT_EQ(a.bits.size(), static_cast<size_t>(a.width * a.height));
  EXPECT_TRUE(std::all_of(a.bits.begin(), a.bits.end(), [](uint8_t b) { return b <= 1; }));
  const std::array<int, 4> box = InkBox(a);
  ASSERT_GE(box[1], 0) << "no ink";
  // あ sits on the baseline, within the em, and is drawn large.
  EXPECT_GT(box[1] - box[0], m.ppem / 2);
  // Row 0 is the top of the cell, so the baseline lies at row ascent and the last row above it is
  // ascent - 1.
  EXPECT_LE(box[1], m.ascent + m.descent / 2);
  EXPECT_GE(box[1], m.ascent - m.descent);

  // A descender reaches below the baseline; a capital does not.
  const std::array<int, 4> g = InkBox(source.Render(uint16_t{'g'}));
  const std::array<int, 4> cap = InkBox(source.Render(uint16_t{'H'}));
  EXPECT_GT(g[1], m.ascent + 5);
  EXPECT_LE(cap[1], m.ascent);
  EXPECT_NEAR(cap[1], m.ascent - 1, 2);

  // The end of a text gives an empty character: no width, nothing drawn.
  EXPECT_EQ(source.Advance(std::string_view{}), 0);
  EXPECT_EQ(source.Render(std::string_view{}).width, 0);

  const plat::Glyph& space = source.Render(uint16_t{' '});
  EXPECT_GT(space.advance, 0);
  EXPECT_LT(InkBox(space)[1], 0);
}

// A character the face lacks (∑ of the NEC row 13 is missing from the IPA
// faces) is drawn from another installed font at the same size, on the same
// baseline; a character no font has keeps the face's empty-glyph box.
TEST_F(GlyphSourceTest, DrawsACharacterTheFaceLacksFromAnotherFont) {
  const uint16_t kSum = 0x8794;  // ∑
  const uint16_t kUserDefined = 0xF040;
  // Both values of the flag must find a font, because the loop below covers a Gothic and a Mincho
  // face.
  if (!plat::FindCoveringFont(U'\u2211', false) || !plat::FindCoveringFont(U'\u2211', true))
    GTEST_SKIP() << "no installed font has U+2211";
  if (plat::FindCoveringFont(U'\ue000', false) || plat::FindCoveringFont(U'\ue000', true))
    GTEST_SKIP() << "an installed font covers U+E000";
  for (const std::string& face : {kMsPGothic, kMsPMincho}) {
    SCOPED_TRACE(plat::SjisToUtf8(face));
    ASSERT_TRUE(source.Select(face, -30 * 4));
    const GlyphSource::Metrics m = source.GetMetrics();
    // Copies the pixels, so the comparison doesn't depend on this glyph staying in the cache while
    // the next one is drawn.
    const std::vector<uint8_t> box = source.Render(kUserDefined).bits;
    const plat::Glyph& sum = source.Render(kSum);
    EXPECT_NE(sum.bits, box) << "drawn as the empty-glyph box";
    EXPECT_EQ(sum.height, m.height);
    EXPECT_GT(sum.advance, m.ppem / 4);
    EXPECT_EQ(source.Advance(kSum), sum.advance);
    const std::array<int, 4> ink = InkBox(sum);
    ASSERT_GE(ink[1], 0) << "no ink";
    EXPECT_GT(ink[1] - ink[0], m.ppem / 3);
    // On the baseline; a large operator may reach a little below it.
    EXPECT_GE(ink[1], m.ascent - m.ppem / 6);
    EXPECT_LE(ink[1], m.ascent + m.ppem / 4);
  }
}

TEST_F(GlyphSourceTest, CachesGlyphsPerFaceAndSize) {
  ASSERT_TRUE(source.Select(kMsPGothic, -120));
  // Equal addresses show that a glyph came from the cache and wasn't drawn again. The pointer is
  // read after later Select and Render calls, so cached glyphs must not move when others are
  // added.
  const plat::Glyph* first = &source.Render(kA);
  EXPECT_EQ(&source.Render(kA), first);
  ASSERT_TRUE(source.Select(kMsPGothic, -30));
  const plat::Glyph* small = &source.Render(kA);
  EXPECT_NE(small, first);
  EXPECT_LT(small->height, first->height);
  ASSERT_TRUE(source.Select(kMsPMincho, -120));
  EXPECT_NE(&source.Render(kA), first);
  ASSERT_TRUE(source.Select(kMsPGothic, -120));
  EXPECT_EQ(&source.Render(kA), first);
  // Gothic at 120, Gothic at 30 and Mincho at 120; going back to the first selection adds nothing.
  EXPECT_EQ(source.CachedGlyphCount(), 3u);
}

TEST_F(GlyphSourceTest, CacheStaysBoundedAndKeepsRecentGlyphs) {
  ASSERT_TRUE(source.Select(kMsGothic, -8));
  // Kanji rows 0x889F..: more distinct characters than the cache holds.
  std::vector<uint16_t> codes;
  // Each lead byte gives 188 codes, the trails 40 to FC without 7F. The size is tested only
  // between lead bytes, so the list may run past the 300 extra.
  for (int lead = 0x89; codes.size() < GlyphSource::kGlyphCacheSize + 300; ++lead)
    for (int trail = 0x40; trail <= 0xFC; ++trail)
      if (trail != 0x7F) codes.push_back(static_cast<uint16_t>(lead << 8 | trail));
  const plat::Glyph* last = nullptr;
  for (uint16_t c : codes) {
    last = &source.Render(c);
    EXPECT_LE(source.CachedGlyphCount(), GlyphSource::kGlyphCacheSize);
  }
  // The glyph drawn last must survive any eviction that its own insertion caused.
  EXPECT_EQ(&source.Render(codes.back()), last);
  // Making room must not throw away nearly everything: more than a quarter of the capacity is
  // still filled at the end.
  EXPECT_GT(source.CachedGlyphCount(), GlyphSource::kGlyphCacheSize / 4);
}

TEST_F(GlyphSourceTest, ProportionalAndFixedAdvances) {
  ASSERT_TRUE(source.Select(kMsPGothic, -30));
  const int i = source.Advance(uint16_t{'i'}), w = source.Advance(uint16_t{'W'});
  const int a = source.Advance(kA), kanji = source.Advance("\x8a\xbf");  // 漢
  EXPECT_GT(i, 0);
  EXPECT_LT(i, w);
  // For whole numbers this means that W is at most as wide as a kanji.
  EXPECT_LT(w, kanji + 1);
  EXPECT_GT(a, 30 / 2);
  EXPECT_LE(a, 30);
  EXPECT_NEAR(kanji, 30, 1);

  ASSERT_TRUE(source.Select(kMsGothic, -30));
  // In the fixed face a single-byte character takes half the em, 15 of 30 pixels, and a two-byte
  // one takes all of it.
  EXPECT_EQ(source.Advance(uint16_t{'i'}), 15);
  EXPECT_EQ(source.Advance(uint16_t{'W'}), 15);
  EXPECT_EQ(source.Advance("\xb1"), 15);  // half-width ｱ
  EXPECT_EQ(source.Advance(kA), 30);
}

TEST_F(GlyphSourceTest, StampClipsAtEveryEdge) {
  ASSERT_TRUE(source.Select(kMsPMincho, -120));
  const plat::Glyph& g = source.Render(kA);
  // The stride leaves four spare bytes after each row of 100, and the buffer gets one row more
  // than H, so a write past the right or bottom edge shows up as a changed byte.
  constexpr int W = 100, H = 90, Stride = 104;
  // The first place cuts the glyph at the left and top. The second runs over the bottom, as the
  // cell is at least 120 rows high. The last starts below all 90 rows and must draw nothing.
  for (auto [x, y] : {std::pair{-5, -7}, {40, 30}, {-200, 0}, {0, 200}}) {
    std::vector<uint8_t> buf(Stride * (H + 1), 255);
    plat::StampGlyph(g, buf.data(), W, H, Stride, x, y);
    for (int row = 0; row <= H; ++row)
      for (int col = 0; col < Stride; ++col) {
        const bool inside = row < H && col < W;
        // Ink is stamped as 0 and everything else keeps its 255. The coordinates passed to Ink can
        // lie outside the glyph, such as -40 for column 0 with x at 40, so Ink has to answer false
        // there.
        const uint8_t want = inside && g.Ink(col - x, row - y) ? 0 : 255;
        ASSERT_EQ(buf[row * Stride + col], want) << x << "," << y << " at " << col << "," << row;
      }
  }
}

}  // namespace
