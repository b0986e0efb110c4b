// Decoded pictures kept by file: what a later load gives must be what a
// fresh decode of the file gives, whatever happened to the file between.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "engine/picture_cache.h"
#include "graphics/pemlib2002.h"
#include "platform/paths.h"
#include "support/png_writer.h"

namespace {

using testing_support::PngBytes;
using testing_support::Rgba;

// Empty bitmaps of equal size and format match without their bits being read. Otherwise whole rows
// of Stride() bytes are compared, so any padding at a row's end must match too.
bool SamePixels(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat())
    return false;
  return a.Empty() || std::memcmp(a.Bits(), b.Bits(), a.Stride() * size_t(a.Height())) == 0;
}

// A picture whose pixels depend on `seed`, so versions of a file differ.
std::string Picture(int w, int h, int seed, bool alpha) {
  return PngBytes(w, h, [&](int x, int y) {
    // The casts wrap modulo 256. At pixel (0, 0), seed 1 gives 1, 1, 7, 0 and seed 9 gives 9, 9,
    // 63, 0, so two versions of one size still differ.
    return Rgba{uint8_t(x + seed), uint8_t(y * 3 + seed), uint8_t(seed * 7), uint8_t(x ^ y)};
  }, alpha);
}

class PictureCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/picture_cache_XXXXXX";
    // mkdtemp writes the final name over the X's, which is why the template is a local array and
    // not a pointer to a literal.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // rmdir removes only an empty folder, so a file name newly used by a test must be added here.
    // Names that were not written just make remove fail, which is ignored.
    for (const char* n : {"a.png", "b.png", "c.png", "d.png", "big.png", "new.png"})
      std::remove((dir_ + "/" + n).c_str());
    rmdir(dir_.c_str());
  }
  std::string Path(const char* name) const { return dir_ + "/" + name; }
  void Write(const char* name, const std::string& bytes) {
    ASSERT_TRUE(plat::WriteWholeFile(Path(name), bytes));
  }
  void SetTime(const char* name, long sec) {
    const timespec t[2] = {{sec, 0}, {sec, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, Path(name).c_str(), t, 0), 0);
  }
  // Loads through the cache and checks the result against a plain decode;
  // returns whether the file was decoded.
  bool LoadAndCompare(const char* name, bool alpha) {
    const std::string path = Path(name);
    bool decoded = false;
    TBitmap img, mask;
    const bool ok = cache_.Load(path, alpha ? 1 : 0, alpha,
                                [&](TBitmap& i, TBitmap& m) {
                                  // This flag is how the tests tell a decode from a kept picture;
                                  // it is set even when the decode then fails.
                                  decoded = true;
                                  return alpha ? LoadPngAlphaFile(path, i, m)
                                               : LoadPngFile(path, i);
                                },
                                img, mask);
    // The plain decode runs after the cached load, on the same state of the file. Without alpha
    // neither side passes its mask to a decoder, so two default masks are compared.
    TBitmap plainImg, plainMask;
    const bool plainOk =
        alpha ? LoadPngAlphaFile(path, plainImg, plainMask) : LoadPngFile(path, plainImg);
    EXPECT_EQ(ok, plainOk) << name;
    EXPECT_TRUE(SamePixels(img, plainImg)) << name;
    EXPECT_TRUE(SamePixels(mask, plainMask)) << name;
    return decoded;
  }
  std::string dir_;
  // Each test gets its own fixture object, so the cache starts empty.
  TPictureCache cache_;
};

TEST_F(PictureCacheTest, AnUnchangedFileIsDecodedOnceAndAChangedOneAgain) {
  Write("a.png", Picture(20, 10, 1, false));
  Write("b.png", Picture(20, 10, 2, true));
  Write("c.png", Picture(8, 8, 3, false));
  Write("d.png", Picture(8, 8, 4, false));
  Write("big.png", Picture(1100, 800, 5, true));
  SetTime("a.png", 1000);
  struct Step {
    const char* what;
    std::function<void()> change;
    const char* name;
    bool alpha;
    bool decoded;
  };
  // The steps share one cache and folder, so each expected value depends on the steps before it;
  // inserting or reordering steps can change later results.
  const Step steps[] = {
      {"first load", nullptr, "a.png", false, true},
      {"again", nullptr, "a.png", false, false},
      {"with its alpha", nullptr, "b.png", true, true},
      {"with its alpha again", nullptr, "b.png", true, false},
      {"other size", [&] { Write("a.png", Picture(40, 30, 1, false)); SetTime("a.png", 1000); },
       "a.png", false, true},
      {"new version, new time", [&] { Write("a.png", Picture(40, 30, 9, false)); },
       "a.png", false, true},
      {"replaced by another file of the same time",
       [&] {
         // Picture dimensions and both timestamps equal those of the old a.png, so neither can
         // reveal the swap. The times are copied before the rename, which keeps them.
         Write("new.png", Picture(40, 30, 8, false));
         struct stat st;
         ASSERT_EQ(stat(Path("a.png").c_str(), &st), 0);
         const timespec t[2] = {st.st_atim, st.st_mtim};
         ASSERT_EQ(utimensat(AT_FDCWD, Path("new.png").c_str(), t, 0), 0);
         ASSERT_EQ(std::rename(Path("new.png").c_str(), Path("a.png").c_str()), 0);
       },
       "a.png", false, true},
      {"replaced version kept", nullptr, "a.png", false, false},
      {"third picture", nullptr, "c.png", false, true},
      {"fourth picture pushes out the oldest", nullptr, "d.png", false, true},
      {"pushed out", nullptr, "b.png", true, true},
      {"most recent kept", nullptr, "d.png", false, false},
      {"too large to keep", nullptr, "big.png", true, true},
      {"too large, again", nullptr, "big.png", true, true},
      {"broken file", [&] { Write("c.png", "not a picture"); }, "c.png", false, true},
      {"broken file is not kept", nullptr, "c.png", false, true},
      {"missing file", [&] { std::remove(Path("d.png").c_str()); }, "d.png", false, true},
  };
  for (const Step& s : steps) {
    // A nullptr change makes an empty std::function, which would throw if called.
    if (s.change) s.change();
    EXPECT_EQ(LoadAndCompare(s.name, s.alpha), s.decoded) << s.what;
    EXPECT_LE(cache_.Count(), TPictureCache::kMaxEntries) << s.what;
  }
}

// As the plain loaders do: a failed load leaves the bitmaps as they were,
// and a load without a mask leaves the mask alone, kept or not.
TEST_F(PictureCacheTest, BitmapsNotLoadedAreLeftAlone) {
  Write("a.png", Picture(6, 4, 1, false));
  // The sizes 3x3 and 5x5 differ from the 6x4 file, so a width alone shows whether a bitmap was
  // replaced.
  const TBitmap oldMask(3, 3, pf8bit), oldImg(5, 5);
  for (int pass = 0; pass < 2; ++pass) {
    // Fresh copies for each pass keep the first pass's result from hiding a second load that fills
    // nothing.
    TBitmap img = oldImg, mask = oldMask;
    ASSERT_TRUE(cache_.Load(Path("a.png"), 0, false,
                            [&](TBitmap& i, TBitmap&) { return LoadPngFile(Path("a.png"), i); },
                            img, mask));
    EXPECT_EQ(img.Width(), 6) << pass;
    EXPECT_EQ(mask.Width(), 3) << pass;
  }
  TBitmap img = oldImg, mask = oldMask;
  // A mask is asked for here, so both bitmaps could be overwritten, yet the failing decoder must
  // leave both alone.
  EXPECT_FALSE(cache_.Load(Path("c.png"), 0, true, [](TBitmap&, TBitmap&) { return false; }, img,
                           mask));
  EXPECT_EQ(img.Width(), 5);
  EXPECT_EQ(mask.Width(), 3);
}

}  // namespace
