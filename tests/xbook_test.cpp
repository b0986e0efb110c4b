// The XBOOK scene interpreter: header check, scene search, attribute
// values, the attribute count rule, stepping and its error reports, and a
// scene run through the idle loop.
#include "engine/u_xbook.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/u_kotodama.h"
#include "engine/u_xparse.h"
#include "engine/u_ybook.h"
#include "support/harness.h"

namespace {

using testing_support::Game;
using testing_support::Sj;
using testing_support::TempGame;

const std::string kHead = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n<xbook>\r\n";

// The report of SetScriptError, written out as the player lays it out.
std::string ScriptReport(const std::string& yfile, int line, const std::string& xfile,
                         const std::string& scene, const std::string& syntax,
                         const std::string& messageUtf8) {
  return Sj("呼び出し元 YFile :\n\r") + yfile + "\n\r" + std::to_string(line) + Sj(" 行") +
         "\n\r\n\r" + Sj("呼び出し先 XFile :") + "\n\r" + xfile + "\n\r" +
         Sj("呼び出し先 Scene :") + "\n\r" + scene + "\n\r" + Sj("構文 [ ") + syntax + " ]" +
         "\n\r\n\r" + Sj(messageUtf8);
}

class XbookTest : public ::testing::Test {
 protected:
  void SetUp() override { f().ErrorCode = 0; }
  TMainForm& f() { return g.form(); }

  // Loads a file text, checks its header and finds scene "s".
  void LoadText(const std::string& text) {
    ASSERT_TRUE(testing_support::StartTestScene(text));
  }
  // Scene "s" made of body, closed by </scene> unless told otherwise.
  void LoadScene(const std::string& body, bool close = true) {
    LoadText(kHead + "<scene id=\"s\">" + body + (close ? "</scene>\r\n</xbook>\r\n" : ""));
  }
  // Steps until an error, the end of the scene or `limit` steps.
  int Run(int limit = 100) {
    int steps = 0;
    while (steps < limit && f().ErrorCode == 0 && f().Mode != mdYbook) {
      f().Mode = mdXbook;
      Xbook->StepScene();
      ++steps;
    }
    return steps;
  }
  std::string Report(const std::string& syntax, const std::string& messageUtf8) {
    return ScriptReport("Y.ybk", 7, "X.xml", "s", syntax, messageUtf8);
  }

  TempGame tg;
  Game g{tg.AppDir()};
};

TEST_F(XbookTest, OwnsEveryPictureAtItsSizeAndTheWeightTable) {
  struct Pic {
    const TBitmap* bmp;
    int w, h;
    TPixelFormat pf;
  };
  const Pic pics[] = {
      {&Xbook->PageA, 800, 600, pf24bit},      {&Xbook->PageB, 800, 600, pf24bit},
      {&Xbook->WindowImage, 800, 600, pf24bit}, {&Xbook->WindowMask, 800, 600, pf8bit},
      {&Xbook->WindowLayer, 800, 600, pf24bit}, {&Xbook->Cache, 800, 600, pf24bit},
      {&Xbook->BackBuffer, 800, 600, pf24bit},  {&Xbook->TempImage, 800, 600, pf24bit},
      {&Xbook->TempMask, 800, 600, pf8bit},     {&Xbook->IconSheet, 200, 125, pf8bit},
      {&Xbook->IconMask, 200, 125, pf8bit},     {&Xbook->InfoImage, 10, 10, pf24bit},
  };
  for (const Pic& p : pics) {
    EXPECT_EQ(p.bmp->Width(), p.w);
    EXPECT_EQ(p.bmp->Height(), p.h);
    EXPECT_EQ(p.bmp->PixelFormat(), p.pf);
  }
  EXPECT_EQ(Xbook->TagNames.size(), 39u);
  EXPECT_EQ(Xbook->EndTagNames.back(), "/scene");

  // a / b * 255 with ties to even, 255 for b = 0 and above 255.
  struct W {
    int a, b, w;
  };
  const W weights[] = {{0, 0, 255}, {7, 0, 255}, {0, 9, 0},     {1, 2, 128},
                       {3, 2, 255}, {1, 3, 85},  {200, 255, 200}, {2, 255, 2},
                       {255, 255, 255}, {5, 10, 128}};
  for (const W& w : weights) EXPECT_EQ((*Xbook->WeightTable)[w.a][w.b], w.w) << w.a << "/" << w.b;
  // Every cell as extended precision rounds it, ties to even included.
  int wrong = 0;
  for (int a = 0; a < 256; ++a)
    for (int b = 1; b < 256; ++b) {
      const long double v = std::nearbyintl(static_cast<long double>(a) / b * 255.0L);
      const int32_t want = v > 255.0L ? 255 : static_cast<int32_t>(v);
      if ((*Xbook->WeightTable)[a][b] != want && ++wrong <= 5)
        ADD_FAILURE() << a << "/" << b << ": " << (*Xbook->WeightTable)[a][b] << ", not " << want;
    }
  EXPECT_EQ(wrong, 0);
}

TEST_F(XbookTest, HeaderCheck) {
  struct Case {
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {"<?xml version=\"1.0\"?><xbook>", true},
      {"\r\n  \t<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n<xbook lang=\"ja\">\r\n", true},
      {"<?xml ?><xbook></xbook>", true},
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?><xbook>", false},  // byte-order mark
      {"text <?xml?><xbook>", false},
      {"<?xml ?><XBOOK>", false},
      {"<?xml?><xbook>", false},  // "<?xml?" is the tag name
      {"<?XML ?><xbook>", false},
      {"<xbook>", false},
      {"<?xml ?>", false},
      {"", false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Xbook->SetSceneText(c.text));
    EXPECT_EQ(Xbook->CheckHeader(), c.ok) << c.text;
  }
}

TEST_F(XbookTest, SceneSearchTakesTheFirstMatchAndExpandsStringFlagIds) {
  f().StrFlags[3] = "fromflag";
  f().StrFlags[4] = "$4";
  const std::string text = kHead +
                           "<scene id=\"b\">B</scene>\r\n"
                           "<scene id=\"a\">first</scene>\r\n"
                           "<scene id=\"a\">second</scene>\r\n"
                           "<Scene id=\"cap\">C</Scene>\r\n"
                           "<scene id=\"$3\">flag</scene>\r\n"
                           "<scene id=\"$4\">self</scene>\r\n"
                           "<scene x=\"1\" id=\"late\" y=\"2\">late</scene>\r\n"
                           "<scene id=bare>bare</scene>\r\n"
                           "<scene id='single'>single</scene>\r\n"
                           "<scene id x=\"novalue\">nv</scene>\r\n"
                           "</xbook>\r\n";
  ASSERT_TRUE(Xbook->SetSceneText(text));
  ASSERT_TRUE(Xbook->CheckHeader());
  struct Case {
    std::string id;
    bool found;
    std::string next;  // the text run right after the scene tag
  };
  const Case cases[] = {
      {"a", true, "first"},     {"b", true, "B"},         {"cap", false, ""},
      {"fromflag", true, "flag"}, {"$3", false, ""},      {"$4", true, "self"},
      {"late", true, "late"},   {"bare", true, "bare"},   {"novalue", false, ""},
      {"A", false, ""},         {"", false, ""},          {"single", true, "single"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Xbook->FindScene(c.id), c.found) << c.id;
    if (c.found) {
      EXPECT_EQ(Xbook->Parser->TokenKind(), toText);
      EXPECT_EQ(Xbook->Parser->TokenText(), c.next);
    }
  }
  // A tag opening inside the scene tag ends the search.
  ASSERT_TRUE(Xbook->SetSceneText(kHead + "<scene id=\"x\" < <scene id=\"y\">Y</scene>"));
  EXPECT_FALSE(Xbook->FindScene("y"));
}

TEST_F(XbookTest, AttributeValuesAndSceneIds) {
  f().IntFlags[5] = -3;
  f().StrFlags[2] = "str";
  f().MesFlags[7] = 1;
  struct Case {
    std::string token, value;
  };
  const Case values[] = {
      {"=\"abc\"", "abc"},
      {"=abc", "abc"},  // an unquoted value is taken whole
      // Single quotes, as XML allows, are quotes too.
      {"='abc'", "abc"},
      {"=''", ""},
      {"='&5'", "-3"},
      {"='", "'"},
      {"='abc", "'abc"},
      {"=abc'", "abc'"},
      {"='a\"b'", "a\"b"},
      {"=\"abc", "abc"},
      {"=\"\"", ""},
      {"=\"", ""},
      {"=", ""},
      {"", ""},
      {"=\"&5\"", "-3"},
      {"=&5", "-3"},
      {"=\"&255\"", "0"},
      {"=\"&256\"", "IntFlag Hani Error"},
      {"=\"&x\"", "IntFlag Hani Error"},
      {"=\"&\"", "IntFlag Hani Error"},
      {"=\"$2\"", "str"},
      {"=\"$300\"", "StrFlag Hani Error"},
      {"=\"%7\"", "1"},
      {"=\"%8\"", "0"},
      {"=\"%10400\"", "0"},
      {"=\"%10401\"", "MesFlag Hani Error"},
      {"=\"a&5\"", "a&5"},
  };
  for (const Case& c : values) {
    std::string v = "junk";
    Xbook->ExpandValue(c.token, v);
    EXPECT_EQ(v, c.value) << c.token;
  }
  const Case ids[] = {
      {"=\"$2\"", "str"}, {"=\"$x\"", "$x"},   {"=\"$300\"", "$300"}, {"=\"&5\"", "&5"},
      {"=\"s1\"", "s1"},  {"=s1", "s1"},       {"=\"", ""},           {"", ""},
      {"='s1'", "s1"},    {"='$2'", "str"},
  };
  for (const Case& c : ids) {
    std::string id = "junk";
    Xbook->ExpandSceneId(c.token, id);
    EXPECT_EQ(id, c.value) << c.token;
  }
}

TEST_F(XbookTest, WaitReadsItsAttributesByTheCountRule) {
  f().IntFlags[5] = 250;
  struct Case {
    std::string tag;
    int error;
    uint32_t ms;
    uint8_t key;
    std::string syntax;  // of the 58 report
  };
  const Case cases[] = {
      {"<wait value=\"500\" key=\"1\"/>", 0, 500, 1, ""},
      {"<wait key=\"0\" value=\"20\" />", 0, 20, 0, ""},
      {"<wait value=\"x\" key=\"1\"/>", 0, 0, 1, ""},
      {"<wait value=\"&5\" key=\"2\"/>", 0, 250, 0, ""},
      {"<wait value=\"&300\" key=\"1\"/>", 0, 0, 1, ""},
      {"<wait value=\"-5\" key=\"1\"/>", 0, 0, 1, ""},
      {"<wait value=700 key=1 />", 0, 700, 1, ""},
      {"<wait value='700' key='1' />", 0, 700, 1, ""},
      {"<wait foo=\"1\" value=\"5\" bar key=\"0\" 9/>", 0, 5, 0, ""},
      {"<wait value=\"10\"/>", 58, 0, 0, "<wait> : >"},
      {"<wait value=\"10\" value=\"20\"/>", 58, 0, 0, "<wait> : >"},
      {"<wait value=\"10\" key=\"1\">", 58, 0, 0, "<wait> : >"},
      {"<wait Value=\"10\" key=\"1\"/>", 58, 0, 0, "<wait> : >"},
      // An attribute name followed by a token that is no value (a name, the
      // slash, the '>') leaves the attribute unset and the token to the tag:
      // taking it as the value would hide a missing value and could carry
      // the reading past the '>' into the next tag.
      {"<wait value key=\"1\"/>", 58, 0, 0, "<wait> : >"},
      {"<wait key=\"1\" value/>", 58, 0, 0, "<wait> : >"},
      {"<wait value=\"1\" key=1/>", 58, 0, 0, "<wait> : >"},  // '/' belongs to the value
      {"<wait value key=\"1\" key=\"2\"/>", 58, 0, 0, "<wait> : >"},
      // Without its value, key must not take the '>' and run on into the
      // next tag.
      {"<wait value=\"1\" key>", 58, 0, 0, "<wait> : >"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    LoadScene(c.tag + "<wait value=\"3\" key=\"0\"/>");
    f().WaitInterruptible = 7;
    Xbook->StepScene();
    ASSERT_EQ(f().ErrorCode, c.error);
    if (c.error) {
      EXPECT_EQ(f().ErrorText, Report(c.syntax, "XBOOK : タグのパラメーター数が足りません."));
      continue;
    }
    EXPECT_EQ(f().Mode, mdTimedWait);
    EXPECT_EQ(f().EffectDuration, c.ms);
    EXPECT_EQ(f().EffectEnd, f().EffectStart + c.ms);
    EXPECT_EQ(f().WaitInterruptible, c.key);
    // The dispatcher stepped past the '>': the next element is the second wait.
    f().Mode = mdXbook;
    Xbook->StepScene();
    EXPECT_EQ(f().ErrorCode, 0);
    EXPECT_EQ(f().EffectDuration, 3u);
  }
}

TEST_F(XbookTest, StepErrorsAndTheirReports) {
  struct Case {
    std::string body;
    bool close;
    int steps;  // steps before the failing one
    int error;
    std::string syntax;
    std::string message;
  };
  const std::string m53 = "XBOOK : 解析がファイルの末端まで達しました.\n\r</scene>命令が足りません.";
  const std::string m54 = "XBOOK : 定義されていない XBOOK タグです.";
  const std::string m55 = "XBOOK : 定義されていない終了型 </xxx> の XBOOK タグです.";
  const std::string m56 =
      "XBOOK : 不明なタグです. 前のタグが閉じられていない、\n\r開始タグ < の前にスペースをいれているなどの可能性があります.";
  const Case cases[] = {
      {"<wait value=\"1\" key=\"0\"/>", false, 1, 53, "", m53},
      {"<!-- only a comment -->", false, 0, 53, "", m53},
      {"<foo/>", true, 0, 54, "<foo", m54},
      {"<Wait value=\"1\" key=\"0\"/>", true, 0, 54, "<Wait", m54},
      {"<wait value=\"1\" key=\"0\"/>\r\n<scene id=\"t\">", true, 1, 54, "<scene", m54},
      {"</foo>", true, 0, 55, "</foo>", m55},
      {"</window >", true, 0, 55, "</window >", m55},
      {"<numImage x=\"1\"/>", true, 1, 56, "x", m56},
      {"<turnAdd/>", true, 1, 56, "/", m56},
      {"< br/>", true, 0, 56, "<", m56},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    LoadScene(c.body, c.close);
    for (int i = 0; i < c.steps; ++i) {
      f().Mode = mdXbook;
      Xbook->StepScene();
      ASSERT_EQ(f().ErrorCode, 0);
    }
    f().Mode = mdXbook;
    Xbook->StepScene();
    EXPECT_EQ(f().ErrorCode, c.error);
    EXPECT_EQ(f().ErrorText, Report(c.syntax, c.message));
    EXPECT_EQ(f().Mode, mdXbook);  // a report leaves the mode
  }
}

TEST_F(XbookTest, MessageTextNeedsTheWindowAndDropsLineBreaks) {
  // Window closed: 62 names the text the renderer holds.
  Koto->MessageText = Sj("前の文");
  LoadScene(Sj("こんにちは") + "<wait value=\"1\" key=\"0\"/>");
  Xbook->StepScene();
  EXPECT_EQ(f().ErrorCode, 62);
  EXPECT_EQ(f().ErrorText,
            Report(Sj("[テキスト] : ") + Sj("前の文"),
                   "XBOOK : 文字描写を行うウインドウが閉じています."));
  EXPECT_EQ(f().Mode, mdTyping);

  // Window open: the run is handed over without LF, CR and TAB.
  Xbook->WindowOpen = 1;
  LoadScene(Sj("一行目") + "\r\n\t" + Sj("二行目　") + " x\r\n<wait value=\"1\" key=\"0\"/>");
  Xbook->StepScene();
  EXPECT_EQ(f().ErrorCode, 0);
  EXPECT_EQ(f().Mode, mdTyping);
  EXPECT_EQ(Koto->MessageText, Sj("一行目二行目　") + " x");
  EXPECT_EQ(Xbook->Parser->TokenText(), "<wait");
}

TEST_F(XbookTest, SceneEndNeedsAClosedWindowAndSetsTheCallersFlag) {
  LoadScene("");
  Xbook->WindowOpen = 1;
  Ybook->SceneMesFlag = 40;
  Xbook->StepScene();
  EXPECT_EQ(f().ErrorCode, 61);
  EXPECT_EQ(f().ErrorText, Report("</scene> : </xbook>", "XBOOK : ウインドウが開いています."));
  EXPECT_EQ(f().MesFlags[40], 0);
  EXPECT_EQ(f().Mode, mdXbook);

  Xbook->WindowOpen = 0;
  for (const int flag : {40, -1, 10400}) {
    LoadScene("<!-- c -->");
    Ybook->SceneMesFlag = flag;
    Xbook->StepScene();
    EXPECT_EQ(f().ErrorCode, 0);
    EXPECT_EQ(f().Mode, mdYbook);
    if (flag >= 0) {
      EXPECT_EQ(f().MesFlags[flag], 1);
    }
  }
}

TEST_F(XbookTest, KnownTagsAndEndTags) {
  const char* const tags[] = {
      "br", "next", "page", "wait", "textColor", "textSpeed", "textFace", "textSize",
      "xtextSize", "xtextColor", "xtextSpeed", "xwindow", "xwindowAnime", "xtextFace",
      "window", "strText", "intText", "mesText", "image", "numImage", "cacheInImage",
      "cacheIn", "cacheOut", "cacheOutRect", "turn", "turnAlpha", "turnAdd", "turnDec",
      "turnImage", "indent", "oggStopLoadPlay", "oggPlay", "oggPause", "oggStop",
      "effectLoad", "effectPlay", "makeMapImage", "informationImage", "memoAdd"};
  for (const char* t : tags) EXPECT_TRUE(Xbook->IsKnownTag(std::string("<") + t)) << t;
  for (const char* t : {"<scene", "<xbook", "<Br", "<br ", "br", "<", ""})
    EXPECT_FALSE(Xbook->IsKnownTag(t)) << t;
  for (const char* t : {"</indent>", "</textSize>", "</textFace>", "</textColor>",
                        "</textSpeed>", "</window>", "</scene>"})
    EXPECT_TRUE(Xbook->IsKnownEndTag(t)) << t;
  for (const char* t : {"</scene >", "</xbook>", "</br>", "</Scene>", "</scene", "/scene"})
    EXPECT_FALSE(Xbook->IsKnownEndTag(t)) << t;
}

// Random texts built from XBOOK fragments and stray bytes: the search and
// the stepper never crash, and each step without a report moves past at
// least one token, so a run ends in a report within the text's length.
TEST_F(XbookTest, RandomScenesNeverCrashOrHang) {
  const std::vector<std::string> pieces = {
      "<scene id=\"s\">", "</scene>", "<wait", " value=\"5\"", " key=\"1\"", "/>", ">", "<",
      "/", "=", "\"", "<br/>", "<window>", "</window>", "<!--", "-->", "<numImage", "</",
      "</foo>", "text", "\x82\xA0", "\x81", "\r\n", " ", "\t", "<?xml", "<xbook>", "id",
      "=\"$3\"", "=bare", "&", "%", "$", "<xtextColor r=\"1\"", "<image src=\"a\"", std::string(1, '\0'),
      "<cacheOutRect", "<memoAdd str=\"&300\"", "<textSize>", "</textSize>", "?",
  };
  std::mt19937 rng(20240611);
  for (int round = 0; round < 3000; ++round) {
    std::string text = (round % 3 == 0) ? kHead + "<scene id=\"s\">" : std::string();
    const int n = static_cast<int>(rng() % 40);
    for (int i = 0; i < n; ++i) {
      if (rng() % 8 == 0)
        text += static_cast<char>(rng() % 256);
      else
        text += pieces[rng() % pieces.size()];
    }
    ASSERT_TRUE(Xbook->SetSceneText(text));
    Xbook->CheckHeader();
    Xbook->WindowOpen = static_cast<uint8_t>(rng() % 2);
    f().ErrorCode = 0;
    Xbook->FindScene("s");
    const int limit = static_cast<int>(text.size()) + 2;
    int steps = 0;
    while (f().ErrorCode == 0 && steps <= limit) {
      f().Mode = mdXbook;
      Xbook->StepScene();
      ++steps;
    }
    ASSERT_NE(f().ErrorCode, 0) << "round " << round;
    ASSERT_LE(steps, limit) << "round " << round;
  }
}

// A scene called from YBOOK runs through the idle loop and hands back.
TEST(XbookRunTest, SceneRunsThroughTheIdleLoopAndReturns) {
  TempGame tg;
  tg.Write("emotion/Start.ybk", "#START\r\nXBOOK s01 sc1 120\r\nEND\r\n");
  tg.Write("emotion/s01.xml", kHead +
                                  "<scene id=\"other\"></scene>\r\n"
                                  "<scene id=\"sc1\">\r\n<!-- waits, then ends -->\r\n"
                                  "<wait value=\"100\" key=\"0\"/>\r\n</scene>\r\n</xbook>\r\n");
  tg.CopySystemAssets();
  Game g(tg.AppDir());
  g.presenter.boxes.clear();
  g.form().ErrorCode = 0;
  std::vector<int32_t> trace;
  for (int i = 0; i < 100 && g.presenter.boxes.empty(); ++i) {
    g.Burst();
    if (trace.empty() || trace.back() != g.form().Mode) trace.push_back(g.form().Mode);
  }
  EXPECT_EQ(trace, (std::vector<int32_t>{mdTimedWait, mdXbook, mdYbook}));
  EXPECT_EQ(g.form().MesFlags[120], 1);
  ASSERT_EQ(g.presenter.boxes.size(), 1u);
  // The box shows the script's path as a path of this system.
  const std::string start = Sj((tg.root / "emotion" / "Start.ybk").string());
  EXPECT_EQ(g.presenter.boxes[0].text,
            Sj("エラー : Code6\n\r\n\r") + start + Sj("\n\r2 行\n\r構文 [ END ]\n\r\n\r") +
                Sj("YBOOK : END 命令により終了しました."));
}

}  // namespace

namespace {

// The demo game's first scenes parse and play through to their end with the
// player pressing Space at every wait.
TEST(XbookRunTest, DemoScenesPlayThrough) {
  TempGame tg;
  tg.CopyDemoData();
  tg.Write("emotion/Start.ybk",
           "#START\r\nXBOOK harbour arrive 200\r\nXBOOK harbour letter 210\r\nEND\r\n");
  tg.CopySystemAssets();
  Game g(tg.AppDir());
  g.presenter.boxes.clear();
  for (int i = 0; i < 8000 && g.presenter.boxes.empty(); ++i) {
    if (i % 10 == 0) g.input.Tap(VK_SPACE);
    g.Burst();
  }
  ASSERT_EQ(g.presenter.boxes.size(), 1u);
  EXPECT_EQ(g.form().ErrorCode, 6) << g.form().ErrorText;
  EXPECT_EQ(Ybook->LineIndex, 3);
  EXPECT_EQ(g.form().MesFlags[200], 1);
  EXPECT_EQ(g.form().MesFlags[210], 1);
  EXPECT_EQ(Xbook->WindowOpen, 0);
}

}  // namespace
