// The memo editor's text rules, notes files, search matching and the search
// dialogs' stored settings.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "authoring/memo_search.h"
#include "authoring/memo_text.h"
#include "platform/sjis.h"
#include "support/harness.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// A folder of its own for each test, removed with its contents at the end. The random number in
// the name keeps tests that run side by side apart.
class TempDir {
 public:
  TempDir() : root(fs::temp_directory_path() / ("memo_test_" + std::to_string(std::random_device{}()))) {
    fs::create_directories(root);
  }
  ~TempDir() {
    // The overload with an error code is used so that a failed removal cannot throw out of the
    // destructor.
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // Shift-JIS folder string ending in '\'.
  std::string Dir() const { return plat::Utf8ToSjis(root.string()) + "\\"; }
  std::string Read(const std::string& name) const {
    // Binary mode keeps the bytes as they are, so the tests can check CR LF exactly.
    std::ifstream in(root / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void Write(const std::string& name, const std::string& bytes) const {
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the next line reads it.
    std::ofstream(root / name, std::ios::binary) << bytes;
  }
  fs::path root;
};

TEST(MemoTopics, HeadingsNeedMatchingTagsAtBothEnds) {
  // Level 0 means that the line is no heading. The tags must stand at the very ends of the line,
  // so one blank before or after spoils it. Both digits must agree and lie within 1 to 6, while
  // the case of the H does not matter and the title may be empty.
  const struct {
    const char* line;
    int level;
  } cases[] = {
      {"<H3>Plot</H3>", 3},   {"<h3>Plot</H3>", 3},   {" <h3>Plot</h3>", 0},
      {"<h3>Plot</h3> ", 0},  {"<h1></h1>", 1},       {"<h2>a</h3>", 0},
      {"<h6>x</h6>", 6},      {"<h7>x</h7>", 0},      {"<h1>", 0},
      {"", 0},                {"<h1>/h1>", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(memo::HeadingLevel(c.line), c.level) << c.line;

  const std::vector<std::string> lines = {"<H3>Plot</H3>", "text", "<h1></h1>",
                                          Sj("<h2>登場人物</h2>"), " <h1>no</h1>"};
  const auto topics = memo::BuildTopics(lines);
  ASSERT_EQ(topics.size(), 3u);
  EXPECT_EQ(topics[0].entry, "3   Plot");
  EXPECT_EQ(topics[0].line, 0);
  EXPECT_EQ(topics[1].entry, "1 ");
  EXPECT_EQ(topics[1].line, 2);
  EXPECT_EQ(topics[2].entry, Sj("2  登場人物"));
  EXPECT_EQ(topics[2].line, 3);
}

TEST(MemoTopics, SampleMemoListsItsHeading) {
  const auto sample = memo::SampleMemo();
  // Pins the length of the built-in sample, which has exactly one heading in its 16 lines.
  ASSERT_EQ(sample.size(), 16u);
  EXPECT_EQ(sample[4], Sj("\"【\"と\"】\"で囲むと強調表示されます。"));
  const auto topics = memo::BuildTopics(sample);
  ASSERT_EQ(topics.size(), 1u);
  EXPECT_EQ(topics[0].entry, "1 tree Memo");
}

TEST(MemoQuotes, RecentBlockHoldsTheLastTenEntries) {
  EXPECT_EQ(memo::RecentQuoteBlock({}), "<quote>\r\n</quote>");
  // An empty entry is kept as an empty line, not skipped.
  EXPECT_EQ(memo::RecentQuoteBlock({"a", "", "b", "c"}), "<quote>\r\na\r\n\r\nb\r\nc\r\n</quote>");
  std::vector<std::string> log;
  for (int i = 0; i < 30; ++i) log.push_back(std::to_string(i));
  std::string want = "<quote>\r\n";
  // Of 30 entries the last ten are 20 to 29, in their old order with the newest last.
  for (int i = 20; i < 30; ++i) want += std::to_string(i) + "\r\n";
  EXPECT_EQ(memo::RecentQuoteBlock(log), want + "</quote>");
}

TEST(MemoInserts, HeadingsAndDateStamps) {
  // A selection without a line break at its end gets a break before the heading, so that the
  // heading stands on a line of its own. A selection that ends in a break gets none, and its own
  // break is dropped from the title.
  EXPECT_EQ(memo::HeadingText(2, "word"), "\r\n<h2>word</h2>\r\n");
  EXPECT_EQ(memo::HeadingText(3, "line\r\n"), "<h3>line</h3>\r\n");
  EXPECT_EQ(memo::HeadingText(1, ""), "\r\n<h1></h1>\r\n");
  // A lone LF is dropped whole, never more than the selection holds.
  EXPECT_EQ(memo::HeadingText(1, "\n"), "<h1></h1>\r\n");
  // Breaks of notes written elsewhere go whole, and only they.
  EXPECT_EQ(memo::HeadingText(3, "line\n"), "<h3>line</h3>\r\n");
  EXPECT_EQ(memo::HeadingText(3, "line\r"), "<h3>line</h3>\r\n");

  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so month 0 must come out as 01. The single
  // digits check the padding with zeros.
  t.tm_year = 2024 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 3;
  t.tm_sec = 9;
  EXPECT_EQ(memo::DateStamp(t), "<!--2024/01/05 07:03:09-->");
  const std::string now = memo::DateStampNow();
  // The time itself changes from run to run, so only the length is compared.
  EXPECT_EQ(now.size(), std::string("<!--yyyy/mm/dd hh:mm:ss-->").size());
}

TEST(MemoFiles, LinesRoundTripWithCrLfAndReplaceTheFileWhole) {
  TempDir d;
  const std::string path = d.Dir() + "Memo.txt";
  std::vector<std::string> lines;
  // A file that does not exist is told apart from one that cannot be read.
  EXPECT_EQ(memo::ReadLinesFile(path, lines), memo::ReadResult::Missing);

  // In Shift-JIS the second byte of both characters before the backslash is 0x5C, the code of the
  // backslash itself, so code that works on single bytes would spoil this line. The empty last
  // entry must survive as well.
  const std::vector<std::string> notes = {Sj("<h1>メモ</h1>"), "", Sj("ソ表\\"), ""};
  ASSERT_TRUE(memo::WriteLinesFile(path, notes));
  // Every line is closed by CR LF, so the empty last line shows up as one more CR LF at the end of
  // the file.
  EXPECT_EQ(d.Read("Memo.txt"), Sj("<h1>メモ</h1>\r\n\r\nソ表\\\r\n\r\n"));
  ASSERT_EQ(memo::ReadLinesFile(path, lines), memo::ReadResult::Read);
  EXPECT_EQ(lines, notes);

  // Mixed line ends read as lines; no temporary file is left behind.
  d.Write("Memo.txt", "a\rb\nc\r\nd");
  ASSERT_EQ(memo::ReadLinesFile(path, lines), memo::ReadResult::Read);
  // CR, LF and CR LF each end one line, and the CR LF is not read as two. The last line counts
  // although nothing closes it.
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "d"}));
  ASSERT_TRUE(memo::WriteLinesFile(path, {}));
  // Writing no lines leaves an existing file with zero bytes; the old content is gone.
  EXPECT_EQ(d.Read("Memo.txt"), "");
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(d.root)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
}

TEST(MemoFiles, FailuresReportAndKeepWhatExists) {
  TempDir d;
  std::vector<std::string> lines;
  // A folder in the file's place cannot be read and is not replaced.
  fs::create_directories(d.root / "Memo.txt");
  // The path exists but cannot be read as a file, so the result is Failed and not Missing.
  EXPECT_EQ(memo::ReadLinesFile(d.Dir() + "Memo.txt", lines), memo::ReadResult::Failed);
  EXPECT_FALSE(memo::WriteLinesFile(d.Dir() + "Memo.txt", {"x"}));
  EXPECT_TRUE(fs::is_directory(d.root / "Memo.txt"));
  // A missing folder is an error, unless created first with its parents.
  const std::string deep = d.Dir() + "a\\b\\c\\";
  EXPECT_FALSE(memo::WriteLinesFile(deep + "Memo.old", {"x"}));
  // One call creates the whole chain of folders. The backslashes of the path become real folder
  // levels on the host, as the check with separate names shows.
  ASSERT_TRUE(memo::ForceDirectories(deep));
  EXPECT_TRUE(memo::WriteLinesFile(deep + "Memo.old", {"x"}));
  EXPECT_TRUE(fs::is_regular_file(d.root / "a" / "b" / "c" / "Memo.old"));
}

// ---------------------------------------------------------------------------

struct FindCase {
  // One search with its expected hit. The positions count bytes and not characters, so a
  // full-width letter takes two. Without soDown in the options the search runs backward.
  const char* name;
  std::string text;
  std::string pattern;
  uint16_t options;
  size_t from;
  bool found;
  size_t start, length;
};

TEST(MemoSearch, OptionsOnShiftJisText) {
  using namespace memo;
  const uint16_t D = soDown;
  const std::string sjA = Sj("ａｂｃ");  // full-width
  // A forward hit may start at the given position; a backward hit must start before it but may
  // reach past it: from 3 in "abcdef", "cde" is found at 2. Ignored breaks and blanks inside a hit
  // count towards its length: "b", CR, LF, "c" is 4 bytes, and the hit with a blank and a
  // full-width blank is 1 + 1 + 1 + 2 + 1 = 6.
  const FindCase cases[] = {
      {"plain forward", "abc abc", "abc", D, 0, true, 0, 3},
      {"forward from the middle", "abc abc", "abc", D, 1, true, 4, 3},
      {"forward from a hit's start", "abc abc", "abc", D, 4, true, 4, 3},
      {"backward takes the last before from", "abc abc", "abc", 0, 7, true, 4, 3},
      {"backward skips a hit starting at from", "abc abc", "abc", 0, 4, true, 0, 3},
      {"backward at the start finds nothing", "abc abc", "abc", 0, 0, false, 0, 0},
      {"case ignored", "xABCx", "abc", D, 0, true, 1, 3},
      {"case kept", "xABCx", "abc", D | soMatchCase, 0, false, 0, 0},
      {"full-width case ignored", Sj("ＡＢＣ"), sjA, D, 0, true, 0, 6},
      {"full-width case kept", Sj("ＡＢＣ"), sjA, D | soMatchCase, 0, false, 0, 0},
      {"widths differ", "abc", sjA, D, 0, false, 0, 0},
      {"widths folded", "xabc", sjA, D | soNoMatchZenkaku, 0, true, 1, 3},
      {"half-width kana folded", Sj("ｶﾀｶﾅ"), Sj("カタカナ"), D | soNoMatchZenkaku, 0, true, 0, 4},
      {"half-width kana differ", Sj("ｶﾀｶﾅ"), Sj("カタカナ"), D, 0, false, 0, 0},
      {"whole word rejects inside a word", "concat cat", "cat", D | soWholeWord, 0, true, 7, 3},
      {"whole word next to kana", Sj("猫cat。"), "cat", D | soWholeWord, 0, true, 2, 3},
      {"line break blocks a match", "ab\r\ncd", "bc", D, 0, false, 0, 0},
      {"line break ignored", "ab\r\ncd", "bc", D | soIncludeCRLF | soIncludeSpace, 0, true, 1, 4},
      {"blanks ignored on both sides", Sj("a b　c"), "a bc",
       D | soIncludeCRLF | soIncludeSpace, 0, true, 0, 6},
      {"a hit never starts on a skipped blank", " ab", "ab", D | soIncludeSpace, 0, true, 1, 2},
      // 0x83 0x5C is one character: its trail byte is no backslash.
      {"trail byte is no backslash", Sj("ソ"), "\\", D, 0, false, 0, 0},
      {"trail byte is no at sign", Sj("ァ@"), "@", D, 0, true, 2, 1},
      {"kanji found", Sj("今日は表示"), Sj("表示"), D, 0, true, 6, 4},
      {"kanji backward", Sj("表示と表示"), Sj("表示"), 0, 10, true, 6, 4},
      {"forward from the middle of a later line", "cat\r\ncat cat", "cat", D, 6, true, 9, 3},
      {"forward from inside a CR LF", "ab\r\ncd", "\ncd", D, 3, true, 3, 3},
      {"backward over several lines", "cat\r\nx\r\ny\r\n", "cat", 0, 12, true, 0, 3},
      {"backward between lone CRs", "cat\rdog\rcat\rx", "cat", 0, 13, true, 8, 3},
      {"backward hit reaching past from", "abcdef", "cde", 0, 3, true, 2, 3},
      {"backward hit reaching into the next lines", "ab\r\ncd xx", "bc",
       soIncludeCRLF | soIncludeSpace, 9, true, 1, 4},
      {"whole word at a line start", "x\r\ncat", "cat", D | soWholeWord, 0, true, 3, 3},
      {"whole word at a line end backward", "cat\r\nx", "cat", soWholeWord, 6, true, 0, 3},
      {"empty pattern refused", "abc", "", D, 0, false, 0, 0},
      {"only skipped characters refused", "a  b", "  ", D | soIncludeSpace, 0, false, 0, 0},
  };
  for (const auto& c : cases) {
    SearchHit hit;
    EXPECT_EQ(FindText(c.text, c.pattern, c.options, c.from, hit), c.found) << c.name;
    // Start and length are compared only for a hit; a failed search promises nothing about them
    // here.
    if (c.found) {
      EXPECT_EQ(hit.start, c.start) << c.name;
      EXPECT_EQ(hit.length, c.length) << c.name;
    }
  }
  // A pattern is usable if something is left after the characters that the options skip. The
  // full-width blank alone can therefore be searched for, but not when blanks are ignored.
  EXPECT_FALSE(IsSearchablePattern("", soDown));
  EXPECT_FALSE(IsSearchablePattern(Sj("　\r\n"), soIncludeCRLF | soIncludeSpace));
  EXPECT_TRUE(IsSearchablePattern(Sj("　"), soDown));
}

// A search reads the lines it passes, not the whole text: around a page of
// notes lie pages that cannot be read, and a search that found its hit in
// that page never touches them.
TEST(MemoSearch, ASearchReadsOnlyTheLinesItPasses) {
  // Protection works on whole pages, so the layout is built from the system's page size.
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  auto* mem = static_cast<char*>(
      mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(mem, MAP_FAILED);
  // The filler holds no line break, so the only breaks in the text are the two around the
  // sentence. It must be written before the outer pages are locked.
  std::memset(mem, 'x', 3 * page);
  const std::string middle = "\r\nthe fox runs\r\n";
  std::memcpy(mem + page + 100, middle.data(), middle.size());
  // From here on, any read in the first or the last page ends the process.
  ASSERT_EQ(mprotect(mem, page, PROT_NONE), 0);
  ASSERT_EQ(mprotect(mem + 2 * page, page, PROT_NONE), 0);
  const std::string_view text(mem, 3 * page);
  // The offset is 100 for the place in the middle page plus 2 for the CR LF before the sentence.
  const size_t line = page + 102;  // "the fox runs"
  // The sentence is 12 bytes long and "fox" starts at its fifth. The forward search begins at the
  // line's start, the backward one just behind its end. The second pattern is in capitals, which
  // matches because case is not asked for.
  const auto search = [&] {
    memo::SearchHit down, up;
    const bool ok = memo::FindText(text, "fox", memo::soDown, line, down) &&
                    down.start == line + 4 && memo::FindText(text, "FOX", 0, line + 12, up) &&
                    up.start == line + 4;
    // Ends the child at once with the verdict as its exit code, without running exit handlers or
    // destructors.
    std::_Exit(ok ? 0 : 1);
  };
  // The searches run in a child process. A forbidden read kills that child by a signal, which is
  // not an exit with code 0, and the other tests go on.
  EXPECT_EXIT(search(), ::testing::ExitedWithCode(0), "");
  munmap(mem, 3 * page);
}

TEST(MemoSearch, ALeadByteAtTheEndIsItsOwnCharacter) {
  memo::SearchHit hit;
  const std::string text = "ab\x83";
  // 0x83 begins a two-byte character, but here nothing follows it. It must still be found, as a
  // character of one byte.
  EXPECT_TRUE(memo::FindText(text, "\x83", memo::soDown, 0, hit));
  EXPECT_EQ(hit.start, 2u);
  // Here 0x83 0x40 in the pattern is one whole character, and the lone lead byte in the text is
  // not equal to it.
  EXPECT_FALSE(memo::FindText(text, "b\x83\x40", memo::soDown, 0, hit));
  // Nor does it take the line break after it, as the editor shows it.
  ASSERT_TRUE(memo::FindText("x\x83\nab", "\nab", memo::soDown, 0, hit));
  EXPECT_EQ(hit.start, 2u);
  EXPECT_EQ(hit.length, 3u);
}

// Replacing every hit at once ends as one search and replacement after
// another ends: the same text, the last search's start as the caret.
TEST(MemoSearch, ReplacingEveryHitEndsAsOneAtATime) {
  using namespace memo;
  const uint16_t D = soDown, Skip = soIncludeCRLF | soIncludeSpace;
  const struct {
    const char* name;
    std::string text, pattern, replacement;
    uint16_t options;
    size_t from;
    std::string result;
    // The caret ends behind the last replacement in a forward run and at the start of the last
    // replaced hit in a backward run. When nothing is found it stays at the starting position.
    size_t caret, count;
  } cases[] = {
      {"forward", "a-a-a", "a", "bb", D, 0, "bb-bb-bb", 8, 3},
      {"forward from the middle", "a-a\r\na-a", "a", "b", D, 2, "a-b\r\nb-b", 8, 3},
      {"forward with the text inside", Sj("表と表"), Sj("表"), Sj("[表]"), D, 0,
       Sj("[表]と[表]"), 10, 2},
      {"forward across line breaks", "ab\r\ncd ab\r\ncd", "bc", "X", D | Skip, 0, "aXd aXd", 6, 2},
      {"forward to a shorter text", Sj("表ソ能表ソ能"), Sj("ソ能"), "-", D, 0, Sj("表-表-"), 6, 2},
      {"backward", Sj("表と表\r\n表"), Sj("表"), Sj("[表]"), 0, 12, Sj("[表]と[表]\r\n[表]"), 0, 3},
      {"backward from a line start", "a-a\r\na-a", "a", "b", 0, 5, "b-b\r\na-a", 0, 2},
      {"backward across line breaks", "ab\r\ncd ab\r\ncd", "bc", "X", Skip, 13, "aXd aXd", 1, 2},
      {"backward, whole words", "cat concat\r\ncat", "cat", "dog", soWholeWord, 15,
       "dog concat\r\ndog", 0, 2},
      {"nothing found", "abc", "x", "y", D, 1, "abc", 1, 0},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    // A value no case expects, so the call must set the caret even when it replaces nothing.
    size_t caret = 99;
    EXPECT_EQ(ReplaceEvery(text, c.pattern, c.replacement, c.options, c.from, caret), c.count)
        << c.name;
    EXPECT_EQ(text, c.result) << c.name;
    EXPECT_EQ(caret, c.caret) << c.name;
  }

  // Long texts of mixed pieces (line breaks of every kind, blanks, kana,
  // characters with the trail byte 0x5C, stray lead bytes), every option.
  std::mt19937 rng(7);
  const std::vector<std::string> pieces = {"a",  "b", " ",   "\r\n", "\r",      "\n", Sj("表"),
                                           "A", Sj("ｶ"), Sj("ア"), "\x83", Sj("　"), "ab"};
  const std::vector<std::string> patterns = {"a", "ab", Sj("表"), "a b", Sj("ア"), "\x83"};
  // Some replacements end in a lead byte or a CR, which can join with the byte that follows in the
  // text and change how it is read.
  const std::vector<std::string> replacements = {"", "b", Sj("[表]"), "abab", "a", "b\x83", "b\r"};
  for (int round = 0; round < 100; ++round) {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += pieces[rng() % pieces.size()];
    const std::string& pattern = patterns[rng() % patterns.size()];
    const std::string& replacement = replacements[rng() % replacements.size()];
    // Nine random bits are cut down to the listed options, so each round gets an arbitrary mix of
    // them, backward searches included.
    const uint16_t options = uint16_t(rng() % 512) & (D | soMatchCase | soWholeWord |
                                                      soNoMatchZenkaku | Skip);
    // The added 1 lets the search start at the very end of the text as well.
    const size_t from = rng() % (text.size() + 1);
    std::string oneByOne = text;
    size_t at = from, count = 0;
    // The plain way to do it, as the measure for ReplaceEvery: search, replace, and search the
    // changed text again.
    for (SearchHit hit; FindText(oneByOne, pattern, options, at, hit); ++count) {
      oneByOne.replace(hit.start, hit.length, replacement);
      // Forward goes on behind the inserted text, so that text is not searched again. Backward
      // goes on from the hit's start, and since the next hit must start before that, the loop
      // ends.
      at = (options & D) ? hit.start + replacement.size() : hit.start;
    }
    size_t caret = 0;
    EXPECT_EQ(ReplaceEvery(text, pattern, replacement, options, from, caret), count) << round;
    EXPECT_EQ(text, oneByOne) << round;
    EXPECT_EQ(caret, at) << round;
  }
}

// ---------------------------------------------------------------------------

TEST(MemoHistory, PushMovesToTopKeepsCaseAndCaps) {
  std::vector<std::string> h;
  memo::PushHistory(h, "a");
  memo::PushHistory(h, "A");
  memo::PushHistory(h, "b");
  memo::PushHistory(h, "a");
  // Traced from the newest: "a"; then "A", "a"; then "b", "A", "a". The last push moves "a" to the
  // front without doubling it. "A" stays because entries that differ in case are different
  // entries.
  EXPECT_EQ(h, (std::vector<std::string>{"a", "b", "A"}));
  // 33 pushes exceed the limit by one: t32 to t1 remain, which is 32 entries, and t0 has fallen
  // out with the older ones.
  for (int i = 0; i < 33; ++i) memo::PushHistory(h, "t" + std::to_string(i));
  ASSERT_EQ(h.size(), memo::kHistoryMax);
  EXPECT_EQ(h.front(), "t32");
  EXPECT_EQ(h.back(), "t1");
}

TEST(MemoHistory, FilesRoundTripAndMalformedFilesAreTamed) {
  TempDir d;
  const std::string path = d.Dir() + "search.lst";
  // No file yet is an empty history and not an error.
  EXPECT_TRUE(memo::LoadHistory(path).empty());
  ASSERT_TRUE(memo::SaveHistory(path, {Sj("検索"), "x"}));
  EXPECT_EQ(d.Read("search.lst"), Sj("検索\r\nx\r\n"));
  EXPECT_EQ(memo::LoadHistory(path), (std::vector<std::string>{Sj("検索"), "x"}));

  // Blank lines, repeats, stray bytes, a cut-off lead byte and too many lines.
  std::string junk = "\r\n\r\nx\r\nx\r\n\xFF\xFE\x01\r\n\x83";
  for (int i = 0; i < 50; ++i) junk += "\r\nk" + std::to_string(i);
  d.Write("search.lst", junk);
  const auto h = memo::LoadHistory(path);
  // The blank lines and the second "x" are gone, three entries remain ahead of the numbered lines,
  // and those fill the list up to its limit.
  ASSERT_EQ(h.size(), memo::kHistoryMax);
  EXPECT_EQ(h[0], "x");
  // Bytes that form no valid text are kept as they stand.
  EXPECT_EQ(h[1], "\xFF\xFE\x01");
  // The lone lead byte must not swallow the CR behind it, or the next entry would be joined to
  // this one.
  EXPECT_EQ(h[2], "\x83");
  EXPECT_EQ(h[3], "k0");

  // A folder in the file's place reads as no history.
  fs::create_directories(d.root / "replace.lst");
  EXPECT_TRUE(memo::LoadHistory(d.Dir() + "replace.lst").empty());
}

TEST(MemoSettings, DefaultsRoundTripAndOutOfRangeDirection) {
  TempDir d;
  // With no file there, every switch is off and the direction is 1, which is forward.
  memo::SearchSettings s = memo::LoadSearchSettings(d.Dir());
  EXPECT_FALSE(s.matchCase || s.wholeWord || s.noMatchZenkaku || s.includeCRLF);
  EXPECT_EQ(s.direction, 1);
  EXPECT_EQ(memo::SearchDialogOptions(s), memo::soDown);

  s.matchCase = true;
  s.includeCRLF = true;
  s.direction = 0;
  // The folder does not exist yet, so saving has to create it.
  ASSERT_TRUE(memo::SaveSearchSettings(d.Dir() + "new\\", s));
  // The file is read as raw bytes, since the next check covers the order of the keys and the line
  // ends.
  const std::string ini = [&] {
    std::ifstream in(d.root / "new" / "memo.ini", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }();
  EXPECT_EQ(ini,
            "[SearchOpt]\r\nMatchCase=1\r\nWholeWord=0\r\nNoMatchZenkaku=0\r\nIncludeCRLF=1\r\n"
            "Direction=0\r\n");
  const memo::SearchSettings back = memo::LoadSearchSettings(d.Dir() + "new\\");
  EXPECT_TRUE(back.matchCase && back.includeCRLF && !back.wholeWord && !back.noMatchZenkaku);
  EXPECT_EQ(back.direction, 0);
  // The one setting for line breaks turns on two options, breaks and blanks. Direction 0 leaves
  // soDown out, so the search goes backward.
  EXPECT_EQ(memo::SearchDialogOptions(back),
            memo::soMatchCase | memo::soIncludeCRLF | memo::soIncludeSpace);
  // The replace dialog starts from the same options, adds those passed in, and adds the confirm
  // option when the last argument is true.
  EXPECT_EQ(memo::ReplaceDialogOptions(back, memo::soReplaceAll, true),
            memo::soMatchCase | memo::soIncludeCRLF | memo::soIncludeSpace | memo::soReplaceAll |
                memo::soReplaceConfirm);

  // Numbers out of range are pulled back: direction 5 becomes 1 and -3 becomes -1, and a switch of
  // 7 counts as on. Text where a number belongs, a broken section line and an empty file leave the
  // defaults.
  const struct {
    const char* text;
    int direction;
    bool matchCase;
  } cases[] = {
      {"[SearchOpt]\r\nDirection=5\r\nMatchCase=7\r\n", 1, true},
      {"[SearchOpt]\r\nDirection=-3\r\n", -1, false},
      {"[SearchOpt]\r\nDirection=abc\r\nMatchCase=yes\r\n", 1, false},
      {"\xFF\xFE garbage\r\n[SearchOpt\r\n==\r\n", 1, false},
      {"", 1, false},
  };
  for (const auto& c : cases) {
    d.Write("memo.ini", c.text);
    const memo::SearchSettings r = memo::LoadSearchSettings(d.Dir());
    EXPECT_EQ(r.direction, c.direction) << c.text;
    EXPECT_EQ(r.matchCase, c.matchCase) << c.text;
    // Negative directions search backward and are kept as -1.
    EXPECT_EQ(memo::SearchDialogOptions(r) & memo::soDown, c.direction == 1 ? memo::soDown : 0);
  }
}

}  // namespace
