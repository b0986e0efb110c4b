/*
 * Keeps a Shift-JIS text with its layout in rows, its colours, caret, selection and undo history;
 * all offsets are bytes. Loading lays out the whole text through Relayout, while edits go through
 * Splice, which changes the text and has RelayoutEdit repair the line starts and rows before
 * anything else looks them up. Line, row and character lookups all rest on those tables, so the
 * text must not change without them. Colours are worked out only when LineStyles asks, line after
 * line, because a bracket pair left open carries into the next line.
 */
#include "authoring/heditor.h"

#include <array>
#include <cstring>
#include <memory>

#include "platform/sjis.h"

namespace hed {

namespace {

bool IsBreak(char c) { return c == '\r' || c == '\n'; }

size_t CharLength(std::string_view s, size_t i) { return plat::SjisCharLength(s, i); }

// Puts the lead byte in the high half, so 0x81 0x40 becomes 0x8140 and codes can be compared with
// ranges. With a length of 2 the byte after `i` must exist.
uint16_t CodeAt(std::string_view s, size_t i, size_t len) {
  const auto b = static_cast<unsigned char>(s[i]);
  return len == 2 ? uint16_t(b << 8 | static_cast<unsigned char>(s[i + 1])) : b;
}

// The characters of a Shift-JIS string, for quick lookups.
class CharSet {
 public:
  // Single bytes go into a table indexed by the byte, double-byte characters into a list of codes,
  // so Has never mistakes a trail byte for a character of the set.
  explicit CharSet(const std::string& set) {
    for (size_t k = 0; k < set.size(); k += CharLength(set, k)) {
      if (CharLength(set, k) == 1) {
        single_[static_cast<unsigned char>(set[k])] = true;
      } else {
        pairs_.push_back(CodeAt(set, k, 2));
      }
    }
    // Has uses a binary search, which needs the codes in order.
    std::sort(pairs_.begin(), pairs_.end());
  }
  // True when the character at `i` (of `len` bytes) is one of them.
  bool Has(std::string_view s, size_t i, size_t len) const {
    if (len == 1) return single_[static_cast<unsigned char>(s[i])];
    return std::binary_search(pairs_.begin(), pairs_.end(), CodeAt(s, i, 2));
  }

 private:
  std::array<bool, 256> single_{};
  std::vector<uint16_t> pairs_;
};

bool IsAsciiWord(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsBlank(std::string_view s, size_t i) {
  return s[i] == ' ' || s[i] == '\t' ||
         (CharLength(s, i) == 2 && CodeAt(s, i, 2) == 0x8140);  // full-width space
}

// Kinds of characters for word moves and double clicks.
int KindOf(std::string_view s, size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  // Breaks and blanks are sorted out before the ranges below, which would otherwise put a space
  // among the ASCII signs (3) and a full-width space among the other characters (9).
  if (IsBreak(s[i])) return 0;
  if (IsBlank(s, i)) return 1;
  const size_t len = CharLength(s, i);
  if (len == 1) {
    if (IsAsciiWord(char(b))) return 2;
    if (b >= 0xA1 && b <= 0xDF) return 8;  // half-width katakana
    if (b < 0x80 && !IsControl(b)) return 3;
    return 10;
  }
  const uint16_t c = CodeAt(s, i, 2);
  if (c >= 0x829F && c <= 0x82F1) return 4;                                    // hiragana
  // The long vowel mark lies outside the katakana range but counts with it, so that a word such as
  // "コーヒー" stays in one piece.
  if ((c >= 0x8340 && c <= 0x8396) || c == 0x815B) return 5;                   // katakana, ー
  if ((c >= 0x824F && c <= 0x8279) || (c >= 0x8281 && c <= 0x829A)) return 6;  // full-width
  // Has no upper bound, so every code from here up that the ranges above didn't take is of this
  // kind.
  if (c >= 0x889F) return 7;                                                   // kanji
  return 9;
}

// Unicode of every double-byte code, built once.
const std::vector<char32_t>& DoubleByteTable() {
  static const std::vector<char32_t> table = [] {
    // One slot for each lead 0x81 to 0xFC (0x7C of them) and trail 0x40 to 0xFC (0xBD). "あ", 0x82
    // 0xA0, is at 1 * 189 + 96 = 285. A slot left at 0 means that the code has no character.
    std::vector<char32_t> t(size_t(0x7C) * 0xBD, 0);
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
      if (!plat::IsSjisLead(static_cast<unsigned char>(lead))) continue;
      for (int trail = 0x40; trail <= 0xFC; ++trail) {
        if (!plat::IsSjisTrail(static_cast<unsigned char>(trail))) continue;
        const char pair[2] = {char(lead), char(trail)};
        bool ok = false;
        const std::u16string u = plat::SjisToUtf16(std::string_view(pair, 2), &ok);
        if (!ok || u.empty()) continue;
        char32_t cp = u[0];
        // Characters beyond U+FFFF arrive as a surrogate pair and are joined into one code point;
        // any other result keeps its first unit.
        if (u.size() == 2 && u[0] >= 0xD800 && u[0] < 0xDC00)
          cp = 0x10000 + ((char32_t(u[0]) - 0xD800) << 10) + (char32_t(u[1]) - 0xDC00);
        t[size_t(lead - 0x81) * 0xBD + size_t(trail - 0x40)] = cp;
      }
    }
    return t;
  }();
  return table;
}

}  // namespace

// Characters of FollowStr are kept from starting a row and those of LeadStr from ending one. Each
// character of PunctuationStr is also in FollowStr, which is why NextRowStart tries the hanging
// case first.
WrapOption MemoWrapOption() {
  WrapOption o;
  o.FollowStr = plat::Utf8ToSjis("、。，．・？！゛゜ヽヾゝゞ々ー）］｝」』!),.:;?]}｡｣､･ｰﾞﾟ");
  o.LeadStr = plat::Utf8ToSjis("（［｛「『([{｢");
  o.PunctuationStr = plat::Utf8ToSjis("、。，．,.｡､");
  return o;
}

int CharColumns(std::string_view line, size_t i, int col, int tabSize) {
  // A tab reaches to the next stop: with stops every 4 columns it takes 3 columns from column 5
  // and 4 from column 4. So `col` must be counted from the start of the row.
  if (line[i] == '\t') return tabSize - col % tabSize;
  return int(CharLength(line, i));
}

namespace {

// The option's character sets, for quick lookups.
struct WrapSets {
  // Building the sets sorts their codes, so WrapFrom makes them once for all the rows it lays out.
  explicit WrapSets(const WrapOption& o)
      : follow(o.FollowStr), lead(o.LeadStr), punctuation(o.PunctuationStr) {}
  CharSet follow, lead, punctuation;
};

// The row that starts at `s` (a character boundary): the start of the row
// after it, or npos when it is the line's last; `retRow` then tells that
// the return mark takes a row of its own. Looks at the bytes from `s` to a
// few past the row's edge only (`chars` is room for their starts).

size_t NextRowStart(std::string_view line, size_t s, const WrapOption& o, const WrapSets& sets,
                    bool lineEnds, int tabSize, std::vector<size_t>& chars, bool& retRow) {
  // Fills the row up to its edge, then shifts the break: forward for characters that hang,
  // backward for words and opening brackets. The result is always greater than `s`, and WrapFrom
  // relies on that to come to an end.
  retRow = false;
  const size_t n = line.size();
  // At least 2, so that a double-byte character fits into any row.
  const int width = std::max(2, o.WrapByte);
  auto next = [&](size_t i) { return i < n ? i + CharLength(line, i) : n; };
  // Character starts from `s` on, to step back over double-byte characters.
  chars.assign(1, s);
  // Shift-JIS can't be read backwards from a byte alone, so the character before is looked up
  // among the starts noted on the way. `i` must be greater than `s`, as nothing is noted before
  // it.
  auto prev = [&](size_t i) {
    return *(std::lower_bound(chars.begin(), chars.end(), i) - 1);
  };
  auto in = [&](const CharSet& set, size_t i) {
    return i < n && set.Has(line, i, CharLength(line, i));
  };
  auto word = [&](size_t i) { return i < n && CharLength(line, i) == 1 && IsAsciiWord(line[i]); };

  size_t pos = s;
  int col = 0;
  while (pos < n) {
    const int w = CharColumns(line, pos, col, tabSize);
    if (col + w > width) break;
    col += w;
    pos = next(pos);
    chars.push_back(pos);
  }
  if (pos >= n) {
    // The return mark of a full row starts a row of its own unless it
    // hangs past the edge.
    retRow = !o.FollowRetMark && lineEnds && col >= width && n > s;
    return std::string::npos;
  }
  // A tab can be wider than a narrow row; it gets the row to itself, since a row without
  // characters would never let the wrapping move on.
  if (pos == s) {  // a character wider than a row
    pos = next(s);
    chars.push_back(pos);
  }
  size_t b = pos;
  bool hung = false;
  // Only a single mark hangs here. If another character that may not start a row comes next, the
  // branch below deals with the run as a whole.
  if (o.FollowPunctuation && in(sets.punctuation, b) && !in(sets.follow, next(b))) {
    b = next(b);  // hanging punctuation
    hung = true;
  } else if (in(sets.follow, b)) {
    // With Leading the whole run hangs past the edge, however long it is.
    if (o.Leading) {
      while (in(sets.follow, b)) b = next(b);
      hung = true;
    } else {
      // The character before goes down with it.
      size_t t = prev(b);
      while (t > s && in(sets.follow, t)) t = prev(t);
      // With a width of 4, "abcd)e" would break before ")"; stepping back to "d" gives "abc" and
      // "d)e". If the row holds nothing to step back to, the break stays at the edge.
      if (t > s) b = t;
    }
  }
  // Hanging characters have already settled the break, so the backward steps are for the other
  // rows only.
  if (!hung && b < n) {
    if (o.WordBreak && word(b) && word(prev(b))) {
      // The break falls inside a word, so it goes back to the word's start: with a width of 5, "ab
      // cdef" becomes "ab " and "cdef". A word that fills the whole row is cut at the edge.
      size_t t = prev(b);
      while (t > s && word(prev(t))) t = prev(t);
      if (t > s) b = t;
    }
    // Comes after the word step, so that an opening bracket just before a word that moved down
    // goes down with it.
    size_t t = b;
    while (t > s && in(sets.lead, prev(t))) t = prev(t);
    if (t > s) b = t;
  }
  // Hanging characters may use up the line, and then no row follows except one for the return
  // mark.
  if (b >= n) {
    retRow = !o.FollowRetMark && lineEnds;
    return std::string::npos;
  }
  return b;
}

// Row starts from the row that starts at `s` on, appended to `starts`;
// `stop` may end the work early (it is given each new start and returns
// true when the rows after it are known).
template <typename Stop>
void WrapFrom(std::string_view line, size_t s, const WrapOption& o, bool lineEnds, int tabSize,
              std::vector<size_t>& starts, Stop stop) {
  const WrapSets sets(o);
  std::vector<size_t> chars;
  // Each character takes at least one column, so a row notes no more starts than this and the
  // buffer doesn't grow.
  chars.reserve(size_t(std::max(2, o.WrapByte)) + 4);
  for (;;) {
    bool retRow = false;
    const size_t b = NextRowStart(line, s, o, sets, lineEnds, tabSize, chars, retRow);
    if (b == std::string::npos) {
      // A start equal to the line's length stands for an empty row that holds just the return
      // mark.
      if (retRow) starts.push_back(line.size());
      return;
    }
    // The start is added before `stop` is asked, so a callback that doesn't want it has to take it
    // off again, as the one in RewrapLine does.
    starts.push_back(b);
    if (stop(b)) return;
    s = b;
  }
}

}  // namespace

std::vector<size_t> WrapLine(std::string_view line, const WrapOption& o, bool lineEnds,
                             int tabSize) {
  // Row 0 is there from the outset, so an empty line still has one row.
  std::vector<size_t> starts{0};
  WrapFrom(line, 0, o, lineEnds, tabSize, starts, [](size_t) { return false; });
  return starts;
}

// Splits the new row starts into three parts: the first `kept` old ones, the `middle` ones found
// anew, and the old ones from `tailFrom` on, which the caller must shift by the edit. `line` is
// the text after the edit, `oldStarts` belongs to the text before it, and `at` counts from the
// line's start.
LineRewrap RewrapLine(std::string_view line, const WrapOption& o, bool lineEnds,
                      const std::vector<size_t>& oldStarts, size_t at, size_t removed,
                      size_t inserted, int tabSize) {
  // A row's start depends on the bytes from the start of the row before it
  // to a few past that row's edge: the rows whose bytes all lie before the
  // edit stay (a margin covers a lead byte before the edit that may pair
  // with an inserted trail byte).
  constexpr size_t kReach = 16;
  const size_t width = size_t(std::max(2, o.WrapByte));
  LineRewrap r;
  // A line's first row starts at 0 whatever the edit does, so one start is always kept.
  r.kept = 1;
  // With a width of 80, old starts 0, 80 and 160 and an edit at 170, the start 80 stays (0 + 80 +
  // 16 is within 170), but 160 doesn't (80 + 80 + 16 is 176). Wrapping then resumes at 80.
  while (r.kept < oldStarts.size() && oldStarts[r.kept - 1] + width + kReach <= at &&
         oldStarts[r.kept] + kReach <= at)
    ++r.kept;
  const size_t from = oldStarts[r.kept - 1];
  size_t upTo = line.size();
  // Stands for no tail: unless an old start is met again, the rows up to the line's end are all
  // new.
  r.tailFrom = oldStarts.size();
  // Past the edit, a new row start that was an old one (moved by the edit)
  // is followed by the old rows: the bytes after it are the same.
  const size_t editEnd = at + inserted;
  WrapFrom(line, from, o, lineEnds, tabSize, r.middle, [&](size_t b) {
    // A start before the end of the inserted text has no counterpart that could prove the rest
    // unchanged.
    if (b < editEnd) return false;
    // Turns the start back into its old offset: after 3 bytes were inserted and none removed, 50
    // was 47.
    const size_t old = b - inserted + removed;
    const auto it = std::lower_bound(oldStarts.begin(), oldStarts.end(), old);
    if (it == oldStarts.end() || *it != old) return false;
    r.middle.pop_back();  // it is the first of the tail
    r.tailFrom = size_t(it - oldStarts.begin());
    upTo = b;
    return true;
  });
  // Counts the bytes that were laid out again; RelayoutRowsOfLine stores it in lastWrapBytes_.
  r.wrapped = upTo - from;
  return r;
}

// Joins the three parts of RewrapLine into one full list of starts, the same form WrapLine
// returns. `wrapped` may be null.
std::vector<size_t> WrapLineAgain(std::string_view line, const WrapOption& o, bool lineEnds,
                                  const std::vector<size_t>& oldStarts, size_t at, size_t removed,
                                  size_t inserted, int tabSize, size_t* wrapped) {
  const LineRewrap r = RewrapLine(line, o, lineEnds, oldStarts, at, removed, inserted, tabSize);
  std::vector<size_t> starts(oldStarts.begin(), oldStarts.begin() + ptrdiff_t(r.kept));
  starts.insert(starts.end(), r.middle.begin(), r.middle.end());
  // Every start in the tail lies at or after the end of the removed bytes, so the subtraction
  // can't go below zero.
  for (size_t k = r.tailFrom; k < oldStarts.size(); ++k)
    starts.push_back(oldStarts[k] - removed + inserted);
  if (wrapped) *wrapped = r.wrapped;
  return starts;
}

// Gives 0 for whatever has no character, such as a byte that isn't valid alone or a pair the table
// has no entry for.
char32_t Unicode(std::string_view text, size_t i, size_t length) {
  const auto b = static_cast<unsigned char>(text[i]);
  if (length == 1) {
    if (b < 0x80) return b;
    // Half-width katakana follow the same order in both codes: 0xB1 becomes U+FF71.
    if (b >= 0xA1 && b <= 0xDF) return 0xFF61 + (b - 0xA1);
    return 0;
  }
  const auto t = static_cast<unsigned char>(text[i + 1]);
  // Also keeps the index within the table, which has slots for valid lead and trail ranges only.
  if (!plat::IsSjisLead(b) || !plat::IsSjisTrail(t)) return 0;
  return DoubleByteTable()[size_t(b - 0x81) * 0xBD + size_t(t - 0x40)];
}

// ---- Colours ------------------------------------------------------------------

namespace {

struct Pair {
  std::string left, right;
  Style style;
};

// A pair's place in this list is the state that StyleLine carries from line to line, so reordering
// the list changes what stored states mean. The first entry, 0, is the comment pair.
const std::vector<Pair>& Pairs() {
  static const std::vector<Pair> pairs = [] {
    std::vector<Pair> p{{"<!--", "-->", stComment}};
    for (int n = 1; n <= 6; ++n)
      p.push_back({"<h" + std::to_string(n) + ">", "</h" + std::to_string(n) + ">", stHeading});
    p.push_back({"<date>", "</date>", stComment});
    p.push_back({plat::Utf8ToSjis("【"), plat::Utf8ToSjis("】"), stKeyword});
    p.push_back({"<quote>", "</quote>", stQuote});
    p.push_back({"<memo>", "</memo>", stMemo});
    return p;
  }();
  return pairs;
}

// Each word must have at least two bytes, because StyleLine compares the second byte before the
// rest; a single kanji has exactly two.
const std::vector<std::string>& ReservedWords() {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> w{"Wren Ochre,"};
    for (const char* s : {"アタシ", "あたし", "オレ", "おれ", "ボク", "ぼく", "ワタクシ",
                          "わたくし", "ワタシ", "わたし", "俺", "私", "僕"})
      w.push_back(plat::Utf8ToSjis(s));
    return w;
  }();
  return words;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// `pattern` at `i`, letters compared without case.
bool At(std::string_view s, size_t i, const std::string& pattern) {
  // A pattern that would run past the end of the line doesn't match, so callers may ask at any
  // position.
  if (i + pattern.size() > s.size()) return false;
  for (size_t k = 0; k < pattern.size(); ++k)
    if (Lower(s[i + k]) != Lower(pattern[k])) return false;
  return true;
}

// Bytes that may begin a reserved word, an address, an opening or a
// closing bracket (letters of the case-blind ones in both cases): styling
// passes every other byte at once.
struct FirstBytes {
  std::array<bool, 256> reserved{}, address{}, opening{}, closing{};
};
const FirstBytes& StyleFirstBytes() {
  static const FirstBytes f = [] {
    FirstBytes t;
    auto add = [](std::array<bool, 256>& set, char c) {
      set[static_cast<unsigned char>(c)] = true;
      if (c >= 'a' && c <= 'z') set[static_cast<unsigned char>(c - 'a' + 'A')] = true;
      if (c >= 'A' && c <= 'Z') set[static_cast<unsigned char>(c - 'A' + 'a')] = true;
    };
    // Reserved words are compared exactly, so their first byte goes in as it is.
    for (const std::string& w : ReservedWords())
      t.reserved[static_cast<unsigned char>(w[0])] = true;
    for (char c : {'h', 'f', '@'}) add(t.address, c);
    for (const Pair& p : Pairs()) {
      add(t.opening, p.left[0]);
      add(t.closing, p.right[0]);
    }
    return t;
  }();
  return f;
}

const std::string& Scheme(int k) {
  static const std::string schemes[] = {"http://", "https://", "ftp://"};
  return schemes[k];
}

bool UrlChar(char c) { return c >= '!' && c <= '~'; }
bool MailLocal(char c) { return IsAsciiWord(c) || c == '.' || c == '+' || c == '-'; }
bool MailDomain(char c) { return IsAsciiWord(c) || c == '-'; }

}  // namespace

std::vector<uint8_t> StyleLine(std::string_view line, int& state) {
  std::vector<uint8_t> styles;
  StyleLine(line, state, styles);
  return styles;
}

// `state` is the index of the pair open at the line's start, or -1, and comes back as the one open
// at its end. Words and addresses are coloured first, then bracket pairs over them. `styles` gets
// one entry for each byte, so both bytes of a double-byte character carry the same style.
void StyleLine(std::string_view line, int& state, std::vector<uint8_t>& styles) {
  const size_t n = line.size();
  // Room to grow, so that a line typed into keeps its room.
  if (styles.capacity() < n) styles.reserve(n + n / 8 + 64);
  styles.assign(n, stPlain);
  // Character starts (1) and single-byte characters (2), which may hold
  // addresses; 0 for a trail byte. The buffer stays from call to call and
  // every byte of it is written, so a long line costs no fresh pages.
  thread_local std::vector<uint8_t> kind;
  // One entry more than the line has bytes, so that the position just past its end can be asked
  // about too. The buffer only grows.
  if (kind.size() < n + 1) kind.resize(n + 1);
  for (size_t i = 0; i < n;) {
    const size_t len = CharLength(line, i);
    kind[i] = len == 1 ? 2 : 1;
    if (len == 2) kind[i + 1] = 0;
    i += len;
  }
  // The end counts as a character start, so a reserved word that ends the line passes the boundary
  // test.
  kind[n] = 1;
  auto start = [&](size_t i) { return kind[i] != 0; };
  auto single = [&](size_t i) { return kind[i] == 2; };
  auto fill = [&](size_t from, size_t to, Style st) {
    for (size_t k = from; k < to && k < n; ++k) styles[k] = st;
  };

  const FirstBytes& first = StyleFirstBytes();
  auto byte = [&](size_t i) { return static_cast<unsigned char>(line[i]); };
  for (size_t i = 0; i < n; ++i) {
    // A trail byte may have the value of a letter or of "@", so nothing may begin there.
    if (!start(i)) continue;
    if (first.reserved[byte(i)]) {
      for (const std::string& w : ReservedWords()) {
        if (i + 1 < n && line[i + 1] == w[1] && line.compare(i, w.size(), w) == 0 &&
            start(std::min(n, i + w.size()))) {
          fill(i, i + w.size(), stReserved);
          break;
        }
      }
    }
    if (!first.address[byte(i)]) continue;
    for (int k = 0; k < 3; ++k) {
      const std::string& scheme = Scheme(k);
      if (!At(line, i, scheme)) continue;
      size_t e = i + scheme.size();
      while (e < n && single(e) && UrlChar(line[e])) ++e;
      // A scheme with nothing after it stays plain.
      if (e > i + scheme.size()) fill(i, e, stUrl);
      break;
    }
    if (line[i] == '@' && single(i)) {
      size_t l = i;
      while (l > 0 && single(l - 1) && MailLocal(line[l - 1])) --l;
      size_t r = i + 1, dots = 0, e = r;
      for (;;) {
        size_t p = r;
        while (p < n && single(p) && MailDomain(line[p])) ++p;
        if (p == r) break;
        e = p;
        // A dot belongs to the address only if another domain character follows, so the full stop
        // that ends a sentence stays out.
        if (p < n && line[p] == '.' && p + 1 < n && single(p + 1) && MailDomain(line[p + 1])) {
          ++dots;
          r = p + 1;
          continue;
        }
        break;
      }
      if (l < i && dots > 0) fill(l, e, stUrl);
    }
  }

  // Bracket pairs colour over everything, across lines.
  const auto& pairs = Pairs();
  // A state that isn't an index of the list counts as no open pair.
  if (state >= int(pairs.size())) state = -1;
  // `pos` is where the search goes on and `segment` where the colour begins. For a pair open from
  // an earlier line both are 0, so the line is coloured from its start.
  size_t pos = 0, segment = 0;
  for (;;) {
    if (state >= 0) {
      const Pair& p = pairs[size_t(state)];
      size_t end = std::string::npos;
      for (size_t k = pos; k < n; ++k)
        if (start(k) && first.closing[byte(k)] && At(line, k, p.right)) {
          end = k;
          break;
        }
      // Without a closing bracket the rest of the line is coloured and `state` stays set, which is
      // how the pair reaches the next line.
      if (end == std::string::npos) {
        fill(segment, n, p.style);
        return;
      }
      fill(segment, end + p.right.size(), p.style);
      pos = end + p.right.size();
      state = -1;
    } else {
      // Takes the first opening from `pos` on. While a pair is open no opening is looked for, so
      // pairs don't nest.
      int best = -1;
      size_t bestAt = n;
      for (size_t k = pos; k < n && best < 0; ++k) {
        if (!start(k) || !first.opening[byte(k)]) continue;
        for (size_t q = 0; q < pairs.size(); ++q)
          if (At(line, k, pairs[q].left)) {
            best = int(q);
            bestAt = k;
            break;
          }
      }
      if (best < 0) break;
      state = best;
      segment = bestAt;
      // The closing is searched for after the opening text. In "<!--a-->" the search starts at 4,
      // finds the closing at 5 and colours bytes 0 to 7.
      pos = bestAt + pairs[size_t(best)].left.size();
    }
  }
}

// ---- Document -------------------------------------------------------------------

Document::Document(WrapOption wrap) : wrap_(std::move(wrap)) { Relayout(); }

// Loads a new text as a fresh start: the undo history goes, as its offsets belong to the old text.
// Caret and history are reset before Relayout, which ends by telling the listener.
void Document::SetText(std::string text) {
  text_ = std::move(text);
  size_t crlf = 0, cr = 0, lf = 0;
  for (size_t i = 0; i < text_.size(); ++i) {
    if (text_[i] == '\r' && i + 1 < text_.size() && text_[i + 1] == '\n') {
      ++crlf;
      ++i;
    } else if (text_[i] == '\r') {
      ++cr;
    } else if (text_[i] == '\n') {
      ++lf;
    }
  }
  // The most frequent break is used for later insertions. CR LF wins every tie, LF wins one
  // against CR, and a text without breaks gets CR LF. The breaks already in the text stay as they
  // are.
  lineBreak_ = lf > crlf && lf >= cr ? "\n" : cr > crlf && cr > lf ? "\r" : "\r\n";
  caret_ = anchor_ = 0;
  upstream_ = false;
  wantColumn_ = -1;
  undo_.clear();
  redo_.clear();
  typingRun_ = false;
  Relayout();
}

// Gives the lines without their breaks. "a" followed by two breaks gives "a" and an empty line,
// and an empty text gives no lines at all.
std::vector<std::string> Document::Lines() const {
  std::vector<std::string> lines;
  for (int l = 0; l < LineCount(); ++l) {
    // The empty line after a final break is no line.
    if (l == LineCount() - 1 && LineStart(l) == text_.size()) break;
    lines.push_back(text_.substr(LineStart(l), LineEnd(l) - LineStart(l)));
  }
  return lines;
}

// Each line gets a break, the last one too, which Lines leaves out again on the way back. As
// SetText does the loading, the undo history is lost.
void Document::SetLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) {
    text += l;
    text += "\r\n";
  }
  SetText(std::move(text));
}

std::string Document::WithLineBreaks(std::string_view s) const {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' || s[i] == '\n') {
      // Passes the LF of a CR LF, so that the pair becomes one break and not two.
      if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
      out += lineBreak_;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Puts the text on lines of its own at the end, with a break before it if the last line lacks one.
// It goes through Replace, so it can be undone.
void Document::Append(std::string_view text) {
  std::string s;
  if (!text_.empty() && text_.back() != '\n' && text_.back() != '\r') s = lineBreak_;
  s += WithLineBreaks(text);
  s += lineBreak_;
  // Drops any selection; otherwise Replace would overwrite the selected text.
  SetCaret(text_.size());
  Replace(s);
}

size_t Document::LineEnd(int line) const {
  if (line + 1 >= LineCount()) return text_.size();
  const size_t ls = lineStarts_[size_t(line)], next = lineStarts_[size_t(line) + 1];
  // The length test keeps the look at the second byte back within this line. "ab" with CR LF from
  // 0 has its next line at 4 and so ends at 2.
  const bool crlf = text_[next - 1] == '\n' && next >= ls + 2 && text_[next - 2] == '\r';
  return next - (crlf ? 2 : 1);
}

int Document::LineOf(size_t offset) const {
  return int(std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset) -
             lineStarts_.begin()) -
         1;
}

void Document::Bump() {
  ++version_;
  // Layout is complete by now, so the callback may look up lines and rows. An undo step with
  // several changes calls it once for each.
  if (changed) changed();
}

// Lays out the whole text. Line starts come first, because wrapping takes each line's end from the
// start of the next.
void Document::Relayout(size_t keepStyles) {
  lastWrapBytes_ = 0;
  lineStarts_.assign(1, 0);
  rows_.clear();
  lineFirstRow_.clear();
  ScanBreaks(0, text_.size(), lineStarts_);
  WrapLines(0, LineCount(), rows_, lineFirstRow_);
  lastLayoutLines_ = LineCount();
  DropStyles(keepStyles);
  Bump();
}

void Document::ScanBreaks(size_t from, size_t to, std::vector<size_t>& starts) const {
  // The next CR and the next LF, each found with memchr.
  auto find = [&](size_t at, char c) {
    if (at >= to) return to;
    const void* p = std::memchr(text_.data() + at, c, to - at);
    return p ? size_t(static_cast<const char*>(p) - text_.data()) : to;
  };
  size_t cr = find(from, '\r'), lf = find(from, '\n');
  for (;;) {
    size_t i = std::min(cr, lf);
    if (i >= to) break;
    // The step onto the LF makes the line start after the pair, and the tests below then renew
    // both searches.
    if (i == cr && i + 1 < text_.size() && text_[i + 1] == '\n') ++i;  // CR LF
    starts.push_back(i + 1);
    // Only the search whose hit was passed is repeated, so a text with one kind of break is not
    // scanned again for the other at each line.
    if (cr <= i) cr = find(i + 1, '\r');
    if (lf <= i) lf = find(i + 1, '\n');
  }
}

void Document::WrapLines(int first, int end, std::vector<Row>& rows,
                         std::vector<int>& firstRows) {
  for (int l = first; l < end; ++l) {
    const size_t ls = LineStart(l), le = LineEnd(l);
    // The last line has no break after it and so needs no room for a return mark.
    const bool ends = l + 1 < LineCount();
    AddRows(l, WrapLine(std::string_view(text_).substr(ls, le - ls), wrap_, ends), rows, firstRows);
    lastWrapBytes_ += le - ls;
  }
}

void Document::AddRows(int line, const std::vector<size_t>& starts, std::vector<Row>& rows,
                       std::vector<int>& firstRows) const {
  const size_t ls = LineStart(line), le = LineEnd(line);
  // Counts within `rows` as passed in; RelayoutEdit, which wraps into a separate list, adds the
  // offset itself.
  firstRows.push_back(int(rows.size()));
  for (size_t k = 0; k < starts.size(); ++k) {
    Row r;
    r.line = line;
    r.start = ls + starts[k];
    // Rows of a line meet without a gap, and the last one ends before the break, so the break's
    // bytes are in no row.
    r.end = k + 1 < starts.size() ? ls + starts[k + 1] : le;
    r.lineEnd = k + 1 == starts.size();
    rows.push_back(r);
  }
}

void Document::DropStyles(size_t keepStyles) {
  if (styleCache_.size() > keepStyles) {
    // The longest of the dropped lines' room is kept for the next.
    for (size_t l = keepStyles; l < styleCache_.size(); ++l)
      if (styleCache_[l].capacity() > spareStyles_.capacity())
        spareStyles_ = std::move(styleCache_[l]);
    // Styles and end states are cut together: the state at an index must be that of the styled
    // line there.
    styleCache_.resize(keepStyles);
    styleStates_.resize(keepStyles);
  }
}

// Called when the text is already new but the line starts and rows are still the old ones. Offsets
// before `at` are the same in both; behind it they differ by `delta`.
void Document::RelayoutEdit(size_t at, size_t removed, size_t inserted) {
  lastWrapBytes_ = 0;
  // Lines from the edit's (and the one before, whose lone CR may meet an
  // inserted LF) through the line the removed range ended in are laid out
  // again; the lines after it only move.
  const int oldLines = LineCount();
  const int editLine = LineOf(at);
  const bool afterLoneCr =
      editLine > 0 && at == lineStarts_[size_t(editLine)] && text_[at - 1] == '\r';
  const int first = afterLoneCr ? editLine - 1 : editLine;
  // Looked up in the old line starts. If the removed text ends with a break, this is the line
  // after it, which is now joined on.
  const int last = LineOf(at + removed);
  const bool tail = last + 1 < oldLines;  // lines after the edited ones
  // Signed, because a deletion moves what follows towards the front.
  const ptrdiff_t delta = ptrdiff_t(inserted) - ptrdiff_t(removed);
  const size_t oldEnd = tail ? lineStarts_[size_t(last) + 1] : size_t(ptrdiff_t(text_.size()) - delta);
  const size_t newEnd = size_t(ptrdiff_t(oldEnd) + delta);
  const int oldRowsBegin = lineFirstRow_[size_t(first)];
  const int oldRowsEnd = tail ? lineFirstRow_[size_t(last) + 1] : int(rows_.size());

  // Line starts: those of the edited lines found anew (the scan ends with
  // newEnd, the start of the first line that only moves), the rest shifted.
  std::vector<size_t> starts{lineStarts_[size_t(first)]};
  ScanBreaks(starts.back(), newEnd, starts);
  if (tail) starts.pop_back();
  lineStarts_.erase(lineStarts_.begin() + first, lineStarts_.begin() + last + 1);
  lineStarts_.insert(lineStarts_.begin() + first, starts.begin(), starts.end());
  const int newLast = first + int(starts.size()) - 1;
  const int lineDelta = newLast - last;
  // Has to be done before any wrapping, which reads line ends from this table.
  for (size_t l = size_t(newLast) + 1; l < lineStarts_.size(); ++l)
    lineStarts_[l] = size_t(ptrdiff_t(lineStarts_[l]) + delta);

  // Holds only while the number of lines is unchanged, so that no row after this line needs a new
  // line number.
  if (first == last && newLast == last) {
    // An edit inside one line: only its rows around the edit wrap again.
    RelayoutRowsOfLine(first, oldRowsBegin, oldRowsEnd, at, removed, inserted);
    lastLayoutLines_ = 1;
    RestyleLine(first);
    Bump();
    return;
  }

  // Rows: the edited lines wrap anew, the rows after them move.
  std::vector<Row> rows;
  std::vector<int> firstRows;
  WrapLines(first, newLast + 1, rows, firstRows);
  // The new rows were counted from 0 and take the place of the old ones from here on.
  for (int& r : firstRows) r += oldRowsBegin;
  const int rowDelta = int(rows.size()) - (oldRowsEnd - oldRowsBegin);
  rows_.erase(rows_.begin() + oldRowsBegin, rows_.begin() + oldRowsEnd);
  rows_.insert(rows_.begin() + oldRowsBegin, rows.begin(), rows.end());
  for (size_t r = size_t(oldRowsBegin) + rows.size(); r < rows_.size(); ++r) {
    Row& row = rows_[r];
    row.line += lineDelta;
    row.start = size_t(ptrdiff_t(row.start) + delta);
    row.end = size_t(ptrdiff_t(row.end) + delta);
  }
  lineFirstRow_.erase(lineFirstRow_.begin() + first, lineFirstRow_.begin() + last + 1);
  lineFirstRow_.insert(lineFirstRow_.begin() + first, firstRows.begin(), firstRows.end());
  for (size_t l = size_t(newLast) + 1; l < lineFirstRow_.size(); ++l) lineFirstRow_[l] += rowDelta;
  lastLayoutLines_ = newLast + 1 - first;
  // The text of later lines is the same, but a pair opened or closed by the edit may change their
  // colours, so they are styled again when asked for.
  DropStyles(size_t(editLine));
  Bump();
}

void Document::RestyleLine(int line) {
  // A line not styled yet needs nothing; LineStyles will read the new text.
  if (size_t(line) >= styleCache_.size()) return;
  int state = line > 0 ? styleStates_[size_t(line) - 1] : -1;
  StyleLine(std::string_view(text_).substr(LineStart(line), LineEnd(line) - LineStart(line)), state,
            styleCache_[size_t(line)]);
  // The lines after it keep their colours unless a pair now ends elsewhere.
  if (state != styleStates_[size_t(line)]) DropStyles(size_t(line) + 1);
  // Stored last, as the comparison above needs the old state.
  styleStates_[size_t(line)] = state;
}

// Repairs the rows of one line in place. The line starts are already new, while `rows_` still
// holds the old offsets, which the loop below turns into starts counted from the line.
void Document::RelayoutRowsOfLine(int line, int rowsBegin, int rowsEnd, size_t at, size_t removed,
                                  size_t inserted) {
  const size_t ls = lineStarts_[size_t(line)], le = LineEnd(line);
  const ptrdiff_t delta = ptrdiff_t(inserted) - ptrdiff_t(removed);
  std::vector<size_t> oldStarts;
  oldStarts.reserve(size_t(rowsEnd - rowsBegin));
  for (int r = rowsBegin; r < rowsEnd; ++r) oldStarts.push_back(rows_[size_t(r)].start - ls);
  const LineRewrap again = RewrapLine(std::string_view(text_).substr(ls, le - ls), wrap_,
                                      line + 1 < LineCount(), oldStarts, at - ls, removed,
                                      inserted, kTabSpaceCount);
  lastWrapBytes_ = again.wrapped;
  // The rows from the first wrapped again to the old ones that follow give
  // way to the new ones; the rows after them move.
  const int from = rowsBegin + int(again.kept);
  const int to = rowsBegin + int(again.tailFrom);
  std::vector<Row> middle(again.middle.size());
  for (size_t k = 0; k < middle.size(); ++k) {
    middle[k].line = line;
    // Only line and start are known here; the ends are filled in once all the rows stand in place.
    middle[k].start = ls + again.middle[k];
  }
  const int rowDelta = int(middle.size()) - (to - from);
  // With as many rows as before they are simply overwritten, which spares moving all the rows
  // behind them.
  if (rowDelta == 0) {
    std::copy(middle.begin(), middle.end(), rows_.begin() + from);
  } else {
    rows_.erase(rows_.begin() + from, rows_.begin() + to);
    rows_.insert(rows_.begin() + from, middle.begin(), middle.end());
  }
  const size_t moved = size_t(from) + middle.size();
  // Covers the unchanged rest of this line as well as all later lines.
  for (size_t r = moved; r < rows_.size(); ++r) {
    rows_[r].start = size_t(ptrdiff_t(rows_[r].start) + delta);
    rows_[r].end = size_t(ptrdiff_t(rows_[r].end) + delta);
  }
  // Ends and the last-row mark around the new rows.
  const int lineRowsEnd = rowsEnd + rowDelta;
  // Begins one row before the first new one, because that row ends where the new one starts, and
  // it may have become the line's last.
  for (int r = std::max(rowsBegin, from - 1); r <= int(moved) && r < lineRowsEnd; ++r) {
    const bool lastRow = r + 1 == lineRowsEnd;
    rows_[size_t(r)].end = lastRow ? le : rows_[size_t(r) + 1].start;
    rows_[size_t(r)].lineEnd = lastRow;
  }
  for (size_t l = size_t(line) + 1; l < lineFirstRow_.size(); ++l) lineFirstRow_[l] += rowDelta;
}

int Document::FirstRowOfLine(int line) const {
  return lineFirstRow_[size_t(std::clamp(line, 0, LineCount() - 1))];
}

// An offset where a wrapped row starts is also the end of the row above, and `upstream` chooses
// the latter. With rows at 0, 10 and 20, offset 10 is in row 1, or in row 0 upstream.
int Document::RowOf(size_t offset, bool upstream) const {
  const int line = LineOf(offset);
  const int firstRow = FirstRowOfLine(line);
  const int endRow = line + 1 < LineCount() ? lineFirstRow_[size_t(line) + 1] : RowCount();
  // The line's last row that starts at or before the offset.
  const auto after = std::upper_bound(rows_.begin() + firstRow + 1, rows_.begin() + endRow, offset,
                                      [](size_t o, const Row& r) { return o < r.start; });
  int row = int(after - rows_.begin()) - 1;
  if (upstream && row > FirstRowOfLine(line) && rows_[size_t(row)].start == offset) --row;
  return row;
}

int Document::ColumnOf(size_t offset, int row) const {
  const Row& r = rows_[size_t(row)];
  const std::string_view t(text_);
  int col = 0;
  for (size_t i = r.start; i < r.end && i < offset; i += CharLength(t, i))
    col += CharColumns(t, i, col);
  return col;
}

// Picks the character boundary nearest to the column. A tab 4 columns wide from column 0 gives its
// start for columns 0 and 1 and the place after it for 2 and 3. Beyond the last character it is
// the row's end.
size_t Document::OffsetAt(int row, int column) const {
  const Row& r = rows_[size_t(std::clamp(row, 0, RowCount() - 1))];
  const std::string_view t(text_);
  int col = 0;
  for (size_t i = r.start; i < r.end; i += CharLength(t, i)) {
    const int w = CharColumns(t, i, col);
    if (column < col + (w + 1) / 2) return i;
    col += w;
  }
  return r.end;
}

size_t Document::Next(size_t offset) const {
  if (offset >= text_.size()) return text_.size();
  if (text_[offset] == '\r' && offset + 1 < text_.size() && text_[offset + 1] == '\n')
    return offset + 2;
  return offset + CharLength(text_, offset);
}

// Moves an offset back to the start of the character it falls in, so that the caret can't split a
// double-byte character. Between CR and LF it goes to the end of the line.
size_t Document::Snap(size_t offset) const {
  if (offset >= text_.size()) return text_.size();
  const int line = LineOf(offset);
  const size_t le = LineEnd(line);
  if (offset >= le) return le;  // inside the line break
  // Rows start on character boundaries.
  size_t i = rows_[size_t(RowOf(offset))].start;
  // Walks forward from the row's start, since a byte alone doesn't tell whether it is a lead or a
  // trail byte.
  for (size_t k = i; k <= offset; k += CharLength(text_, k)) i = k;
  return i;
}

size_t Document::Prev(size_t offset) const {
  offset = Snap(offset);
  if (offset == 0) return 0;
  const int line = LineOf(offset);
  const size_t ls = LineStart(line);
  // Steps over the whole break at once, CR LF included.
  if (offset == ls) return LineEnd(line - 1);
  // Asks for the row of the byte before, so that from the start of a wrapped row the walk begins
  // in the row above.
  const size_t from = rows_[size_t(RowOf(offset - 1))].start;
  size_t i = from;
  for (size_t k = from; k < offset; k += CharLength(text_, k)) i = k;
  return i;
}

// ---- Caret and selection --------------------------------------------------------

void Document::SetSelection(size_t anchor, size_t caret) {
  anchor_ = Snap(anchor);
  caret_ = Snap(caret);
  upstream_ = false;
  // -1 means that no column is remembered, and the next move up or down takes the caret's own.
  wantColumn_ = -1;
  // Whatever is typed next starts an undo step of its own.
  typingRun_ = false;
}

void Document::SetCaret(size_t offset, bool extend) {
  caret_ = Snap(offset);
  if (!extend) anchor_ = caret_;
  upstream_ = false;
  wantColumn_ = -1;
  typingRun_ = false;
}

void Document::SetCaretRowColumn(int row, int column, bool extend) {
  row = std::clamp(row, 0, RowCount() - 1);
  const Row& r = rows_[size_t(row)];
  caret_ = OffsetAt(row, column);
  if (!extend) anchor_ = caret_;
  // The end of a wrapped row is the same offset as the start of the next, so this flag alone keeps
  // the caret on the row that was asked for.
  upstream_ = caret_ == r.end && !r.lineEnd && r.end > r.start;
  // Keeps the column asked for, not the one reached, so that moving across a short row returns to
  // the old column in a longer one.
  wantColumn_ = column;
  typingRun_ = false;
}

void Document::SelectRows(int from, int to) {
  const int a = std::clamp(std::min(from, to), 0, RowCount() - 1);
  const int b = std::clamp(std::max(from, to), 0, RowCount() - 1);
  anchor_ = rows_[size_t(a)].start;
  // The caret goes to the start of the row after, so that a line's break is selected with it.
  caret_ = b + 1 < RowCount() ? rows_[size_t(b) + 1].start : text_.size();
  upstream_ = false;
  wantColumn_ = -1;
  typingRun_ = false;
}

void Document::MoveLeft(bool extend) {
  // With a selection the caret only goes to its near end, without a further step.
  if (HasSelection() && !extend) {
    SetCaret(SelStart());
    return;
  }
  SetCaret(Prev(caret_), extend);
}

void Document::MoveRight(bool extend) {
  if (HasSelection() && !extend) {
    SetCaret(SelEnd());
    return;
  }
  SetCaret(Next(caret_), extend);
}

void Document::MoveUp(bool extend, int rows) {
  const int row = CaretRow();
  const int col = wantColumn_ >= 0 ? wantColumn_ : CaretColumn();
  // Already at the top: caret and selection stay, but the column is remembered.
  if (row == 0) {
    wantColumn_ = col;
    return;
  }
  SetCaretRowColumn(std::max(0, row - rows), col, extend);
}

void Document::MoveDown(bool extend, int rows) {
  const int row = CaretRow();
  const int col = wantColumn_ >= 0 ? wantColumn_ : CaretColumn();
  if (row + 1 >= RowCount()) {
    wantColumn_ = col;
    return;
  }
  SetCaretRowColumn(std::min(RowCount() - 1, row + rows), col, extend);
}

void Document::MoveRowStart(bool extend) { SetCaret(rows_[size_t(CaretRow())].start, extend); }

void Document::MoveRowEnd(bool extend) {
  const Row& r = rows_[size_t(CaretRow())];
  SetCaret(r.end, extend);
  // Set after SetCaret, which clears the flag. Without it the caret would appear at the start of
  // the row below.
  upstream_ = !r.lineEnd && r.end > r.start;
}

void Document::MoveTextStart(bool extend) { SetCaret(0, extend); }
void Document::MoveTextEnd(bool extend) { SetCaret(text_.size(), extend); }

void Document::MoveWordRight(bool extend) {
  size_t i = caret_;
  const size_t n = text_.size();
  if (i < n) {
    // Passes a run of one kind and then the blanks after it: from 0 in "foo  bar" to 5. A line
    // break counts as one step by itself.
    const int kind = KindOf(text_, i);
    if (kind == 0) {
      i = Next(i);
    } else {
      while (i < n && KindOf(text_, i) == kind) i = Next(i);
    }
    while (i < n && KindOf(text_, i) == 1) i = Next(i);
  }
  SetCaret(i, extend);
}

void Document::MoveWordLeft(bool extend) {
  size_t i = caret_;
  if (i > 0) {
    // Steps back first, so that from the start of a word the word before is reached: from 5 in
    // "foo  bar" over the blanks to 0.
    i = Prev(i);
    while (i > 0 && KindOf(text_, i) == 1) i = Prev(i);
    const int kind = KindOf(text_, i);
    if (kind != 0) {
      while (i > 0 && KindOf(text_, Prev(i)) == kind && Prev(i) < i) i = Prev(i);
    }
  }
  SetCaret(i, extend);
}

void Document::SelectWord(size_t offset) {
  offset = Snap(offset);
  // At a break or the end of the text there is no word, so only the caret is placed.
  if (offset >= text_.size() || IsBreak(text_[offset])) {
    SetCaret(offset);
    return;
  }
  const int kind = KindOf(text_, offset);
  size_t a = offset, b = offset;
  while (a > 0 && Prev(a) < a && KindOf(text_, Prev(a)) == kind && !IsBreak(text_[Prev(a)]))
    a = Prev(a);
  while (b < text_.size() && KindOf(text_, b) == kind) b = Next(b);
  SetSelection(a, b);
}

// ---- Edits -----------------------------------------------------------------------

void Document::Splice(size_t at, size_t removeLength, std::string_view insert) {
  // The text changes first and the layout after, the order that RelayoutEdit counts on.
  text_.replace(at, removeLength, insert);
  RelayoutEdit(at, removeLength, insert.size());
}

void Document::Edit(Step& step, size_t at, size_t length, std::string_view s) {
  // Saves the removed text before it is gone. The offset refers to the text as the step's earlier
  // changes left it, so the changes must be replayed in order, or undone in reverse.
  step.ops.push_back({at, text_.substr(at, length), std::string(s)});
  Splice(at, length, s);
}

void Document::Record(Step step, bool typing) {
  // The undone steps fit only the text as it was before this change.
  redo_.clear();
  // Typing joins the step before only if both are single pure insertions and the new one starts
  // where the old one ends. "a" typed at 5 and "b" at 6 become "ab" at 5, undone at once.
  const bool merge = typing && typingRun_ && !undo_.empty() && step.ops.size() == 1 &&
                     step.ops[0].removed.empty() && undo_.back().ops.size() == 1 &&
                     undo_.back().ops[0].removed.empty() &&
                     undo_.back().ops[0].at + undo_.back().ops[0].inserted.size() == step.ops[0].at;
  if (merge) {
    undo_.back().ops[0].inserted += step.ops[0].inserted;
    // The positions from before the change stay those of the run's first character, so undo goes
    // back to where typing began.
    undo_.back().anchorAfter = step.anchorAfter;
    undo_.back().caretAfter = step.caretAfter;
  } else {
    undo_.push_back(std::move(step));
    while (undo_.size() > kUndoListMax) undo_.pop_front();
  }
  typingRun_ = typing;
}

// Puts `s` in place of the selection, or at the caret if there is none, as one undo step, and
// leaves the caret after it.
void Document::Replace(std::string_view s, bool typing) {
  const bool breaks = s.find_first_of("\r\n") != std::string_view::npos;
  Step step{{}, anchor_, caret_, 0, 0};
  const size_t at = SelStart();
  const bool wasRun = typingRun_;
  Edit(step, at, SelEnd() - at, s);
  caret_ = anchor_ = at + s.size();
  upstream_ = false;
  wantColumn_ = -1;
  step.anchorAfter = anchor_;
  step.caretAfter = caret_;
  typingRun_ = wasRun;
  // Text with a break ends the run, so that lines typed one after the other are undone separately.
  Record(std::move(step), typing && !breaks);
}

// Repeats the line's indent on the new one, but only the blanks before the caret: in the middle of
// the indent just that part is copied.
void Document::NewLine() {
  const int line = LineOf(SelStart());
  const size_t ls = LineStart(line);
  size_t e = ls;
  while (e < SelStart() && e < LineEnd(line) && IsBlank(text_, e)) e += CharLength(text_, e);
  Replace(lineBreak_ + text_.substr(ls, e - ls));
}

void Document::SelectedLines(int& first, int& last) const {
  first = LineOf(SelStart());
  last = LineOf(SelEnd());
  // A selection that ends at the very start of a line doesn't count that line, so selecting one
  // line with its break affects that line alone.
  if (last > first && SelEnd() == LineStart(last)) --last;
}

void Document::Tab() {
  if (!HasSelection()) {
    Replace("\t", true);
    return;
  }
  int first, last;
  SelectedLines(first, last);
  Step step{{}, anchor_, caret_, 0, 0};
  // From the last line up, so that the changes don't move the starts of the lines still to come.
  // Empty lines get no tab.
  for (int l = last; l >= first; --l)
    if (LineEnd(l) > LineStart(l)) Edit(step, LineStart(l), 0, "\t");
  // The selection grows to whole lines, and the same lines are indented again if the key is
  // repeated.
  anchor_ = LineStart(first);
  caret_ = last + 1 < LineCount() ? LineStart(last + 1) : text_.size();
  upstream_ = false;
  step.anchorAfter = anchor_;
  step.caretAfter = caret_;
  if (!step.ops.empty()) Record(std::move(step), false);
}

void Document::Unindent() {
  const bool selection = HasSelection();
  int first, last;
  SelectedLines(first, last);
  Step step{{}, anchor_, caret_, 0, 0};
  size_t caret = caret_;
  for (int l = last; l >= first; --l) {
    const size_t ls = LineStart(l), le = LineEnd(l);
    size_t e = ls;
    if (e < le && text_[e] == '\t') {
      ++e;
    } else {
      int cols = 0;
      while (e < le && IsBlank(text_, e) && text_[e] != '\t') {
        const int w = int(CharLength(text_, e));
        // A full-width space counts 2 columns and is left standing if it would go past the limit.
        if (cols + w > kTabSpaceCount) break;
        cols += w;
        e += size_t(w);
      }
    }
    if (e == ls) continue;
    // The caret moves by no more than its distance from the line's start: at 12 in a line from 10,
    // with 4 blanks removed, it goes to 10.
    if (caret > ls) caret -= std::min(caret - ls, e - ls);
    Edit(step, ls, e - ls, "");
  }
  // With nothing to remove, the selection stays and no undo step is made.
  if (step.ops.empty()) return;
  if (selection) {
    anchor_ = LineStart(first);
    caret_ = last + 1 < LineCount() ? LineStart(last + 1) : text_.size();
  } else {
    caret_ = anchor_ = caret;
  }
  upstream_ = false;
  step.anchorAfter = anchor_;
  step.caretAfter = caret_;
  Record(std::move(step), false);
}

void Document::Backspace() {
  if (HasSelection()) {
    Replace("");
    return;
  }
  if (caret_ == 0) return;
  const int line = LineOf(caret_);
  const size_t ls = LineStart(line);
  size_t from = Prev(caret_);
  // Holds while only blanks stand between the line's start and the caret; then a whole indent step
  // goes at once instead of one character.
  bool indent = caret_ > ls;
  for (size_t i = ls; indent && i < caret_; i += CharLength(text_, i)) indent = IsBlank(text_, i);
  if (indent) {
    // Back to the previous tab stop of the indent.
    int cols = 0;
    for (size_t i = ls; i < caret_; i += CharLength(text_, i)) cols += CharColumns(text_, i, cols);
    // The less-one makes a caret already on a stop go to the one before: with stops every 4
    // columns, both 6 and 8 lead to 4.
    const int target = ((cols - 1) / kTabSpaceCount) * kTabSpaceCount;
    int c = 0;
    size_t keep = ls;
    for (size_t i = ls; i < caret_; i += CharLength(text_, i)) {
      if (c >= target) break;
      c += CharColumns(text_, i, c);
      keep = i + CharLength(text_, i);
    }
    if (c > target) keep = Prev(keep);  // a character across the stop goes whole
    // At least the character before the caret goes, even if the count would keep it.
    from = std::min(keep, from);
  }
  // Replace removes the selection, so moving the anchor is what marks the text to delete.
  anchor_ = from;
  Replace("");
}

void Document::Delete() {
  if (HasSelection()) {
    Replace("");
    return;
  }
  if (caret_ >= text_.size()) return;
  anchor_ = Next(caret_);
  // Leaves the anchor before the character and the caret after it, as in Backspace, and the step
  // records them so for undo.
  std::swap(anchor_, caret_);
  Replace("");
}

void Document::DropSelection(size_t offset, bool copy) {
  if (!HasSelection()) return;
  offset = Snap(offset);
  const size_t a = SelStart(), b = SelEnd();
  // Moving a selection onto itself, its edges included, would change nothing.
  if (!copy && offset >= a && offset <= b) return;
  // Copied now, because the changes below alter the selected text.
  const std::string s = SelText();
  Step step{{}, anchor_, caret_, 0, 0};
  size_t start = offset;
  if (copy) {
    Edit(step, offset, 0, s);
  } else if (offset > b) {
    // A target behind the selection is filled first, so that `a` still holds for the removal,
    // which then shifts the new text forward. With "ab" of "abcdef" dropped at 4, the text becomes
    // "cdabef" and the selection starts at 2.
    Edit(step, offset, 0, s);
    Edit(step, a, s.size(), "");
    start = offset - s.size();
  } else {
    // A target before the selection isn't moved by the removal, so the order is the other way
    // round.
    Edit(step, a, s.size(), "");
    Edit(step, offset, 0, s);
  }
  anchor_ = start;
  caret_ = start + s.size();
  upstream_ = false;
  step.anchorAfter = anchor_;
  step.caretAfter = caret_;
  Record(std::move(step), false);
}

// Changes only what differs between the old and the new text, which keeps the undo step and the
// new layout small.
void Document::Rewrite(std::string_view text, size_t caret) {
  const size_t shorter = std::min(text_.size(), text.size());
  size_t same = 0, sameEnd = 0;
  while (same < shorter && text_[same] == text[same]) ++same;
  // The limit keeps the common end from overlapping the common start: from "aa" to "aaa" the start
  // takes 2 and the end 0, and one "a" is inserted at 2.
  while (sameEnd < shorter - same &&
         text_[text_.size() - 1 - sameEnd] == text[text.size() - 1 - sameEnd])
    ++sameEnd;
  if (same == text_.size() && same == text.size()) return;
  Step step{{}, anchor_, caret_, 0, 0};
  Edit(step, same, text_.size() - same - sameEnd, text.substr(same, text.size() - same - sameEnd));
  // Snapped after the change, as the caret given is an offset in the new text.
  caret_ = anchor_ = Snap(caret);
  upstream_ = false;
  wantColumn_ = -1;
  step.anchorAfter = anchor_;
  step.caretAfter = caret_;
  Record(std::move(step), false);
}

// Undoing a change is the same splice with the removed and inserted texts exchanged.
void Document::Apply(Op& op, bool reverse) {
  if (reverse) {
    Splice(op.at, op.inserted.size(), op.removed);
  } else {
    Splice(op.at, op.removed.size(), op.inserted);
  }
}

bool Document::Replay(bool undo) {
  std::deque<Step>& from = undo ? undo_ : redo_;
  if (from.empty()) return false;
  // The step moves whole from one list to the other, so it can go back and forth. Neither Replay
  // nor Apply calls Record, which would clear the redo list.
  Step step = std::move(from.back());
  from.pop_back();
  if (undo) {
    // Last change first, because each offset holds only for the text that the changes before it
    // left.
    for (auto it = step.ops.rbegin(); it != step.ops.rend(); ++it) Apply(*it, true);
  } else {
    for (Op& op : step.ops) Apply(op, false);
  }
  anchor_ = std::min(undo ? step.anchorBefore : step.anchorAfter, text_.size());
  caret_ = std::min(undo ? step.caretBefore : step.caretAfter, text_.size());
  upstream_ = false;
  wantColumn_ = -1;
  typingRun_ = false;
  (undo ? redo_ : undo_).push_back(std::move(step));
  return true;
}

// Styles every line up to the one asked for, since each needs the state the line before ended in.
// The reference holds only until the cache next changes, by an edit or by styling more lines.
const std::vector<uint8_t>& Document::LineStyles(int line) {
  // Styled up to the line asked for; a pair left open carries on.
  line = std::clamp(line, 0, LineCount() - 1);
  while (int(styleCache_.size()) <= line) {
    const int l = int(styleCache_.size());
    int state = styleStates_.empty() ? -1 : styleStates_.back();
    // The room of a long line's styles dropped before is taken again.
    std::vector<uint8_t> styles;
    // The spare room goes only to a line that would use at least half of it, so that a short line
    // doesn't hold on to a large buffer.
    if (LineEnd(l) - LineStart(l) >= spareStyles_.capacity() / 2) {
      styles = std::move(spareStyles_);
      spareStyles_ = {};
    }
    StyleLine(std::string_view(text_).substr(LineStart(l), LineEnd(l) - LineStart(l)), state,
              styles);
    styleCache_.push_back(std::move(styles));
    styleStates_.push_back(state);
  }
  return styleCache_[size_t(line)];
}

}  // namespace hed
