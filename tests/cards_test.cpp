// Scene cards: ids and the cards in hand, one-line fields, blocks, the two
// ways of collecting the fields, and the composer's detail view and slot row.
#include <gtest/gtest.h>

#include <random>

#include "authoring/card_composer.h"
#include "authoring/cards.h"
#include "support/harness.h"

using namespace testing_support;

namespace {

// Fixture for the tests that need card files on disk and a form to read them; the CardFieldsTest
// cases work on strings in memory and do without it.
class CardsTest : public ::testing::Test {
 protected:
  CardsTest() { dir.Write("emotion/Start.ybk", "#START\r\n"); }
  // Takes the whole file name, extension included, so a test can also write names that must not
  // count as cards.
  void Card(const std::string& name, const std::string& text) {
    dir.Write("emotion/Brenic/" + name, text);
  }
  // The order of these members matters: g is built from the path dir supplies, and f refers into
  // g. Destruction runs in reverse, so the game goes before its folder.
  TempGame dir;
  Game g{dir.AppDir()};
  TMainForm& f = g.form();
};

// Length alone decides nothing: 22 digits that are mostly leading zeros still give 7, while twenty
// nines must give -1 rather than wrap into some valid number.
TEST(CardFieldsTest, CardNumbersArePlainDecimalsUpTo10400) {
  const struct {
    const char* id;
    int32_t number;
  } cases[] = {{"0", 0},       {"0012", 12}, {"10400", 10400}, {"10401", -1},
               {"-1", -1},     {"+5", -1},   {" 5", -1},       {"abc", -1},
               {"", -1},       {"12a", -1},  {"99999999999999999999", -1},
               {"0000000000000000000007", 7}};
  for (const auto& c : cases) EXPECT_EQ(cards::CardNumber(c.id), c.number) << c.id;
}

// The tags must sit at the very start and end of the line and match in case. A missing field and
// an empty one both give "", so a caller cannot tell them apart.
TEST(CardFieldsTest, FieldLinesNeedBothTagsExactly) {
  const struct {
    const char* line;
    const char* tag;
    const char* value;
  } cases[] = {
      {"<title>Wren</title>", "title", "Wren"},
      {"<title></title>", "title", ""},
      {" <title>Wren</title>", "title", ""},
      {"<title>Wren</title> ", "title", ""},
      {"<Title>Wren</Title>", "title", ""},
      {"<title>Wren", "title", ""},
      {"<title>", "title", ""},
      {"<view>a</view>", "title", ""},
      {"<xtox>A to B</xtox>", "xtox", "A to B"},
      {"<feel><b></feel>", "feel", "<b>"},
  };
  for (const auto& c : cases) EXPECT_EQ(cards::FieldValue(c.line, c.tag), c.value) << c.line;
}

TEST(CardFieldsTest, BlocksTakeTheLinesBetweenTheFirstOpeningAndItsClosing) {
  // Text after a tag on its own line is dropped, so "<plot> dropped" opens the block and "</plot>
  // more" closes it. A second "<plot>" inside is plain content, and the later block with "second"
  // is ignored.
  const cards::Lines card = {"<plot> dropped", "  one", "", "<plot>", "</plot> more",
                             "<plot>",         "second"};
  cards::Lines block;
  EXPECT_TRUE(cards::ExtractBlock("plot", card, block));
  EXPECT_EQ(block, (cards::Lines{"  one", "", "<plot>"}));
  // No opening line: empty, no complaint.
  EXPECT_TRUE(cards::ExtractBlock("keyword", card, block));
  // The three lines from the previous call must be gone: the output is emptied even when no block
  // is found.
  EXPECT_TRUE(block.empty());
  // Never closed: everything after the opening line, reported.
  EXPECT_FALSE(cards::ExtractBlock("plot", {"x", "<plot>", "a", "b"}, block));
  EXPECT_EQ(block, (cards::Lines{"a", "b"}));
}

TEST(CardFieldsTest, FirstValuesAndDetailScanDifferOnRepeatedTags) {
  const std::string blank = Sj("　");
  const cards::Lines twoTitles = {"<title>A</title>", "<title>B</title>"};
  EXPECT_EQ(cards::FirstValues(twoTitles, blank).Title, "A");
  EXPECT_EQ(cards::DetailValues(twoTitles, blank).Title, "B");
  EXPECT_EQ(cards::DetailValues(twoTitles, blank).View, blank);

  // The detail scan stops after the fourth line carrying a value.
  const cards::Lines five = {"<title>T1</title>", "<view>V</view>", "<title>T2</title>",
                             "<feel>F</feel>", "<xtox>X</xtox>"};
  // Lines are counted, not fields: T1, V, T2 and F make four, so the xtox line is never reached
  // although only three fields are filled.
  const cards::Fields d = cards::DetailValues(five, blank);
  EXPECT_EQ(d.Title, "T2");
  EXPECT_EQ(d.Feel, "F");
  EXPECT_EQ(d.XtoX, blank);
  const cards::Fields r = cards::FirstValues(five, blank);
  EXPECT_EQ(r.Title, "T1");
  EXPECT_EQ(r.XtoX, "X");
  // Empty values leave the blank text.
  EXPECT_EQ(cards::FirstValues({"<title></title>"}, blank).Title, blank);
}

// The word すべて matches even an empty value, while an empty word matches nothing.
TEST(CardFieldsTest, WordMatchingFoldsOnlyAsciiLettersCharacterByCharacter) {
  const struct {
    std::string word, value;
    bool match;
  } cases[] = {
      {"abc", "xABCx", true},
      {Sj("すべて"), "", true},
      {"", "anything", false},
      {Sj("ａｂｃ"), Sj("xａｂｃ"), true},
      {Sj("ａｂｃ"), Sj("ＡＢＣ"), false},
      {Sj("ａｂｃ"), "abc", false},
      // "ア" is 83 41 and "ヂ" 83 61: a letter never matches a trail byte,
      // and a trail byte is never folded.
      {"a", Sj("ア"), false},
      {"a", Sj("ヂ"), false},
      {"A", Sj("ア"), false},
      {Sj("ヂ"), Sj("ア"), false},
      {"a", Sj("ヂa"), true},
      {Sj("ア"), Sj("xアイ"), true},
      // "ポ" is 83 7C: '|' inside it is no match; a word that ends inside a
      // character is none either.
      {"|", Sj("ポ"), false},
      {"x\x83", Sj("xア"), false},
      {Sj("ンア"), Sj("ンア"), true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cards::WordMatches(c.word, c.value), c.match) << c.word << " / " << c.value;
}

TEST_F(CardsTest, CardsInHandNeedTheirFlagAndAPlainNumberName) {
  for (const char* name : {"0012.bnc", "9.bnc", "10.bnc", "100.bnc", "abc.bnc", "10401.bnc",
                           "-1.bnc", "7.txt", "8.BNC", "11.bnc"})
    Card(name, "<title>t</title>\r\n");
  std::filesystem::create_directories(dir.root / "emotion/Brenic/5.bnc");
  // Flag 11 stays unset, which alone keeps 11.bnc out. 7.txt and the folder 5.bnc have their flags
  // and still must not be listed.
  for (int n : {12, 9, 10, 100, 7, 8, 5}) f.MesFlags[n] = 1;
  cards::Lines ids;
  cards::EnumCards(f.DataDir + "Brenic", ".bnc", f.MesFlags, ids);
  cards::SortCardIds(ids);
  // Ids keep their leading zeros and sort as text, so "100" comes before "8". 8.BNC is listed, as
  // the extension matches in either case.
  EXPECT_EQ(ids, (cards::Lines{"0012", "10", "100", "8", "9"}));

  ids.clear();
  // A folder that does not exist yields no cards and must not throw.
  cards::EnumCards(f.DataDir + "NoSuchFolder\\", ".bnc", f.MesFlags, ids);
  EXPECT_TRUE(ids.empty());
}

TEST_F(CardsTest, MalformedCardFilesAreReadSafely) {
  // Binary noise, NUL bytes, lone CRs and a half double-byte character.
  std::mt19937 rng(7);
  // The fixed seed gives the same 4096 bytes on each run, so a failure can be repeated.
  std::string noise;
  for (int i = 0; i < 4096; ++i) noise += char(rng() & 0xFF);
  Card("1.bnc", noise);
  Card("2.bnc", std::string("<title>\x82", 8));
  // The explicit length keeps the bytes after the NUL, which would otherwise end the literal.
  Card("3.bnc", std::string("<plot>\r\r\n\n\0<title>x</title>", 27));
  for (int n : {1, 2, 3}) f.MesFlags[n] = 1;
  TCardComposer c(f);
  for (const char* id : {"1", "2", "3"}) {
    c.ShowCardDetail(id);
    c.FillSlotRow(0, id);
  }
  // This is what card 3, shown last, leaves behind: the title behind its NUL is not taken. Cards 1
  // and 2 only have to be read without a crash.
  EXPECT_EQ(c.DetailTitle, Sj("　"));
}

TEST_F(CardsTest, DetailViewAndSlotRowUseTheDetailScan) {
  Card("0012.bnc",
       "<title>A</title>\r\n<view>V</view>\r\n<title>B</title>\r\n<feel>F</feel>\r\n"
       "<xtox>X</xtox>\r\n<plot>\r\n\tline one\r\n\r\n</plot>\r\n<keyword>\r\nk1\r\n</keyword>\r\n");
  TCardComposer c(f);
  c.ShowCardDetail("0012");
  EXPECT_EQ(c.DetailTitle, "B");
  EXPECT_EQ(c.DetailView, "V");
  EXPECT_EQ(c.DetailFeel, "F");
  // The lines A, V, B and F use up the four values of the scan, so X is not shown.
  EXPECT_EQ(c.DetailXtoX, Sj("　"));
  EXPECT_EQ(c.DetailPlot, (cards::Lines{"\tline one", ""}));
  EXPECT_EQ(c.DetailKeyword, (cards::Lines{"k1"}));
  c.FillSlotRow(1, "0012");
  EXPECT_EQ(c.SlotRows[1], (std::vector<std::string>{"B", "V", "F", Sj("　")}));

  // A vanished card shows blanks and empty blocks.
  c.ShowCardDetail("12");
  EXPECT_EQ(c.DetailTitle, Sj("　"));
  EXPECT_TRUE(c.DetailPlot.empty());
  EXPECT_TRUE(g.presenter.boxes.empty());
}

TEST_F(CardsTest, AnUnclosedBlockIsReportedAtEachExtraction) {
  Card("4.bnc", "<title>T</title>\r\n<plot>\r\nrest\r\nof card\r\n");
  TCardComposer c(f);
  c.ShowCardDetail("4");
  c.ShowCardDetail("4");
  // One box for each showing: the unclosed plot is reported, the absent keyword block is not.
  ASSERT_EQ(g.presenter.boxes.size(), 2u);
  EXPECT_EQ(g.presenter.boxes[0].text, Sj("閉じるタグがみつかりません"));
  EXPECT_EQ(g.presenter.boxes[0].kind, IPresenter::BoxKind::Information);
  EXPECT_EQ(c.DetailPlot, (cards::Lines{"rest", "of card"}));
}

}  // namespace
