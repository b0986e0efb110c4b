// The XBOOK object, the scene search, the stepping loop, the tag dispatcher,
// the attribute reader, message text, wait and </scene>.
#include "engine/u_xbook.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <string_view>

#include "engine/game_record.h"
#include "engine/u_kotodama.h"
#include "engine/u_xparse.h"
#include "engine/u_ybook.h"
#include "platform/clock.h"
#include "platform/sjis_text.h"

namespace {

// Whole text as a signed decimal integer (optional sign, digits only).
bool ParseDecimal(const std::string& text, int32_t& out) {
  size_t i = 0;
  bool negative = false;
  // The sign is consumed in both cases, but only '-' sets negative. A sign with no digits after it
  // fails on the next line.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  int64_t n = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
    // One more than the maximum is let through here, because 2147483648 is valid after a minus
    // sign; without one it is refused after the loop. Testing at every digit also keeps n from
    // overflowing on long input.
    if (n > int64_t(std::numeric_limits<int32_t>::max()) + 1) return false;
  }
  if (negative) n = -n;
  if (n > std::numeric_limits<int32_t>::max()) return false;
  out = static_cast<int32_t>(n);
  return true;
}

int32_t DecimalOr(const std::string& text, int32_t def) {
  int32_t n = def;
  return ParseDecimal(text, n) ? n : def;
}

// The text of a value token between its "=" (and opening quote) and its
// closing quote. A quoted value loses both quotes, also a value written in
// single quotes as XML allows; an unquoted value is taken whole; a token too
// short to hold a value gives the empty text.
std::string ValueBody(const std::string& token) {
  size_t begin = 0;
  size_t end = token.size();
  if (begin < end && token[begin] == '=') ++begin;
  if (begin < end && token[begin] == '"') {
    ++begin;
    // For a token of just = and one quote, begin has already reached end. Without the first test,
    // end would fall below begin and the length passed to substr would wrap around.
    if (end > begin && token[end - 1] == '"') --end;
  } else if (end - begin >= 2 && token[begin] == '\'' && token[end - 1] == '\'') {
    ++begin;
    --end;
  }
  return token.substr(begin, end - begin);
}

// StepScene checks opening tags against these names before it dispatches, so a name missing here
// is reported as unknown even if kHandlers has an entry for it.
const char* const kTagNames[] = {
    "br",           "next",         "page",          "wait",         "textColor",
    "textSpeed",    "textFace",     "textSize",      "xtextSize",    "xtextColor",
    "xtextSpeed",   "xwindow",      "xwindowAnime",  "xtextFace",    "window",
    "strText",      "intText",      "mesText",       "image",        "numImage",
    "cacheInImage", "cacheIn",      "cacheOut",      "cacheOutRect", "turn",
    "turnAlpha",    "turnAdd",      "turnDec",       "turnImage",    "indent",
    "oggStopLoadPlay", "oggPlay",   "oggPause",      "oggStop",      "effectLoad",
    "effectPlay",   "makeMapImage", "informationImage", "memoAdd",
};

// Kept without angle brackets, in the form kHandlers uses; IsKnownEndTag adds the brackets for its
// comparison.
const char* const kEndTagNames[] = {"/indent",    "/textSize", "/textFace", "/textColor",
                                    "/textSpeed", "/window",   "/scene"};

// The handled names in dispatch order.
struct TagHandler {
  // Compared as a whole, so "turn" does not catch "turnImage". The endTag field tells DispatchTag
  // that the parser is already past the token.
  const char* name;
  void (*run)(TXbook&);
  bool endTag;
};

// Some pairs share one method and differ in its argument: textSize passes false and xtextSize
// true.
const TagHandler kHandlers[] = {
    {"br", [](TXbook& x) { x.TagBr(); }, false},
    {"next", [](TXbook& x) { x.TagNext(); }, false},
    {"page", [](TXbook& x) { x.TagPage(); }, false},
    {"/scene", [](TXbook& x) { x.TagEndScene(); }, true},
    {"mesText", [](TXbook& x) { x.TagMesText(); }, false},
    {"intText", [](TXbook& x) { x.TagIntText(); }, false},
    {"strText", [](TXbook& x) { x.TagStrText(); }, false},
    {"textSize", [](TXbook& x) { x.TagTextSize(false); }, false},
    {"/textSize", [](TXbook& x) { x.EndTagTextSize(); }, true},
    {"xtextSize", [](TXbook& x) { x.TagTextSize(true); }, false},
    {"textSpeed", [](TXbook& x) { x.TagTextSpeed(false); }, false},
    {"/textSpeed", [](TXbook& x) { x.EndTagTextSpeed(); }, true},
    {"xtextSpeed", [](TXbook& x) { x.TagTextSpeed(true); }, false},
    {"textColor", [](TXbook& x) { x.TagTextColor(false); }, false},
    {"/textColor", [](TXbook& x) { x.EndTagTextColor(); }, true},
    {"xtextColor", [](TXbook& x) { x.TagTextColor(true); }, false},
    {"textFace", [](TXbook& x) { x.TagTextFace(false); }, false},
    {"/textFace", [](TXbook& x) { x.EndTagTextFace(); }, true},
    {"xtextFace", [](TXbook& x) { x.TagTextFace(true); }, false},
    {"/window", [](TXbook& x) { x.EndTagWindow(); }, true},
    {"window", [](TXbook& x) { x.TagWindow(); }, false},
    {"indent", [](TXbook& x) { x.TagIndent(); }, false},
    {"/indent", [](TXbook& x) { x.EndTagIndent(); }, true},
    {"xwindowAnime", [](TXbook& x) { x.TagXwindowAnime(); }, false},
    {"xwindow", [](TXbook& x) { x.TagXwindow(); }, false},
    {"turnImage", [](TXbook& x) { x.TagTurnImage(); }, false},
    {"turnAlpha", [](TXbook& x) { x.TagTurnAlpha(); }, false},
    {"turn", [](TXbook& x) { x.TagTurn(); }, false},
    {"image", [](TXbook& x) { x.TagImage(); }, false},
    {"cacheInImage", [](TXbook& x) { x.TagCacheInImage(); }, false},
    {"cacheIn", [](TXbook& x) { x.TagCacheIn(); }, false},
    {"cacheOut", [](TXbook& x) { x.TagCacheOut(); }, false},
    {"cacheOutRect", [](TXbook& x) { x.TagCacheOutRect(); }, false},
    {"wait", [](TXbook& x) { x.TagWait(); }, false},
    {"oggStopLoadPlay", [](TXbook& x) { x.TagOggStopLoadPlay(); }, false},
    {"oggPlay", [](TXbook& x) { x.TagOggPlay(); }, false},
    {"oggPause", [](TXbook& x) { x.TagOggPause(); }, false},
    {"oggStop", [](TXbook& x) { x.TagOggStop(); }, false},
    {"effectLoad", [](TXbook& x) { x.TagEffectLoad(); }, false},
    {"effectPlay", [](TXbook& x) { x.TagEffectPlay(); }, false},
    {"makeMapImage", [](TXbook& x) { x.TagMakeMapImage(); }, false},
    {"informationImage", [](TXbook& x) { x.TagInformationImage(); }, false},
    {"memoAdd", [](TXbook& x) { x.TagMemoAdd(); }, false},
};

}  // namespace

TXbook::TXbook() {
  // A minimal document gives Parser an object to hold until SetSceneText replaces it.
  Parser = std::make_unique<TXParser>("<html test=\"test\"></html>\r\n");
  Parser->NextToken();
  InitTagNames();
  // The page sizes come from MainForm, which must therefore exist before this object is
  // constructed.
  const int w = MainForm->ScreenWidth;
  const int h = MainForm->ScreenHeight;
  PageA = TBitmap(w, h, pf24bit);
  PageB = TBitmap(w, h, pf24bit);
  WindowImage = TBitmap(w, h, pf24bit);
  WindowMask = TBitmap(w, h, pf8bit);
  WindowLayer = TBitmap(w, h, pf24bit);
  Cache = TBitmap(w, h, pf24bit);
  BackBuffer = TBitmap(w, h, pf24bit);
  // The window sends only what was drawn since its last paint.
  BackBuffer.TrackDamage();
  TempImage = TBitmap(w, h, pf24bit);
  TempMask = TBitmap(w, h, pf8bit);
  IconSheet = TBitmap(200, 125, pf8bit);
  IconMask = TBitmap(200, 125, pf8bit);
  InfoImage = TBitmap(10, 10, pf24bit);
  // a / b * 255 in extended precision, to the nearest integer with ties to
  // even, so that every cell rounds as the rule wipe expects. Away from a
  // tie the exact quotient rounds the same way (it lies at least 1 / 512
  // from any half), so only ties take the floating-point path.
  WeightTable = std::make_unique<TWeightTable>();
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) {
      // Kept for b = 0, where there is no quotient, even when a is 0 too.
      int32_t weight = 255;
      if (b != 0) {
        // Doubling keeps halves in whole numbers. For a = 1 and b = 2 this is 510 and q is 255,
        // odd and without remainder: the tie 127.5, which becomes 128.
        const int twice = 510 * a;  // twice a * 255
        const int q = twice / b;    // twice the quotient, rounded down
        int32_t v;
        if (twice % b == 0 && q % 2 == 1) {
          v = static_cast<int32_t>(std::nearbyintl(static_cast<long double>(a) / b * 255.0L));
        } else {
          // Rounds to the nearest integer: a = 1 and b = 3 give 510, q = 170 and v = 85.
          v = (q + 1) / 2;
        }
        // When a is larger than b the quotient exceeds 255 and is capped.
        weight = std::min(v, 255);
      }
      (*WeightTable)[a][b] = weight;
    }
}

TXbook::~TXbook() = default;

void TXbook::InitTagNames() {
  TagNames.assign(std::begin(kTagNames), std::end(kTagNames));
  EndTagNames.assign(std::begin(kEndTagNames), std::end(kEndTagNames));
}

bool TXbook::SetSceneText(const std::string& text) {
  // The old parser goes first, so a failed parse leaves Parser null; the methods that walk the
  // tokens test for that before using it.
  Parser.reset();
  try {
    Parser = std::make_unique<TXParser>(text);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// Works from the parser's current token without rewinding, so it must be called while that is
// still the first one. On success the parser is past the '>' of the <xbook tag.
bool TXbook::CheckHeader() {
  if (!Parser) return false;
  TXParser& p = *Parser;
  if (p.TokenKind() != toTagOpen || p.TokenText() != "<?xml") return false;
  while (p.TokenKind() != toSlash && p.TokenKind() != toEOF) p.NextToken();
  // The first step leaves the toSlash token and the second the token after it; the next token then
  // has to be <xbook.
  p.NextToken();
  p.NextToken();
  if (p.TokenKind() != toTagOpen || p.TokenText() != "<xbook") return false;
  while (p.TokenKind() != '>' && p.TokenKind() != toEOF) p.NextToken();
  p.NextToken();
  return true;
}

bool TXbook::FindScene(const std::string& sceneId) {
  if (!Parser) return false;
  TXParser& p = *Parser;
  // Starts from the beginning each time, so a scene is found even if it lies before the current
  // position.
  p.Rewind();
  bool found = false;
  while (p.TokenKind() != toEOF) {
    if (p.TokenKind() == toTagOpen && p.TokenText() == "<scene") {
      p.NextToken();
      while (p.TokenKind() != toEOF) {
        // Another tag before the '>' means that this scene tag was not closed. The whole search
        // fails then, even if the id had already matched.
        if (p.TokenKind() == toTagOpen) return false;
        if (p.TokenKind() == '>') break;
        if (p.TokenKind() == toName && p.TokenText() == "id") {
          // A name not followed by a value leaves the next token unread.
          if (p.NextToken() != toValue) continue;
          std::string id;
          // The id may name a string flag, so the comparison uses the flag's text at the time of
          // the search.
          ExpandSceneId(p.TokenText(), id);
          if (id == sceneId) found = true;
        }
        p.NextToken();
      }
      if (found) break;
    }
    p.NextToken();
  }
  if (!found) return false;
  // Moves from the '>' of the scene tag to the first token of its content, where StepScene takes
  // over.
  p.NextToken();
  return true;
}

// Handles one element per call, either a text chunk, a tag or an end tag; comments before it are
// skipped in the same call. After a token it rejects, the parser is left where it was, so the
// report can quote that token.
void TXbook::StepScene() {
  if (!Parser) return;
  TXParser& p = *Parser;
  // Still "NASI" after the loop only when toEOF came before any tag or text, for example after a
  // last comment.
  std::string name = "NASI";
  while (p.TokenKind() != toEOF) {
    const uint8_t kind = p.TokenKind();
    if (kind == toTagOpen) {
      const std::string text = p.TokenText();
      if (!IsKnownTag(text)) {
        ReportError(erUnknownTag, text);
        return;
      }
      name = text.substr(1);
      // Steps past the tag name, so a handler begins at the first attribute or at the closing of
      // the tag.
      p.NextToken();
      break;
    }
    if (kind == toEndTag) {
      const std::string text = p.TokenText();
      if (!IsKnownEndTag(text)) {
        ReportError(erUnknownEndTag, text);
        return;
      }
      // Cuts the angle brackets but keeps the slash: "</window>" becomes "/window", as in
      // kHandlers.
      name = text.substr(1, text.size() - 2);
      p.NextToken();
      break;
    }
    if (kind == toComment) {
      p.NextToken();
      continue;
    }
    if (kind == toText) {
      ShowTextChunk();
      MainForm->Mode = mdTyping;
      p.NextToken();
      return;
    }
    ReportError(erBadTag, p.TokenText());
    return;
  }
  if (name == "NASI") {
    ReportError(erXbookEndOfFile, p.TokenText());
    return;
  }
  // Must happen before each tag, because ScanAttributes sets these marks but does not clear them;
  // old ones would make missing attributes look present.
  ClearAttrSeen();
  DispatchTag(name);
}

void TXbook::DispatchTag(const std::string& name) {
  for (const TagHandler& h : kHandlers) {
    if (name != h.name) continue;
    h.run(*this);
    // A tag handler stops at the tag's '>'; step past it unless it failed.
    if (!h.endTag && MainForm->ErrorCode == 0 && Parser) Parser->NextToken();
    return;
  }
}

bool TXbook::IsKnownTag(const std::string& tokenText) const {
  if (tokenText.empty() || tokenText[0] != '<') return false;
  const std::string_view rest(tokenText.data() + 1, tokenText.size() - 1);
  for (const std::string& n : TagNames)
    if (rest == n) return true;
  return false;
}

bool TXbook::IsKnownEndTag(const std::string& tokenText) const {
  for (const std::string& n : EndTagNames)
    if (tokenText == "<" + n + ">") return true;
  return false;
}

void TXbook::ClearAttrSeen() {
  for (auto& f : AttrSeen) f = 0;
}

// Counts marks rather than occurrences, so an attribute written twice still counts once.
bool TXbook::HasAttributes(int32_t n) const {
  int32_t count = 0;
  for (const auto f : AttrSeen)
    if (f > 0) ++count;
  return count >= n;
}

void TXbook::ExpandValue(const std::string& token, std::string& value) const {
  const TGameRecord& f = *MainForm;
  value = ValueBody(token);
  // The three forms are tested one after the other, as written.
  if (!value.empty() && value[0] == '&') {
    const int32_t n = DecimalOr(value.substr(1), -1);
    value = TGameRecord::IsIntFlagIndex(n) ? std::to_string(f.IntFlags[n]) : "IntFlag Hani Error";
  }
  if (!value.empty() && value[0] == '$') {
    // The result goes through the next test as well: if the string flag holds "%3", value ends as
    // "1" or "0" from MesFlags[3]. A number from an integer flag starts with a digit or a minus
    // and is not expanded again.
    const int32_t n = DecimalOr(value.substr(1), -1);
    value = TGameRecord::IsStrFlagIndex(n) ? f.StrFlags[n] : "StrFlag Hani Error";
  }
  if (!value.empty() && value[0] == '%') {
    const int32_t n = DecimalOr(value.substr(1), -1);
    if (TGameRecord::IsMesFlagIndex(n))
      value = f.MesFlags[n] ? "1" : "0";
    else
      value = "MesFlag Hani Error";
  }
}

void TXbook::ExpandSceneId(const std::string& token, std::string& id) const {
  id = ValueBody(token);
  // Only the $ form is expanded here. Unlike in ExpandValue, a bad index gives no error text; the
  // id stays as written and is compared literally.
  if (!id.empty() && id[0] == '$') {
    int32_t n = -1;
    if (ParseDecimal(id.substr(1), n) && TGameRecord::IsStrFlagIndex(n)) id = MainForm->StrFlags[n];
  }
}

bool TXbook::ScanAttributes(std::initializer_list<const char*> names, bool selfClosing,
                            std::initializer_list<int32_t> defaults) {
  // Slots 0 to 13 belong to attributes, in the order of names. AttrSeen has two marks beyond them,
  // 14 for the slash and 15 for the '>'.
  const size_t count = std::min<size_t>(names.size(), 14);
  for (size_t i = 0; i < 14; ++i) {
    AttrText[i].clear();
    AttrNum[i] = i < defaults.size() ? defaults.begin()[i] : 0;
  }
  if (!Parser) return false;
  TXParser& p = *Parser;
  try {
    while (p.TokenKind() != toEOF) {
      const uint8_t kind = p.TokenKind();
      if (kind == toName) {
        const std::string text = p.TokenText();
        size_t i = 0;
        while (i < count && text != names.begin()[i]) ++i;
        if (i < count) {
          // Only a value token is taken as the value; anything else stays
          // current and is read as the next element of the tag.
          if (p.NextToken() != toValue) continue;
          ExpandValue(p.TokenText(), AttrText[i]);
          // A value that is not a number keeps its text in AttrText, puts the default into AttrNum
          // and still counts as seen.
          const int32_t def = i < defaults.size() ? defaults.begin()[i] : 0;
          AttrNum[i] = DecimalOr(AttrText[i], def);
          AttrSeen[i] = 1;
        }
      } else if (kind == toSlash) {
        // Where no slash is expected it is passed over without a mark, so it cannot make up for a
        // missing attribute in the count.
        if (selfClosing) AttrSeen[14] = 1;
      } else if (kind == '>') {
        AttrSeen[15] = 1;
        // The parser stays on the '>', which DispatchTag steps past after the handler.
        return true;
      }
      p.NextToken();
    }
  } catch (const std::exception&) {
    return false;
  }
  // Also reached when the text ends before a '>'. That is no failure here, but mark 15 is then
  // unset and ReadAttributes finds the count too low.
  return true;
}

// Every named attribute is required. On success a default therefore shows only where a value was
// given but is not a number.
bool TXbook::ReadAttributes(const std::string& tagName, std::initializer_list<const char*> names,
                            bool selfClosing, std::initializer_list<int32_t> defaults) {
  if (!ScanAttributes(names, selfClosing, defaults)) {
    ReportError(erTagParse, TagContext(tagName));
    return false;
  }
  // Besides the attributes, the '>' counts as one and the slash of a self-closing tag as another:
  // wait has two attributes and so needs 2 + 2 = 4 marks.
  if (!HasAttributes(static_cast<int32_t>(names.size()) + (selfClosing ? 2 : 1))) {
    ReportError(erTagTooFewParams, TagContext(tagName));
    return false;
  }
  return true;
}

std::string TXbook::TagContext(const std::string& tagName) const {
  return "<" + tagName + "> : " + CurrentTokenText();
}

std::string TXbook::CurrentTokenText() const { return Parser ? Parser->TokenText() : ""; }

void TXbook::ReportError(int32_t code, const std::string& syntax) const {
  MainForm->SetScriptError(code, Ybook->FileName, Ybook->LineIndex, XbookFile, SceneId, syntax);
}

void TXbook::ShowTextChunk() {
  if (!WindowOpen) {
    // "[テキスト] : "
    ReportError(erTextWindowClosed, SJ("[テキスト] : ") + Koto->MessageText);
    return;
  }
  std::string t;
  // Drops line breaks and tabs, so the layout of the script does not reach the message. These
  // bytes lie below 0x40 and so are never the second half of a Shift-JIS character.
  for (const char c : CurrentTokenText())
    if (c != '\n' && c != '\r' && c != '\t') t += c;
  Koto->ClearText();
  Koto->MessageText = t;
  MainForm->AddTextLog(t);
}

void TXbook::TagWait() {
  if (!ReadAttributes("wait", {"value", "key"}, true)) return;
  TGameRecord& f = *MainForm;
  // When the wait already counts as satisfied, no timer is started and the scene goes on at once.
  if (f.IsWaitSatisfied(wkWait)) {
    f.Mode = mdXbook;
    return;
  }
  // A negative length would wait for weeks; it waits for nothing instead.
  const int32_t ms = AttrNum[0] < 0 ? 0 : AttrNum[0];
  f.StartEffect(static_cast<uint32_t>(ms));
  f.Mode = mdTimedWait;
  // Only the number 1 allows interruption; any other number, and a text that is not a number,
  // gives 0.
  f.WaitInterruptible = AttrNum[1] == 1 ? 1 : 0;
}

void TXbook::TagEndScene() {
  // With a window still open the scene does not end: its flag is not set and Mode is not switched
  // to mdYbook here.
  if (WindowOpen) {
    ReportError(erWindowIsOpen, "</scene> : " + CurrentTokenText());
    return;
  }
  TGameRecord& f = *MainForm;
  const int32_t flag = Ybook->SceneMesFlag;
  // An index outside the flag table sets nothing, and the scene still ends normally.
  if (TGameRecord::IsMesFlagIndex(flag)) f.MesFlags[flag] = 1;
  f.Mode = mdYbook;
}
