#include "engine/u_xparse.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Tok {
  int kind;
  std::string text;
  bool operator==(const Tok&) const = default;
};

void PrintTo(const Tok& t, std::ostream* os) {
  *os << "{" << t.kind << ", \"";
  for (unsigned char c : t.text) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      *os << c;
    } else {
      static const char* hex = "0123456789abcdef";
      *os << "\\x" << hex[c >> 4] << hex[c & 15];
    }
  }
  *os << "\"}";
}

// Reads tokens up to and including the first toEOF. The count is bounded:
// every token but toEOF consumes at least one byte.
std::vector<Tok> Drain(TXParser& p, size_t textSize) {
  std::vector<Tok> out;
  for (size_t i = 0; i <= textSize + 1; ++i) {
    out.push_back({p.TokenKind(), p.TokenText()});
    if (p.TokenKind() == toEOF) return out;
    p.NextToken();
  }
  ADD_FAILURE() << "no end of text after " << textSize + 2 << " tokens";
  return out;
}

std::vector<Tok> Tokens(const std::string& text) {
  TXParser p(text);
  return Drain(p, text.size());
}

struct Case {
  const char* name;
  std::string input;
  std::vector<Tok> expected;  // toEOF with empty text is implied at the end
};

// Helpers for kinds that are bytes themselves.
constexpr int kLt = '<';
constexpr int kGt = '>';

std::string Bytes(const char* s, size_t n) { return std::string(s, n); }

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // Empty text and blanks only.
      {"Empty", "", {}},
      {"BlanksOnly", " \t\r\n", {}},
      // Outside a tag.
      {"XmlDeclarationAfterBlanks",
       "  \r\n\t<?xml version=\"1.0\"?>",
       {{toTagOpen, "<?xml"}, {toName, "version"}, {toValue, "=\"1.0\""}, {toSlash, "?"}, {kGt, ">"}}},
      {"SelfClosing", "<br/>", {{toTagOpen, "<br"}, {toSlash, "/"}, {kGt, ">"}}},
      {"PairedOpening",
       "<window x=\"1\">",
       {{toTagOpen, "<window"}, {toName, "x"}, {toValue, "=\"1\""}, {kGt, ">"}}},
      {"WaitTag",
       "<wait value=\"1\" key=\"0\"/>",
       {{toTagOpen, "<wait"}, {toName, "value"}, {toValue, "=\"1\""}, {toName, "key"},
        {toValue, "=\"0\""}, {toSlash, "/"}, {kGt, ">"}}},
      {"EndTag", "</window>", {{toEndTag, "</window>"}}},
      {"EndTagWithBlank", "</window >x", {{toEndTag, "</window >"}, {toText, "x"}}},
      {"TagNameStopsAtDigit", "<h1>", {{toTagOpen, "<h"}, {'1', "1"}, {kGt, ">"}}},
      {"TagNameStopsAtColon", "<x:y>", {{toTagOpen, "<x"}, {':', ":"}, {toName, "y"}, {kGt, ">"}}},
      {"StrayLtBeforeBlank", "< br/>", {{kLt, "<"}, {toText, "br/>"}}},
      {"StrayLtBeforeDigit", "<1>", {{kLt, "<"}, {toText, "1>"}}},
      {"TextKeepsGtAndTrailingBlanks", "a > b \r\n<br/>",
       {{toText, "a > b \r\n"}, {toTagOpen, "<br"}, {toSlash, "/"}, {kGt, ">"}}},
      // "あい" CR LF, then <br/>: one text run with the line break.
      {"ShiftJisTextRun", "\x82\xa0\x82\xa2\r\n<br/>",
       {{toText, "\x82\xa0\x82\xa2\r\n"}, {toTagOpen, "<br"}, {toSlash, "/"}, {kGt, ">"}}},
      // "ソ" has the trail byte 0x5C ('\\'); "ア" has the trail byte 0x41 ('A').
      {"ShiftJisTrailBytesInText", "\x83\x5c\x83\x41<br/>",
       {{toText, "\x83\x5c\x83\x41"}, {toTagOpen, "<br"}, {toSlash, "/"}, {kGt, ">"}}},
      // Comments.
      {"Comment", "<!-- a -- b -->", {{toComment, "<!-- a -- b -->"}}},
      {"ShortestComment", "<!-->", {{toComment, "<!-->"}}},
      {"CommentBetweenTexts", "x<!--c-->y", {{toText, "x"}, {toComment, "<!--c-->"}, {toText, "y"}}},
      {"NotAComment", "<!x", {{kLt, "<"}, {toText, "!x"}}},
      {"NotACommentOneDash", "<!-x", {{kLt, "<"}, {toText, "!-x"}}},
      // Inside a tag.
      {"UnquotedValueSwallowsSlash", "<image src=pic/>",
       {{toTagOpen, "<image"}, {toName, "src"}, {toValue, "=pic/"}, {kGt, ">"}}},
      {"UnquotedValueThenQuoted", "<a b=12 c=\"3\">",
       {{toTagOpen, "<a"}, {toName, "b"}, {toValue, "=12"}, {toName, "c"}, {toValue, "=\"3\""}, {kGt, ">"}}},
      {"UnquotedValueStopsAtLt", "<a b=x<y>",
       {{toTagOpen, "<a"}, {toName, "b"}, {toValue, "=x"}, {kLt, "<"}, {toText, "y>"}}},
      // "あ" inside quotes belongs to the value.
      {"ShiftJisQuotedValue", "<a s=\"\x82\xa0\">",
       {{toTagOpen, "<a"}, {toName, "s"}, {toValue, "=\"\x82\xa0\""}, {kGt, ">"}}},
      // Outside quotes a lead byte is a one-byte token and a letter trail byte a name.
      {"ShiftJisBytesInTag", "<a \x83\x41\x82\xa0>",
       {{toTagOpen, "<a"}, {0x83, "\x83"}, {toName, "A"}, {0x82, "\x82"}, {0xa0, "\xa0"}, {kGt, ">"}}},
      {"StrayBytesInTag", "<a 1\"#>",
       {{toTagOpen, "<a"}, {'1', "1"}, {'"', "\""}, {'#', "#"}, {kGt, ">"}}},
      {"SlashRun", "<a //?? >", {{toTagOpen, "<a"}, {toSlash, "//??"}, {kGt, ">"}}},
      {"LtInsideTagLeavesTag", "<a <b>", {{toTagOpen, "<a"}, {kLt, "<"}, {toText, "b>"}}},
      {"NamesAreLettersOnly", "<a id_2=\"x\">",
       {{toTagOpen, "<a"}, {toName, "id"}, {'_', "_"}, {'2', "2"}, {toValue, "=\"x\""}, {kGt, ">"}}},
      {"GtOutsideTagIsText", "> x", {{toText, "> x"}}},
      // Both states through a small scene.
      {"Scene",
       "<scene id=\"s1\">\r\n\x82\xa0<br/>\r\n<!-- c -->\r\n</scene>\r\n",
       {{toTagOpen, "<scene"}, {toName, "id"}, {toValue, "=\"s1\""}, {kGt, ">"},
        {toText, "\x82\xa0"}, {toTagOpen, "<br"}, {toSlash, "/"}, {kGt, ">"},
        {toComment, "<!-- c -->"}, {toEndTag, "</scene>"}}},
      // Tokens cut off by the end of the text.
      {"EofLt", "<", {{kLt, "<"}}},
      {"EofLtBang", "<!", {{kLt, "<"}, {toText, "!"}}},
      {"EofLtBangDash", "<!-", {{kLt, "<"}, {toText, "!-"}}},
      {"EofCommentOpen", "<!--", {{toComment, "<!--"}}},
      {"EofCommentBody", "<!-- x --", {{toComment, "<!-- x --"}}},
      {"EofCommentClosingDashes", "<!-- x -->", {{toComment, "<!-- x -->"}}},
      {"EofEndTagOpen", "</", {{toEndTag, "</"}}},
      {"EofEndTagName", "</scene", {{toEndTag, "</scene"}}},
      {"EofTagOpen", "<a", {{toTagOpen, "<a"}}},
      {"EofQuestionOpen", "<?", {{toTagOpen, "<?"}}},
      {"EofName", "<a b", {{toTagOpen, "<a"}, {toName, "b"}}},
      {"EofEquals", "<a =", {{toTagOpen, "<a"}, {toValue, "="}}},
      {"EofOpenQuote", "<a b=\"", {{toTagOpen, "<a"}, {toName, "b"}, {toValue, "=\""}}},
      {"EofUnterminatedValue", "<a b=\"abc", {{toTagOpen, "<a"}, {toName, "b"}, {toValue, "=\"abc"}}},
      {"EofSlash", "<a /", {{toTagOpen, "<a"}, {toSlash, "/"}}},
      {"EofLeadByteInTag", "<a \x82", {{toTagOpen, "<a"}, {0x82, "\x82"}}},
      {"EofLeadByteInText", "x\x82", {{toText, "x\x82"}}},
      // The text ends at its first NUL.
      {"EmbeddedNulInText", Bytes("ab\0<br/>", 8), {{toText, "ab"}}},
      {"EmbeddedNulInValue", Bytes("<a b=\"x\0\"/>", 11), {{toTagOpen, "<a"}, {toName, "b"}, {toValue, "=\"x"}}},
      {"EmbeddedNulInComment", Bytes("<!--\0-->", 8), {{toComment, "<!--"}}},
      {"EmbeddedNulAfterBang", Bytes("<!\0--", 5), {{kLt, "<"}, {toText, "!"}}},
  };
  return cases;
}

class TokenTable : public testing::TestWithParam<Case> {};

TEST_P(TokenTable, YieldsExpectedTokens) {
  const Case& c = GetParam();
  std::vector<Tok> expected = c.expected;
  expected.push_back({toEOF, ""});
  EXPECT_EQ(Tokens(c.input), expected);
}

INSTANTIATE_TEST_SUITE_P(XParser, TokenTable, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(XParser, EndOfTextIsSticky) {
  for (const char* text : {"", "<br/>", "<a b=\"open", "<!-- open"}) {
    TXParser p(text);
    while (p.TokenKind() != toEOF) p.NextToken();
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(p.NextToken(), toEOF) << text;
      EXPECT_EQ(p.TokenKind(), toEOF);
      EXPECT_EQ(p.TokenText(), "");
    }
  }
}

TEST(XParser, RewindReturnsToFirstTokenOutsideTag) {
  // Stopped inside a tag: the first token must be read outside a tag again,
  // else "ab" would come back as an attribute name.
  const std::string text = "ab<c d";
  TXParser p(text);
  const std::vector<Tok> first = Drain(p, text.size());
  ASSERT_EQ(first, (std::vector<Tok>{{toText, "ab"}, {toTagOpen, "<c"}, {toName, "d"}, {toEOF, ""}}));
  EXPECT_TRUE(p.InTag());

  p.Rewind();
  EXPECT_FALSE(p.InTag());
  EXPECT_EQ(Drain(p, text.size()), first);

  // Rewind in the middle of a tag.
  p.Rewind();
  p.NextToken();
  ASSERT_EQ(p.TokenKind(), toTagOpen);
  p.Rewind();
  EXPECT_EQ(p.TokenKind(), toText);
  EXPECT_EQ(p.TokenText(), "ab");
}

TEST(XParser, RewindOnEmptyTextStaysAtEnd) {
  TXParser p("");
  p.Rewind();
  EXPECT_EQ(p.TokenKind(), toEOF);
  EXPECT_EQ(p.TokenText(), "");
}

// Random byte soup biased towards the bytes that start and end tokens. For
// every input: the scan ends, tokens and skipped blanks tile the text up to
// its first NUL, only known kinds appear, the end is sticky, and Rewind
// replays the same sequence. Run under a sanitizer this also checks that no
// scan reads past the copied text.
TEST(XParser, RandomInputNeverFailsOrHangs) {
  static const unsigned char kAlphabet[] = {
      '<', '<', '>', '>', '/', '?', '!', '-', '-', '=', '=', '"', '"', ' ', '\r', '\n', '\t',
      'a', 'Z', 'q', '1', '_', ':', '&', '$', '%', 0x00, 0x82, 0xa0, 0x83, 0x41, 0x5c, 0xfc, 0x7f};
  std::mt19937 rng(20240611u);
  std::uniform_int_distribution<int> lenDist(0, 48);
  std::uniform_int_distribution<size_t> pick(0, sizeof(kAlphabet));  // last: any byte
  std::uniform_int_distribution<int> anyByte(0, 255);

  for (int iter = 0; iter < 20000; ++iter) {
    std::string text;
    const int len = lenDist(rng);
    for (int i = 0; i < len; ++i) {
      const size_t k = pick(rng);
      text.push_back(static_cast<char>(k < sizeof(kAlphabet) ? kAlphabet[k] : anyByte(rng)));
    }
    const size_t end = text.find('\0') == std::string::npos ? text.size() : text.find('\0');

    TXParser p(text);
    const std::vector<Tok> toks = Drain(p, text.size());
    ASSERT_FALSE(toks.empty());
    ASSERT_EQ(toks.back().kind, toEOF);

    size_t cursor = 0;
    for (const Tok& t : toks) {
      while (cursor < end && static_cast<unsigned char>(text[cursor]) <= 32) ++cursor;
      if (t.kind == toEOF) {
        ASSERT_EQ(t.text, "");
        break;
      }
      const bool known = (t.kind >= toTagOpen && t.kind <= toSlash) || t.kind > 32;
      ASSERT_TRUE(known) << "kind " << t.kind << " iter " << iter;
      ASSERT_FALSE(t.text.empty()) << "iter " << iter;
      ASSERT_EQ(text.compare(cursor, t.text.size(), t.text), 0) << "iter " << iter;
      cursor += t.text.size();
      ASSERT_LE(cursor, end) << "iter " << iter;
    }
    ASSERT_EQ(cursor, end) << "iter " << iter;

    ASSERT_EQ(p.NextToken(), toEOF);
    p.Rewind();
    ASSERT_EQ(Drain(p, text.size()), toks) << "iter " << iter;
  }
}

}  // namespace
