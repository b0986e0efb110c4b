// The comment page: a forwarding page to the comment service for the scene
// being played, written into the data folder and opened by the desktop.
#include <string>
#include <vector>

#include "engine/u_xbook.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/sjis.h"
#include "player/main.h"
#include "platform/sjis_text.h"

namespace {

// The file name of an XBOOK path without its extension; '/' separates
// folders as '\' does. Double-byte characters are skipped whole, so a
// second byte 0x5C is no separator.
std::string SceneFileName(const std::string& path) {
  size_t start = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    if (plat::IsSjisLead(c) && i + 1 < path.size()) {
      ++i;
    } else if (c == '\\' || c == '/') {
      start = i + 1;
    }
  }
  std::string name = path.substr(start);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

// The text escaped for HTML text and for a double-quoted attribute alike.
// None of these bytes is ever the second byte of a double-byte character.
std::string HtmlEscape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c; break;
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> TMainForm::CommentPageLines(const std::string& xbookFile,
                                                     const std::string& scene,
                                                     const std::string& commentBase,
                                                     const std::string& webApiBase) {
  const std::string s = HtmlEscape(webApiBase + SceneFileName(xbookFile) + "/" + scene + "/");
  const std::string a = HtmlEscape(commentBase) + s;
  return {
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">",
      "<html lang=\"ja\"><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
      "charset=shift_jis\">",
      "<meta http-equiv=\"refresh\" CONTENT=\"10;URL=" + a + "\">",
      "<style>",
      "body {",
      "font-family: \"Lucida Grande\", \"Lucida Sans Unicode\", \"Trebuchet MS\", Trebuchet, "
      "Arial, sans-serif;",
      "font-size: 90%;",
      "line-height: 1.5em;",
      "background-color: #FFFCFB;",
      "margin: 10px;",
      "padding: 10px;",
      "}",
      "h1 {",
      "padding: 6px;",
      "border-width: 0px 0px 1px;",
      "border-color: silver;",
      "border-style: solid;",
      "line-height: 1.5em;",
      "}",
      "div.code {",
      SJ("font-family: \"ＭＳゴシック\",\"Osaka-等幅\",monospace;"),
      "background-color: whitesmoke;",
      "margin: 3%;",
      "padding: 6px;",
      "border-width: 1px;",
      "border-color: silver;",
      "border-style: double;",
      "}",
      "</style>",
      SJ("<title>tarvo 登録</title>"),
      "</head>",
      SJ("<body #FFFFF8><h1>現在のシーンのコメントを tarvo に公開</h1>"),
      SJ("<p>10 秒後、下記の tarvo サーバ登録ページに移動します。</p>"),
      "<div class=\"code\"><p><a href=\"" + a + "\">" + a + "</a></p></div>",
      SJ("<p>このゲームシーンのインターネット上のアドレスは下記になります。</p>"),
      "<div class=\"code\"><p><a target=\"_blank\" href=\"" + s + "\">" + s + "</a></p></div>",
      "</body></html>",
  };
}

void TMainForm::acTarvoOpenExecute() {
  if (!SourceMenuEnabled) return;
  if (FullScreen) acAltEnterExecute();
  std::string text;
  for (const auto& line : CommentPageLines(Xbook->XbookFile, Xbook->SceneId, CommentBase,
                                           WebApiBase))
    text += line + "\r\n";
  const std::string path = DataDir + "tarvo.html";
  if (plat::WriteWholeFile(path, text)) {
    presenter.ShellOpen(path);
  } else {
    // An old page is not opened in place of the one that could not be written.
    presenter.MessageBox(IPresenter::BoxKind::Error,
                         SJ("ファイル ") + plat::ShownPath(path) + SJ(" を作成できません。"),
                         IPresenter::BoxButtons::Ok);
  }
  plat::Clock().Sleep(1000);
}
