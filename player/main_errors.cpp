// Error reports and the message table.
#include "platform/paths.h"
#include "platform/sjis.h"
#include "player/main.h"
#include "platform/sjis_text.h"

namespace {

// Turns error codes into the text shown to the player. The UTF-8 table below is converted to
// Shift-JIS into Messages; the two setters store a code in ErrorCode and build ErrorText from the
// place of the error and the message of that code. The message is copied at that moment, so
// InitMessageTable has to run before either setter. Nothing stops here: the idle loop sees
// ErrorCode above zero, ends the run and shows ErrorBoxText.
struct MessageEntry {
  int code;
  const char* text;  // UTF-8; "\n\r" is the line break of the reports
};

// The code is the index into Messages, not the position in this list, so gaps such as 34 to 49 do
// no harm and the order is free. Of two entries with the same code the later would win. A code has
// to stay below 256, because the setters look it up with code & 0xFF.
const MessageEntry kMessages[] = {
    {0, "未定義のエラーです."},
    {1, "ファイル読み込みに失敗しました."},
    {2, "ラベルが見つかりませんでした."},
    {3, "YBOOK : 解析がファイルの末端まで達しました.\n\rラベルのあと文を書いていないか、} が足りません."},
    {4, "YBOOK : 定義されていない命令です."},
    {5, "YBOOK : コード化されていない命令です."},
    {6, "YBOOK : END 命令により終了しました."},
    {7, "YBOOK : スクリプトの引数が足りません."},
    {8, "YBOOK : メッセージフラグの設定値が範囲外です."},
    {9, "YBOOK : 四則演算が適合外の文法です."},
    {10, "YBOOK : 代入先フラグが範囲外です."},
    {11, "YBOOK : イコール (=) が足りません."},
    {12, "YBOOK : IF 文が適合外の文法です."},
    {13, "YBOOK : WHILE 文が適合外の文法です."},
    {14, "YBOOK : すでに Else 文が定義されています."},
    {15, "YBOOK : WHILE 文で Else は使用できません."},
    {16, "YBOOK : 右括弧( ｝)が適合外の文法です."},
    {17, "YBOOK : WHILE 文が定義されていません."},
    {18, "YBOOK : BREAK 文が適合外の文法です."},
    {19, "YBOOK : CONTINUE 文が定義されていません."},
    {20, "YBOOK : CONTINUE 文が適合外の文法です."},
    {21, "YBOOK : SELECT : 代入先のフラグが範囲外です."},
    {22, "YBOOK : SELECT : 選択開始の括弧(｛)がありません."},
    {23, "YBOOK : SELECT : 選択文字が 9 を超えています."},
    {24, "YBOOK : SELECT : 引数が足りません."},
    {25, "YBOOK : SELECT : 選択記号が定義されていません."},
    {26, "YBOOK : SELECT : 代入文字数が64文字を超えています."},
    {27, "YBOOK : SELECT : 選択用の画像が読み込まれていません."},
    {28, "YBOOK : SELECT : 選択用キーワードラベルがみつかりません."},
    {29, "YBOOK : SELECT : 選択用キーワードラベルの終了マーク｝がみつかりません."},
    {30, "YBOOK : SELECT : 選択用キーワード定義が 30 以上です."},
    {31, "Wave ファイルの読み込みに失敗しました"},
    {32, "YBOOK : SELECT_GRAPH(8) : 読み込みイメージが 256 色以外です"},
    {33, "YBOOK : セーブフォルダが存在しません."},
    {50, "XBOOK : XML ファイルのメモリ読み込みに失敗しました."},
    {51, "XBOOK : XML ファイルが Xook 形式でありません."},
    {52, "XBOOK : ラベル検索に失敗しました.\n\rラベル名が異なるか、タグが足りません"},
    {53, "XBOOK : 解析がファイルの末端まで達しました.\n\r</scene>命令が足りません."},
    {54, "XBOOK : 定義されていない XBOOK タグです."},
    {55, "XBOOK : 定義されていない終了型 </xxx> の XBOOK タグです."},
    {56, "XBOOK : 不明なタグです. 前のタグが閉じられていない、\n\r開始タグ < の前にスペースをいれているなどの可能性があります."},
    {57, "XBOOK : タグのパラメーター解析に失敗しました."},
    {58, "XBOOK : タグのパラメーター数が足りません."},
    {59, "XBOOK : imege ファイルの読み込みに失敗しました.\n\rαチャネル、暗号などに不具合がある可能性があります."},
    {60, "XBOOK : image ファイルがみつかりません."},
    {61, "XBOOK : ウインドウが開いています."},
    {62, "XBOOK : 文字描写を行うウインドウが閉じています."},
    {63, "XBOOK : window の大きさが\n\rx < xx , y < yy\n\rでありません."},
    {64, "XBOOK : ウインドウが閉じています."},
    {65, "XBOOK : size は -5 から -127 の間を指定して下さい."},
    {66, "XBOOK : value は 0 から 255 の間を指定して下さい."},
    {67, "XBOOK : value は 0 から 9999 の間を指定して下さい."},
    {68, "XBOOK : value は 0 から 3 の間を指定して下さい."},
    {69, "XBOOK : <window></window> 間でタグが閉じられていません."},
    {70, "XBOOK : Rect 矩形が\n\rrx < rxx , ry < ryy\n\rでありません."},
    {71, "XBOOK : タグが開始されていません."},
    {72, "XBOOK : cwav ファイル読み込みに失敗しました."},
    {73, "XBOOK : チャンネルが -1 から 1 の範囲外です."},
    {74, "XBOOK : ボリュームが 0 から 100 の範囲外です."},
    {75, "XBOOK : Value が 0 から 1 の範囲外です."},
    {76, "XBOOK : マップ選択用 Graph が読み込まれていません."},
    {77, "XBOOK : MakeMapGraph に失敗しました。\n\r大きさが違うなどの可能性があります."},
    {78, "XBOOK : 対象チャンネル表裏が 0 から 1 の範囲外です."},
    {100, "セーブフォルダが作成できませんでした."},
    {101, "セーブファイルの読み込みに失敗しました."},
    {102, "カテゴリファイルが作成できません."},
    {103, "セーブカテゴリが見つかりません."},
    {104, "セーブファイルの読み込みに失敗しました."},
};

// Line feed first, as in the table's texts. WithShownPaths ends a path at either byte.
const char kBreak[] = "\n\r";

// The report with every path of the install folder read as a native path,
// a folder name that Shift-JIS cannot hold kept for the box to show. Such a
// path runs to the end of its line, or to the " ]" that closes the syntax;
// the report itself keeps the game's spelling.
std::string WithShownPaths(const std::string& report, const std::string& appDir) {
  // An empty folder would match at every position; at a line break the path found would have no
  // length and i would never advance.
  if (appDir.empty()) return report;
  std::string out;
  size_t i = 0;
  while (i < report.size()) {
    if (report.compare(i, appDir.size(), appDir) == 0) {
      size_t end = report.find_first_of("\n\r", i);
      if (end == std::string::npos) end = report.size();
      const size_t close = report.find(" ]", i);
      // Without a " ]" find gives npos, the largest value, so the line end stands. With the folder
      // "C:\G\" and the text "[ C:\G\a b ]", the path starts at 2 and ends at 10, so the blank
      // inside the name is kept.
      if (close < end) end = close;
      out += plat::ShownPath(report.substr(i, end - i));
      // The byte that ended the path is not consumed; the next passes copy it as plain text.
      i = end;
      continue;
    }
    // Whole characters only: a path never starts on a second byte.
    const size_t n = plat::IsSjisLead(static_cast<unsigned char>(report[i])) ? 2 : 1;
    // append stops at the end of the string, so a lead byte standing last is copied alone.
    out.append(report, i, n);
    i += n;
  }
  return out;
}

}  // namespace

void TMainForm::InitMessageTable() {
  // Every slot gets a filler first, so a code without an entry still gives a readable report.
  for (auto& m : Messages) m = "NASI";
  for (const auto& e : kMessages) Messages[e.code] = SJ(e.text);
}

void TMainForm::SetYbookError(int32_t code, const std::string& file, int32_t line,
                              const std::string& syntax) {
  ErrorCode = code;
  // The mask keeps the index within 0 to 255 while ErrorCode keeps the full number: 300 looks up
  // slot 44, which has no entry and reads "NASI".
  ErrorText = file + kBreak + std::to_string(line) + SJ(" 行") + kBreak + SJ("構文 [ ") +
              syntax + " ]" + kBreak + kBreak + Messages[code & 0xFF];
}

// For errors with two places: the script line that made the call, and the scene file and scene it
// led to. Save and load pass their folder as the syntax, which is why a path can stand right
// before the closing " ]".
void TMainForm::SetScriptError(int32_t code, const std::string& ybookFile, int32_t line,
                               const std::string& xbookFile, const std::string& scene,
                               const std::string& syntax) {
  ErrorCode = code;
  ErrorText = SJ("呼び出し元 YFile :") + kBreak + ybookFile + kBreak + std::to_string(line) +
              SJ(" 行") + kBreak + kBreak + SJ("呼び出し先 XFile :") + kBreak + xbookFile +
              kBreak + SJ("呼び出し先 Scene :") + kBreak + scene + kBreak + SJ("構文 [ ") +
              syntax + " ]" + kBreak + kBreak + Messages[code & 0xFF];
}

// Paths are converted only in the returned copy, so the box can be built again from the same
// ErrorText.
std::string TMainForm::ErrorBoxText() const {
  return SJ("エラー : Code") + std::to_string(ErrorCode) + kBreak + kBreak +
         WithShownPaths(ErrorText, AppDir);
}
