// The recent-text log, the font menus and the hand-off of text to the memo
// editor.
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "engine/u_kotodama.h"
#include "platform/fonts.h"
#include "player/main.h"
#include "platform/sjis_text.h"

namespace {

constexpr size_t kTextLogLimit = 30;
constexpr size_t kQuoteLines = 10;

// The date and time as a Japanese desktop's short date and long time show
// them: 2002/05/04 9:05:07.
std::string NowText() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  // tm_year counts from 1900 and tm_mon from 0, so 102 and 4 print as 2002/05. The hour alone has
  // no leading zero.
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// "標準(ＭＳ Ｐゴシック)" and "標準 (ＭＳ Ｐ明朝)": the first item of each menu.
const std::string& StandardGothicItem() {
  static const std::string s = SJ("標準(ＭＳ Ｐゴシック)");
  return s;
}
const std::string& StandardMinchoItem() {
  static const std::string s = SJ("標準 (ＭＳ Ｐ明朝)");
  return s;
}

}  // namespace

// The new entry goes in before the limit is checked, so the 31st pushes out the oldest and the log
// never stays above 30 entries.
void TMainForm::AddTextLog(const std::string& text) {
  TextLog.push_back(text);
  if (TextLog.size() > kTextLogLimit) TextLog.erase(TextLog.begin());
}

// The four opening lines count towards the limit; the 27th entry added after them drops the first.
void TMainForm::SeedTextLog() {
  AddTextLog("Welcome to freeKorvane ADV System.");
  AddTextLog("");
  AddTextLog(NowText() + "---");
  AddTextLog("");
}

// Replaces the whole list. Duplicates are removed only when sorted is set, because std::unique
// drops equal neighbours only and needs the sort before it.
void TMainForm::EnumFontNames(std::vector<std::string>& list, bool sorted, bool allFaces) {
  std::vector<std::string> faces = plat::EnumFontFaces(allFaces);
  // Vertical-writing faces never reach the menus.
  std::erase_if(faces, [](const std::string& f) { return !f.empty() && f[0] == '@'; });
  if (sorted) {
    std::sort(faces.begin(), faces.end());
    faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
  }
  list = std::move(faces);
}

// Keeps the caption list and the shown menu in step, since the click handlers use the menu index
// to look up the caption. The index is clamped once for both: 9 in a list of three becomes 3, the
// end.
void TMainForm::AddFontMenuItem(FontMenu parent, const std::string& caption, bool gothic,
                                int index) {
  std::vector<std::string>& items = gothic ? Font1Items : Font2Items;
  index = std::clamp(index, 0, int(items.size()));
  items.insert(items.begin() + index, caption);
  presenter.InsertFontMenuItem(parent, index, caption);
}

// Needs FontList filled. The standard item takes index 0, so FontList[i] stands at i + 1 in both
// menus.
void TMainForm::BuildFontMenus() {
  Font1Items.clear();
  Font2Items.clear();
  AddFontMenuItem(FontMenu::Gothic, StandardGothicItem(), true, 0);
  for (size_t i = 0; i < FontList.size(); ++i)
    AddFontMenuItem(FontMenu::Gothic, FontList[i], true, int(i) + 1);
  presenter.CheckFontMenuItem(FontMenu::Gothic, 0);
  AddFontMenuItem(FontMenu::Mincho, StandardMinchoItem(), false, 0);
  for (size_t i = 0; i < FontList.size(); ++i)
    AddFontMenuItem(FontMenu::Mincho, FontList[i], false, int(i) + 1);
  presenter.CheckFontMenuItem(FontMenu::Mincho, 0);
}

// An index outside the list is ignored before any sound plays. The standard item's caption is not
// a face name and is translated to one; the other captions are the face names themselves. Koto is
// null until FormCreate has made it and again after FormDestroy.
void TMainForm::GothicFontClick(int index) {
  if (index < 0 || index >= int(Font1Items.size())) return;
  PlaySystemSound(0);
  const std::string& caption = Font1Items[size_t(index)];
  GothicFont = caption == StandardGothicItem() ? SJ("ＭＳ Ｐゴシック") : caption;
  presenter.CheckFontMenuItem(FontMenu::Gothic, index);
  if (Koto) Koto->ApplyFontChoice();
}

// Works like GothicFontClick, but on the second item list and with the Mincho face.
void TMainForm::MinchoFontClick(int index) {
  if (index < 0 || index >= int(Font2Items.size())) return;
  PlaySystemSound(0);
  const std::string& caption = Font2Items[size_t(index)];
  MinchoFont = caption == StandardMinchoItem() ? SJ("ＭＳ Ｐ明朝") : caption;
  presenter.CheckFontMenuItem(FontMenu::Mincho, index);
  if (Koto) Koto->ApplyFontChoice();
}

void TMainForm::acTextEditExecute() {
  if (IsDialogOpen()) return;
  // FormActivate shows the memo dialog again for as long as this flag is set.
  TrMemoOpen = 1;
  PlaySystemSound(0);
  presenter.SetMemoLog(TextLog);
  presenter.ShowDialog(Dialog::TrMemo);
}

void TMainForm::acTextViewExecute() {
  // acTextEditExecute makes the same test, but it has to come before the append here, or a quote
  // would be added to a memo that then does not open.
  if (IsDialogOpen()) return;
  presenter.SetMemoQuoteOnOpen();
  // The comparison keeps the unsigned subtraction from wrapping on a short log: 30 entries quote
  // indexes 20 to 29, 4 entries quote them all.
  const size_t first = TextLog.size() > kQuoteLines ? TextLog.size() - kQuoteLines : 0;
  std::string block = "<quote>\r\n";
  for (size_t i = first; i < TextLog.size(); ++i) block += TextLog[i] + "\r\n";
  block += "</quote>";
  presenter.AppendMemoText(block);
  acTextEditExecute();
}

// The leading line break sets the block apart from the text before it; no break follows the
// closing tag.
void TMainForm::AppendMemoBlock(const std::string& tag, const std::string& text) {
  presenter.AppendMemoText("\r\n<" + tag + ">\r\n" + text + "\r\n</" + tag + ">");
}
