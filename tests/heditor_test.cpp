// The memo editor's text control without a window: rows after word wrap
// with the punctuation rules, text kept byte for byte, indenting, row
// selection, undo and the colours of the markup.
#include "authoring/heditor.h"

#include <gtest/gtest.h>

#include "support/harness.h"

using namespace testing_support;

namespace {

using Starts = std::vector<size_t>;

// Repeats by bytes, so two-byte kana count double: Times(a, 30) is 60 bytes, exactly one full row.
// A count of zero gives an empty string, which the line builder below relies on when i % 7 is 0.
std::string Times(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// The expected rows are byte offsets at which a row begins. For 30 kana and "」い" the bracket would
// begin at 60, which it may not, so the kana before it goes down too and the row begins at 58. For
// 29 kana and "ーー" the second mark would begin at 60 and the first may not begin a row either, so
// the break falls back over the kana before them to 56. Punctuation that hangs stays past the edge
// instead, and the next row begins at 62.
TEST(HEditorWrap, RowsBreakAfterSixtyBytesWithThePunctuationRules) {
  const std::string a = Sj("あ");
  const hed::WrapOption memo = hed::MemoWrapOption();
  // Both variants differ from the memo's options in one field. With FollowRetMark off, a line of
  // exactly 60 bytes gets a second, empty row at 60 for the return mark; with the memo's own
  // options it stays one row. With Leading on, a closing bracket at 60 is kept on the upper row
  // rather than drawing a kana down.
  hed::WrapOption retOwnRow = memo, pulled = memo;
  retOwnRow.FollowRetMark = false;
  pulled.Leading = true;
  const struct {
    const char* what;
    std::string line;
    Starts rows;
    // Cases that leave this out are wrapped with the memo's options; the loop tests the pointer
    // before using it.
    const hed::WrapOption* option = nullptr;
  } cases[] = {
      {"empty", "", {0}},
      {"60 ASCII fill one row", std::string(60, 'x'), {0}},
      {"61 ASCII", std::string(61, 'x'), {0, 60}},
      {"a word is not split", std::string(55, 'a') + " hello", {0, 56}},
      {"a word longer than a row is", std::string(70, 'a'), {0, 60}},
      {"31 kana", Times(a, 31), {0, 60}},
      {"a double-byte character never straddles", "x" + Times(a, 30), {0, 59}},
      {"mixed", "abc " + Times(a, 30), {0, 60}},
      {"30 kana and 。 hang", Times(a, 30) + Sj("。"), {0}},
      {"hanging 。 then more", Times(a, 30) + Sj("。い"), {0, 62}},
      {"ASCII comma hangs", std::string(60, 'x') + ",y", {0, 61}},
      {"」 may not start a row", Times(a, 30) + Sj("」い"), {0, 58}},
      {"」 after hanging 。 too", Times(a, 30) + Sj("。」"), {0, 58}},
      {"ーー take the kana before along", Times(a, 29) + Sj("ーー"), {0, 56}},
      {"「 may not end a row", Times(a, 29) + Sj("「い"), {0, 58}},
      {"( before a word goes down with it", std::string(54, 'x') + " (hello", {0, 55}},
      {"a tab runs to the next stop", "\t" + std::string(56, 'x') + " y", {0, 57}},
      {"the return mark on its own row", std::string(60, 'x'), {0, 60}, &retOwnRow},
      {"」 pulled up past the edge", Times(a, 30) + Sj("」い"), {0, 62}, &pulled},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hed::WrapLine(c.line, c.option ? *c.option : memo), c.rows) << c.what;
  }
}

// Wrapping again from the old rows must give exactly what a full wrap of the edited line gives, so
// the full wrap serves as the reference. The number of bytes wrapped is checked as well, since a
// version that simply wrapped the whole line would pass the first comparison.
TEST(HEditorWrap, AnEditWrapsAgainOnlyTheRowsAroundIt) {
  const std::string a = Sj("あ"), maru = Sj("。"), kakko = Sj("「"), close = Sj("」");
  // A long line of words, kana, punctuation that hangs or may not start or
  // end a row, and tabs.
  std::string line;
  // The kana run repeats every 7 words and the run of x every 13, so their combination repeats
  // only after 91 words. Rows therefore meet the edge at many different places in the pattern.
  for (int i = 0; i < 600; ++i)
    line += "word " + Times(a, i % 7) + maru + kakko + std::string(size_t(i % 13), 'x') + close +
            "\t" + std::to_string(i) + " ";
  const hed::WrapOption memo = hed::MemoWrapOption();
  hed::WrapOption retOwnRow = memo, pulled = memo;
  retOwnRow.FollowRetMark = false;
  pulled.Leading = true;
  const size_t mid = line.size() / 2;
  ASSERT_GT(line.size(), 10000u);
  const struct {
    const char* what;
    size_t at, remove;
    std::string insert;
    // Needed for an edit that changes the meaning of the byte before it: 0x83 followed by an
    // inserted "A" becomes one double-byte character, so wrapping again cannot simply trust what
    // stands before the edit.
    std::string lead = "";  // put before `at` in the line before the edit
  } cases[] = {
      {"a letter in the middle", mid, 0, "q"},
      {"a kana at the start", 0, 0, a},
      {"a letter at the end", line.size(), 0, "z"},
      {"a row's worth removed", mid, 61, ""},
      {"a long run inserted", mid, 0, Times(a + maru, 40)},
      {"punctuation that hangs", 300, 0, Times(maru, 3)},
      {"a trail byte after a lone lead byte", 200, 0, "A", "\x83"},
      {"everything after the start removed", 1, line.size() - 1, ""},
      {"a word grows across the edge", 59, 0, "abcdefgh"},
  };
  const hed::WrapOption* options[] = {&memo, &retOwnRow, &pulled};
  for (const hed::WrapOption* o : options) {
    for (const auto& c : cases) {
      std::string before = line;
      before.insert(c.at, c.lead);
      // The lead bytes push the edit to the right: with one lead byte at 200 the edit is made at
      // 201. The offset handed to WrapLineAgain has to be this shifted one, because the old rows
      // are those of the text with the lead in it.
      const size_t at = c.at + c.lead.size();
      std::string after = before;
      after.replace(at, c.remove, c.insert);
      size_t wrapped = 0;
      const Starts again = hed::WrapLineAgain(after, *o, true, hed::WrapLine(before, *o), at,
                                              c.remove, c.insert.size(), hed::kTabSpaceCount,
                                              &wrapped);
      EXPECT_EQ(again, hed::WrapLine(after, *o)) << c.what;
      // The bound is the inserted bytes plus half of the edited line, but at least one row. The
      // floor of 60 matters when nearly everything is removed: one byte is left, half of it is 0,
      // and that byte still has to be wrapped.
      EXPECT_LE(wrapped, c.insert.size() + std::max<size_t>(60, after.size() / 2)) << c.what;
    }
  }
}

TEST(HEditorText, EveryByteIsKeptAndShownAsRead) {
  const struct {
    const char* what;
    // A text with a zero byte needs its length spelled out, as here with 8 and 3; built from the
    // bare literal it would end at the zero. A break ends a line and does not open another in the
    // list, so "\r\n" is one empty line while an empty text has none.
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"NUL", std::string("a\0b\r\nc\r\n", 8), {std::string("a\0b", 3), "c"}},
      {"bad lead and single bytes", "\x80\xFF\xA0\x83\r\n\x83", {"\x80\xFF\xA0\x83", "\x83"}},
      {"one empty line", "\r\n", {""}},
      {"nothing", "", {}},
      {"no final break", "abc", {"abc"}},
      {"LF and CR breaks", "a\nb\rc\r\n", {"a", "b", "c"}},
  };
  for (const auto& c : cases) {
    hed::Document d;
    d.SetText(c.text);
    EXPECT_EQ(d.Text(), c.text) << c.what;
    EXPECT_EQ(d.Lines(), c.lines) << c.what;
    // Walking the text character by character never splits a break or a
    // character.
    size_t steps = 0;
    for (size_t i = 0; i < c.text.size(); i = d.Next(i)) ++steps;
    // A step takes at least one byte, so there can be no more steps than bytes. CR LF and
    // double-byte characters make the count smaller.
    EXPECT_LE(steps, c.text.size()) << c.what;
  }
  hed::Document d;
  d.SetText("\x83\r\n");
  // A lead byte without its trail byte is a character of its own.
  EXPECT_EQ(d.Next(0), 1u);
  // CR LF is crossed in one step both ways, from 1 to 3 and back to 1, so a caret cannot stop
  // between the two bytes.
  EXPECT_EQ(d.Next(1), 3u);
  EXPECT_EQ(d.Prev(3), 1u);
  // A byte that forms no character reads as 0, while the two bytes of "ア" read as its code point.
  EXPECT_EQ(hed::Unicode(d.Text(), 0, 1), 0u);
  EXPECT_EQ(hed::Unicode(Sj("ア"), 0, 2), U'ア');
  // Lines as a list: CR LF after each.
  d.SetLines({"x", "", Sj("日本")});
  EXPECT_EQ(d.Text(), Sj("x\r\n\r\n日本\r\n"));
}

// Notes written by another editor keep their own line breaks when lines are
// added; notes without any take CR LF.
TEST(HEditorText, AddedLinesTakeTheBreaksTheTextAlreadyUses) {
  // The most frequent break in the text wins: three LF against one CR LF gives LF. One of each is
  // a tie and goes to CR LF, as does a text without breaks.
  const struct {
    const char* what;
    std::string text;
    std::string lineBreak;
  } cases[] = {
      {"CR LF", "a\r\nb\r\n", "\r\n"},
      {"LF only", "a\nb\n", "\n"},
      {"CR only", "a\rb", "\r"},
      {"no break", "abc", "\r\n"},
      {"nothing", "", "\r\n"},
      {"mostly LF", "a\nb\nc\r\nd\n", "\n"},
      {"as many LF as CR LF", "a\nb\r\n", "\r\n"},
  };
  for (const auto& c : cases) {
    hed::Document d;
    d.SetText(c.text);
    const std::string& br = c.lineBreak;
    EXPECT_EQ(d.LineBreak(), br) << c.what;
    d.SetCaret(c.text.size());
    d.NewLine();
    d.Append("x\r\ny\nz\r");
    // Text handed to Append has its own breaks turned into the document's, and one more is put
    // after it. "x\r\ny\nz\r" already ends in a break, hence the two at the end. The first break
    // after the old text comes from NewLine.
    EXPECT_EQ(d.Text(), c.text + br + "x" + br + "y" + br + "z" + br + br) << c.what;
    // LF followed by CR is two breaks, unlike CR LF, so "q" and "r" end up with an empty line
    // between them.
    EXPECT_EQ(d.WithLineBreaks("p\r\nq\n\rr"), "p" + br + "q" + br + br + "r") << c.what;
  }
  // A list of lines is new notes.
  hed::Document d;
  d.SetText("a\nb\n");
  // The document used LF until here. SetLines must drop that choice, or the NewLine below would
  // add a lone LF after the CR LF that follows "c".
  d.SetLines({"c"});
  d.SetCaret(d.Text().size());
  d.NewLine();
  EXPECT_EQ(d.Text(), "c\r\n\r\n");
}

// A document with `text` and a selection; `|` marks the caret, `[` the
// anchor (both given as byte offsets through the marks' positions).
hed::Document With(std::string text) {
  // The text must hold a caret mark, since erasing at npos throws. The search goes by bytes, and a
  // Shift-JIS trail byte can equal a mark: "ー" is 81 5B, and 5B is "[". Keep such characters out
  // of the texts given here.
  size_t caret = text.find('|');
  text.erase(caret, 1);
  size_t anchor = text.find('[');
  if (anchor != std::string::npos) {
    text.erase(anchor, 1);
    // The caret was measured with the anchor mark still in the text. In "a[b|c" it is found at 3
    // and becomes 2 once the mark at 1 is gone. An anchor behind the caret needs no correction,
    // because the caret mark was erased before the search for it.
    if (anchor < caret) --caret;
  } else {
    anchor = caret;
  }
  hed::Document d;
  d.SetText(text);
  d.SetSelection(anchor, caret);
  return d;
}

// The reverse of With, so results can be compared as marked strings. The mark at the selection's
// end goes in first; inserting at the start first would shift the end by one.
std::string Shown(const hed::Document& d) {
  std::string s = d.Text();
  if (d.HasSelection()) {
    const bool caretFirst = d.Caret() < d.Anchor();
    s.insert(d.SelEnd(), caretFirst ? "[" : "|");
    s.insert(d.SelStart(), caretFirst ? "|" : "[");
  } else {
    s.insert(d.Caret(), "|");
  }
  return s;
}

// Indents are measured in columns with a stop at every fourth. Six blanks unindent to two, and
// three full-width blanks, six columns wide, to one. Backspace within the indent goes back to the
// previous stop: from column 6, after a tab and two blanks, to column 4. Tab leaves out a line
// whose start the selection merely touches, and Enter copies only the part of the indent that
// stands before the caret.
TEST(HEditorEdit, TabShiftTabAndBackspaceIndentAndUnindent) {
  enum Key { Tab, ShiftTab, Backspace, Enter };
  const struct {
    const char* what;
    std::string before;
    Key key;
    std::string after;
  } cases[] = {
      {"tab indents every selected line", "[a\r\nb\r\nc|d", Tab, "[\ta\r\n\tb\r\n\tcd|"},
      {"a line the selection only reaches is left", "[a\r\nb\r\n|c", Tab, "[\ta\r\n\tb\r\n|c"},
      {"empty lines stay empty", "[a\r\n\r\nb|", Tab, "[\ta\r\n\r\n\tb|"},
      {"tab without a selection types a tab", "a|b", Tab, "a\t|b"},
      {"shift+tab takes one indent off each line", "[\ta\r\n      b\r\n  c\r\nd|", ShiftTab,
       "[a\r\n  b\r\nc\r\nd|"},
      {"full-width blanks count two columns", Sj("　　　x|"), ShiftTab, Sj("　x|")},
      {"shift+tab without a selection", "  \tab|c", ShiftTab, "\tab|c"},
      {"backspace in blanks goes to the tab stop", "        |x", Backspace, "    |x"},
      {"backspace mid-stop", "      |  x", Backspace, "    |  x"},
      {"backspace after a tab and blanks", "\t  |x", Backspace, "\t|x"},
      {"backspace past a tab", "\t\t|x", Backspace, "\t|x"},
      {"backspace outside the indent", "  a  |", Backspace, "  a |"},
      {"backspace at a line start joins", "a\r\n|b", Backspace, "a|b"},
      {"backspace takes a double-byte character whole", Sj("日本|"), Backspace, Sj("日|")},
      {"enter keeps the indent", "\t  ab|cd", Enter, "\t  ab\r\n\t  |cd"},
      {"enter inside the indent keeps what is before", "  |  ab", Enter, "  \r\n  |  ab"},
  };
  for (const auto& c : cases) {
    hed::Document d = With(c.before);
    switch (c.key) {
      case Tab:
        d.Tab();
        break;
      case ShiftTab:
        d.Unindent();
        break;
      case Backspace:
        d.Backspace();
        break;
      case Enter:
        d.NewLine();
        break;
    }
    EXPECT_EQ(Shown(d), c.after) << c.what;
    // One undo brings the text back.
    d.Undo();
    // The marks are taken out as With does it, leaving the plain starting text. Only the text is
    // compared here; that undo also restores a selection is checked by the drag test.
    std::string before = c.before;
    before.erase(before.find('|'), 1);
    if (before.find('[') != std::string::npos) before.erase(before.find('['), 1);
    EXPECT_EQ(d.Text(), before) << c.what;
  }
}

TEST(HEditorEdit, TheLeftBarSelectsWholeRows) {
  hed::Document d;
  // Line 0 wraps into rows 0 and 1; line 1 is row 2; line 2 row 3.
  d.SetText(std::string(70, 'x') + "\r\nsecond\r\nthird");
  ASSERT_EQ(d.RowCount(), 4);
  d.SelectRows(1, 1);
  // Row 1 holds the last 10 bytes of a 70-byte line, so it starts at 60; its text ends at 70 and
  // the CR LF brings the selection to 72.
  EXPECT_EQ(d.SelStart(), 60u);
  EXPECT_EQ(d.SelEnd(), 72u);  // the row's text and the line break
  d.SelectRows(3, 1);          // dragged upwards
  EXPECT_EQ(d.SelText(), std::string(10, 'x') + "\r\nsecond\r\nthird");
  // Row 0 ends at a wrap and not at a break, so nothing beyond its 60 bytes is selected.
  d.SelectRows(0, 0);
  EXPECT_EQ(d.SelText(), std::string(60, 'x'));
}

TEST(HEditorEdit, UndoIsSixtyFourStepsDeepAndTypingUndoesAsOne) {
  hed::Document d;
  // These calls leave out the second argument, so each makes an undo step of its own. Of the 70
  // steps the newest 64 are kept, and undoing them leaves the first six digits, "012345".
  for (int i = 0; i < 70; ++i) {
    d.SetCaret(d.Text().size());
    d.Replace(std::to_string(i % 10));
  }
  int undone = 0;
  while (d.Undo()) ++undone;
  EXPECT_EQ(undone, 64);
  EXPECT_EQ(d.Text(), "012345");
  while (d.Redo()) {
  }
  EXPECT_EQ(d.Text().size(), 70u);

  d.SetText("");
  // With the second argument true, successive insertions join into one step, the blank included.
  // NewLine ends that run, so "x" starts another: the first undo takes "x", the second the break,
  // the third all of "word ".
  for (char c : std::string("word")) d.Replace(std::string(1, c), true);
  d.Replace(" ", true);
  d.NewLine();
  d.Replace("x", true);
  d.Undo();
  d.Undo();
  EXPECT_EQ(d.Text(), "word ");
  d.Undo();
  EXPECT_EQ(d.Text(), "");
}

TEST(HEditorEdit, CaretKeepsItsColumnAndStaysAtARowEnd) {
  hed::Document d;
  d.SetText(std::string(70, 'x') + "\r\n" + Sj("日本語") + "\r\nabcdefgh");
  d.SetCaret(0);
  d.MoveRowEnd(false);
  // The end of a wrapped row is shown on that row, not at the next start.
  EXPECT_EQ(d.Caret(), 60u);
  EXPECT_EQ(d.CaretRow(), 0);
  EXPECT_EQ(d.CaretColumn(), 60);
  // Row 2 has character boundaries at columns 0, 2, 4 and 6. Column 5 lies midway between 4 and 6,
  // and the caret is expected at 6. The wanted column must stay 5 all the same, so the next move
  // down lands at 5 and not at 6.
  d.SetCaretRowColumn(1, 5);
  d.MoveDown(false);  // "日本語": column 5 falls inside 本, the nearest boundary
  EXPECT_EQ(d.CaretRow(), 2);
  EXPECT_EQ(d.CaretColumn(), 6);
  d.MoveDown(false);  // the kept column
  EXPECT_EQ(d.CaretColumn(), 5);
  // Right at a line end goes to the next line; left comes back over CR LF.
  d.SetCaret(d.LineEnd(0));
  d.MoveRight(false);
  EXPECT_EQ(d.Caret(), d.LineStart(1));
  d.MoveLeft(false);
  EXPECT_EQ(d.Caret(), d.LineEnd(0));
  // A click past the end of a row lands at its end.
  d.SetCaretRowColumn(2, 30);
  EXPECT_EQ(d.Caret(), d.LineEnd(1));
}

// The drop offset refers to the text before the move. Moving "one" away from the front turns 8
// into 5, just behind " two ". The dropped text ends up selected, and a move, though it both
// removes and inserts, is undone in one step together with its selection.
TEST(HEditorEdit, DraggedSelectionsMoveOrCopy) {
  hed::Document d = With("[one| two three");
  d.DropSelection(8, false);
  EXPECT_EQ(Shown(d), " two [one|three");
  d = With("one [two| three");
  d.DropSelection(0, true);
  EXPECT_EQ(Shown(d), "[two|one two three");
  d = With("one [two| three");
  d.DropSelection(5, false);  // into itself: nothing
  EXPECT_EQ(d.Text(), "one two three");
  d.SetSelection(4, 7);
  d.DropSelection(13, false);
  d.Undo();
  EXPECT_EQ(Shown(d), "one [two| three");
}

// The lines and rows of `d` as a document that read its text afresh lays
// them out.
void ExpectLaidOutAsRead(const hed::Document& d, const std::string& what) {
  hed::Document fresh;
  fresh.SetText(d.Text());
  // The counts are compared first because the loops index both documents with the same numbers. A
  // failed ASSERT returns from this helper only; the calling test goes on with its next step.
  ASSERT_EQ(d.LineCount(), fresh.LineCount()) << what;
  for (int l = 0; l < d.LineCount(); ++l) {
    ASSERT_EQ(d.LineStart(l), fresh.LineStart(l)) << what << " line " << l;
    ASSERT_EQ(d.FirstRowOfLine(l), fresh.FirstRowOfLine(l)) << what << " line " << l;
  }
  ASSERT_EQ(d.RowCount(), fresh.RowCount()) << what;
  for (int r = 0; r < d.RowCount(); ++r) {
    const hed::Row &a = d.RowAt(r), &b = fresh.RowAt(r);
    ASSERT_TRUE(a.line == b.line && a.start == b.start && a.end == b.end &&
                a.lineEnd == b.lineEnd)
        << what << " row " << r;
  }
}

TEST(HEditorEdit, AnEditLaysOutOnlyTheLinesItTouches) {
  const std::string base = "first\r\nsecond\rthird\nfourth\r\n" + std::string(70, 'w') +
                           "\r\n" + Times(Sj("あ"), 40) + "\r\nlast";
  // The search starts at "second" to pass over the CR LF after "first" and find the CR that stands
  // alone, at offset 13. An LF inserted at 14 then makes one break of the two bytes, so the edit
  // changes how the text before it is read.
  const size_t crOnly = base.find('\r', base.find("second"));
  const struct {
    const char* what;
    size_t at, remove;
    std::string insert;
  } cases[] = {
      {"a letter inside a line", 2, 0, "x"},
      {"a break splits a line", 3, 0, "\r\n"},
      {"an LF after a lone CR joins it to one break", crOnly + 1, 0, "\n"},
      {"a CR before an LF joins it", base.find("third\n") + 5, 0, "\r"},
      {"a break removed joins two lines", base.find("\r\n"), 2, ""},
      {"several lines replaced", 3, 30, "a\rb\nc\r\nd"},
      {"a long line made to wrap anew", base.find("www"), 3, Sj("日本")},
      {"the last line grows a break", base.size(), 0, "\r\n"},
      {"everything removed", 0, base.size(), ""},
      {"inserted at the start", 0, 0, "\n\n"},
  };
  for (const auto& c : cases) {
    hed::Document d;
    d.SetText(base);
    d.SetSelection(c.at, c.at + c.remove);
    d.Replace(c.insert);
    std::string expect = base;
    expect.replace(c.at, c.remove, c.insert);
    ASSERT_EQ(d.Text(), expect) << c.what;
    ExpectLaidOutAsRead(d, c.what);
    d.Undo();
    ASSERT_EQ(d.Text(), base) << c.what;
    ExpectLaidOutAsRead(d, std::string(c.what) + ", undone");
  }

  // A run of mixed edits, undos and redos keeps the layout as read.
  hed::Document mixed;
  mixed.SetText(base);
  const std::string pieces[] = {"\r", "\n", "\r\n", Sj("あ"), std::string(45, 'z'), " ", Sj("。")};
  // The seed is fixed, so a failure comes back at the same step number. The draw leaves out the
  // low eight bits, which repeat quickly in a generator of this kind.
  unsigned seed = 7;
  auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int i = 0; i < 400; ++i) {
    const size_t a = next(unsigned(mixed.Text().size() + 1)), b = next(unsigned(mixed.Text().size() + 1));
    // Two draws out of three give an empty selection, so most edits happen at a bare caret and the
    // rest replace or delete a range in either direction.
    mixed.SetSelection(a, next(3) ? a : b);
    switch (next(6)) {
      case 0: mixed.Backspace(); break;
      case 1: mixed.Delete(); break;
      case 2: mixed.Undo(); break;
      case 3: mixed.Redo(); break;
      default: mixed.Replace(pieces[next(7)], true); break;
    }
    ExpectLaidOutAsRead(mixed, "mixed edit " + std::to_string(i));
  }

  // Typing into a long text wraps the edited line again, not the text.
  hed::Document big;
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + Sj(" 日本語の行") + "\r\n";
  big.SetText(text);
  big.SetCaret(big.LineStart(2500) + 3);
  big.Replace("x", true);
  // Counts the lines laid out by the last edit, out of 5000. Splitting a line or joining it again
  // may touch one more than typing a letter does.
  EXPECT_LE(big.LastLayoutLines(), 2);
  big.NewLine();
  EXPECT_LE(big.LastLayoutLines(), 3);
  big.Undo();
  EXPECT_LE(big.LastLayoutLines(), 3);
  ExpectLaidOutAsRead(big, "a long text after edits");

  // Typing in a line of 200 KB of prose wraps again a few rows of it, and
  // typing on the line after it leaves it alone.
  hed::Document wide;
  std::string one;
  for (int i = 0; one.size() < 200000; ++i)
    one += "words " + std::to_string(i) + " " + Times(Sj("日本語の文章"), i % 4) + Sj("、");
  wide.SetText("title\r\n" + one + "\r\nnext\r\n");
  const size_t middle = wide.LineStart(1) + 100000;
  wide.SetCaret(middle);
  for (const char* key : {"a", "b", "c"}) {
    wide.Replace(key, true);
    // The limit is a tenth of the line, far more than a few rows but far less than wrapping the
    // whole line again would take.
    EXPECT_LT(wide.LastWrapBytes(), 20000u) << key;
  }
  wide.Backspace();
  EXPECT_LT(wide.LastWrapBytes(), 20000u);
  wide.SetCaret(wide.LineStart(2));
  wide.Replace("x", true);
  EXPECT_LT(wide.LastWrapBytes(), 20000u);
  ExpectLaidOutAsRead(wide, "a line of 200 KB after edits");
  // Caret moves in the line stay on its characters.
  wide.SetCaret(middle + 1);
  // The offset may fall inside a double-byte character, so the caret is compared with the snapped
  // offset and not with the raw one. A step back and forward must then return to the same place.
  EXPECT_EQ(wide.Caret(), wide.Snap(middle + 1));
  EXPECT_EQ(wide.Next(wide.Prev(wide.Caret())), wide.Caret());
}

TEST(HEditorStyles, BracketPairsReservedWordsAndAddresses) {
  auto styles = [](const std::string& line, int& state) {
    // Writes one digit for each byte, so a double-byte character shows its style twice. The state
    // is passed by reference and carries an open pair from one call to the next.
    std::string s;
    for (uint8_t st : hed::StyleLine(line, state)) s += char('0' + st);
    return s;
  };
  // The state -1 means that no pair is open. The checks below depend on their order: the comment
  // opened in the second line is still open when the third is styled, and its end sets the state
  // back to -1.
  int state = -1;
  EXPECT_EQ(styles("a<H2>t</h2>b", state), "022222222220");
  EXPECT_EQ(styles("x <!-- note", state), "00111111111");
  EXPECT_EQ(styles("still -->y", state), "1111111110");  // the comment goes on
  EXPECT_EQ(state, -1);
  EXPECT_EQ(styles(Sj("【鍵】私"), state), "33333366");
  EXPECT_EQ(styles("see http://a.b/c x", state), "000077777777777700");
  EXPECT_EQ(styles("to a.b@c.de!", state), "000777777770");
  // Schemes and tags in capitals count; reserved words only as written.
  EXPECT_EQ(styles("HTTP://A Ftp://b", state), "7777777707777777");
  EXPECT_EQ(styles("<QUOTE>q</Quote> wren ochre,", state), "4444444444444444000000000000");
  EXPECT_EQ(styles(Sj("わたしわたくし"), state), "66666666666666");
  // "】" is 81 79; in "メy" (83 81 79) the same bytes are no bracket.
  state = 8;  // inside a keyword pair
  EXPECT_EQ(styles(Sj("メy"), state), "333");
  EXPECT_EQ(state, 8);
}

TEST(HEditorStyles, AnEditedLineAndTheLinesAfterItAreColouredAsRead) {
  // The comment opens on the first line and closes on the third, and the quote spans three lines.
  // An edit to either mark thus changes the styles of lines that were not edited themselves.
  const std::string base = "a <!-- note\r\nstill in it\r\nends --> b " + Sj("【鍵】") +
                           "\r\n<quote>\r\nhttp://x.y/z\r\n</quote> tail";
  const struct {
    const char* what;
    std::string from, to;
  } cases[] = {
      {"the opening of a comment removed", "<!--", ""},
      {"a letter inside the comment", "still", "stilly"},
      {"the closing of a comment removed", "-->", "--"},
      {"a keyword bracket opened on a line", "a <!-- note", Sj("a 【 <!-- note")},
      {"an address grows", "z\r\n", "zz\r\n"},
      {"a quote closed early", "<quote>", "<quote></quote>"},
  };
  for (const auto& c : cases) {
    hed::Document d;
    d.SetText(base);
    // Without this pass the document would have no styles from before the edit, and the comparison
    // below could not tell whether outdated ones are replaced.
    for (int l = 0; l < d.LineCount(); ++l) d.LineStyles(l);  // all coloured once
    const size_t at = base.find(c.from);
    d.SetSelection(at, at + c.from.size());
    d.Replace(c.to, true);
    hed::Document fresh;
    fresh.SetText(d.Text());
    for (int l = 0; l < d.LineCount(); ++l)
      EXPECT_EQ(d.LineStyles(l), fresh.LineStyles(l)) << c.what << " line " << l;
  }
}

}  // namespace
