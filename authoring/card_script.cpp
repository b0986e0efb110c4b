// Generation of the YBOOK script "u0_BrenY.ybk" and the XBOOK script
// "u1_BrenX.xml" from the blocks of the chosen cards.
#include <cstdio>
#include <ctime>

#include "authoring/card_composer.h"
#include "player/main.h"
#include "platform/paths.h"
#include "player/save_data.h"
#include "platform/sjis_text.h"

namespace {

// Namespace of the generated scene files; the reader ignores it.
const char* const kXbookNamespace = "urn:freekorvane:xbook";

}  // namespace

// Both script writers call this on their own, so the stamps in the two files can differ by a
// second when the clock ticks between them; a set FixedDateTime makes them equal.
std::string TCardComposer::DateTimeText() const {
  if (!FixedDateTime.empty()) return FixedDateTime;
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char text[64];
  // The hour is the one field without a leading zero: seven seconds after five past nine gives
  // 9:05:07.
  if (t.tm_hour == 0 && t.tm_min == 0 && t.tm_sec == 0) {
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  } else {
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %d:%02d:%02d", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  }
  return text;
}

// Appends to the end of `out` and clears nothing, so the order of the calls is the order of the
// lines in the script. An empty slot adds no lines, and the caption its caller wrote just before
// then shows the NotSelected text. The card file is read anew on every call for a filled slot.
void TCardComposer::Block(const std::string& id, const std::string& name, cards::Lines& out) {
  if (id == NotSelected) return;
  cards::Lines card, block;
  // A card that cannot be read any more gives no lines.
  cards::ReadCard(CardPath(id), card);
  // A block that never closes brings up a message here, but generation goes on with whatever lines
  // were extracted.
  ExtractBlock(name, card, block);
  out.insert(out.end(), block.begin(), block.end());
}

void TCardComposer::WriteYbookScript(cards::Lines& y) {
  y.push_back("// free Korvane Script File [Y BOOK]");
  y.push_back("// BRENIC Script Card");
  y.push_back("");
  y.push_back("// mainYbook MainCard : " + MainCard);
  Block(MainCard, "mainYbook", y);
  y.push_back("");
  y.push_back("// subYbook SubCard1 : " + SubCard1);
  Block(SubCard1, "subYbook", y);
  y.push_back("");
  y.push_back("// subYbook SubCard2 : " + SubCard2);
  Block(SubCard2, "subYbook", y);
  y.push_back("");
  y.push_back("// subYbook MainCard : " + MainCard);
  Block(MainCard, "subYbook", y);
  y.push_back("");
  // The main card supplies both the first and the last block of this section, with the two sub
  // cards between them. The block name depends on the slot: the same card gives its startYbookSub1
  // lines in slot 2 and its startYbookSub2 lines in slot 3.
  y.push_back("#START_YBOOK {");
  y.push_back("// Start MainCard (Begin) : " + MainCard);
  Block(MainCard, "startYbookBegin", y);
  y.push_back("// Start SubCard1 : " + SubCard1);
  Block(SubCard1, "startYbookSub1", y);
  y.push_back("// Start SubCard2 : " + SubCard2);
  Block(SubCard2, "startYbookSub2", y);
  y.push_back("// Start MainCard (End) : " + MainCard);
  Block(MainCard, "startYbookEnd", y);
  y.push_back("}");
  y.push_back("");
  y.push_back("");
  y.push_back("// " + DateTimeText());
}

// Follows the same card order as WriteYbookScript with the Xbook block names. Ids and card lines
// go in without any XML escaping here, so the blocks must already be well-formed markup.
void TCardComposer::WriteXbookScript(cards::Lines& x) {
  x.push_back("<?xml version=\"1.0\" encoding=\"Shift_JIS\" ?>");
  x.push_back(std::string("<xbook  xmlns=\"") + kXbookNamespace +
              "\" game=\"WrenOchre,\" update=\"" + DateTimeText() + "\" >");
  x.push_back("<!-- BRENIC Script Card -->");
  x.push_back("");
  x.push_back("<!-- mainXbook MainCard : " + MainCard + " -->");
  Block(MainCard, "mainXbook", x);
  x.push_back("");
  x.push_back("<!-- subXbook SubCard1 : " + SubCard1 + " -->");
  Block(SubCard1, "subXbook", x);
  x.push_back("");
  x.push_back("<!-- subXbook SubCard2 : " + SubCard2 + " -->");
  Block(SubCard2, "subXbook", x);
  x.push_back("");
  x.push_back("<!-- subXbook MainCard : " + MainCard + " -->");
  Block(MainCard, "subXbook", x);
  x.push_back("");
  // The start blocks are the contents of this one scene element, so they have to stay between its
  // opening and closing tags.
  x.push_back("<scene id=\"start_xbook\">");
  x.push_back("<!-- Start MainCard (begin) : " + MainCard + " -->");
  Block(MainCard, "startXbookBegin", x);
  x.push_back("<!-- Start SubCard1 : " + SubCard1 + " -->");
  Block(SubCard1, "startXbookSub1", x);
  x.push_back("<!-- Start SubCard2 : " + SubCard2 + " -->");
  Block(SubCard2, "startXbookSub2", x);
  x.push_back("<!-- Start MainCard (end) : " + MainCard + " -->");
  Block(MainCard, "startXbookEnd", x);
  x.push_back("</scene>");
  x.push_back("");
  x.push_back("");
  x.push_back("</xbook>");
}

// Both texts are complete in memory before a file is touched. FormCloseQuery calls this after
// checking that the chosen cards can be read, and a false result keeps the window open.
bool TCardComposer::GenerateScripts() {
  cards::Lines y, x;
  WriteYbookScript(y);
  WriteXbookScript(x);
  // The two scripts change together: the game never runs the new YBOOK
  // script with the scenes of an older choice, or the other way round.
  const std::string* paths[] = {&YbookPath, &XbookPath};
  // Index 0 is the YBOOK script and 1 the XBOOK script in `paths`, `texts` and the list passed
  // below; the three must keep the same order.
  const std::string texts[] = {TextListBytes(y), TextListBytes(x)};
  const int failed = plat::ReplaceNativeFiles(
      {{plat::NativePath(YbookPath), texts[0]}, {plat::NativePath(XbookPath), texts[1]}});
  // A negative result means both files were replaced; otherwise it is the index of the file that
  // failed, so 1 puts XbookPath in the box.
  if (failed < 0) return true;
  // The composer stays open with the chosen cards: the box tells how on.
  Main.presenter.MessageBox(IPresenter::BoxKind::Warning,
                            SJ("スクリプトを書き込めませんでした : ") +
                                plat::ShownPath(*paths[failed]) + "\n" +
                                SJ("空きを作るか書き込めるようにしてから、"
                                   "もう一度「決定」を押してください."),
                            IPresenter::BoxButtons::Ok);
  return false;
}
