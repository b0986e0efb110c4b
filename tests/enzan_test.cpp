#include "engine/enzan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "platform/sjis.h"

namespace {

using enzan::EEValError;
using enzan::Evaluator;

std::string S(const std::string& utf8) { return plat::Utf8ToSjis(utf8); }
std::string U(const std::string& sjis) { return plat::SjisToUtf8(sjis); }

// The raw Shift-JIS message of a failing evaluation; empty when it succeeds.
std::string RawFailure(Evaluator& e, const std::string& sjis) {
  try {
    long double v = e.Evaluate(sjis);
    ADD_FAILURE() << "no error for \"" << U(sjis) << "\", value " << static_cast<double>(v);
  } catch (const EEValError& err) {
    return err.Message();
  }
  return {};
}

std::string Failure(Evaluator& e, const std::string& utf8) { return U(RawFailure(e, S(utf8))); }

std::string Repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

struct ValueCase {
  const char* text;
  long double value;
  bool viaLog;  // computed through ln/exp: may miss the exact value in the last bits
};

TEST(EnzanTest, EvaluatesTable) {
  const ValueCase cases[] = {
      // Precedence and associativity.
      {"1+2*3", 7, false},
      {"(1+2)*3", 9, false},
      {" ( 1 + 2 ) * 3 ", 9, false},
      {"10-2-3", 5, false},
      {"8/4/2", 1, false},
      {"2+3*4^2", 50, true},
      {"(2+3)%3*2", 4, false},
      // Signs.
      {"-2^2", -4, true},
      {"2*-3", -6, false},
      {" -3", -3, false},
      {"\t-3", -3, false},
      {"( -3)", -3, false},
      {"+4", 4, false},
      {"-(2+1)", -3, false},
      // Powers.
      {"2^3^2", 64, true},
      {"2^(-1)", 0.5L, true},
      {"0^0", 0, false},
      {"0^(-1)", 0, false},
      {"5^0", 1, false},
      {"(-2)^3", -8, true},
      {"(-2)^2", 4, true},
      {"2 ^ 10", 1024, true},
      // Remainder: operands truncated, sign of the dividend.
      {"7%3", 1, false},
      {"-7%3", -1, false},
      {"7%-3", 1, false},
      {"7.9%2.9", 1, false},
      {"(-9223372036854775808)%(-1)", 0, false},
      // Number syntax.
      {"1E+3", 1000, false},
      {"1e3", 1000, false},
      {"1000", 1000, false},
      {"1.5e-3", 0.0015L, false},
      {"2E+4", 20000, false},
      {"1e", 1, false},
      {"1e+", 1, false},
      {".5", 0.5L, false},
      {"1.", 1, false},
      {"007", 7, false},
      {"1e-5000", 0, false},
      {"$FF", 255, false},
      {"$ff", 255, false},
      {"$FFFFFFFF", -1, false},
      {"$7FFFFFFF", 2147483647, false},
      {"$0000000001", 1, false},
      // Extended precision: both exact at 64 bits, equal at 53.
      {"9223372036854775807 - 9223372036854775806", 1, false},
      // Functions and PI.
      {"SQR(16)", 4, false},
      {"sqr (16)", 4, false},
      {"LOG(1000)", 3, true},
      {"ABS(-2.5)", 2.5L, false},
      {"FRAC(-1.5)", -0.5L, false},
      {"INT(-2.7)", -2, false},
      {"EXP(0)", 1, false},
      {"LN(EXP(2))", 2, true},
      {"SIN(0)+COS(0)", 1, false},
      {"TAN(PI/4)", 1, true},
      {"ATAN(1)*4", 3.14159265358979323851L, true},
      {"PI", 3.14159265358979323851L, false},
      {"pi", 3.14159265358979323851L, false},
  };
  for (const ValueCase& c : cases) {
    Evaluator e;
    long double v = 0;
    try {
      v = e.Evaluate(c.text);
    } catch (const EEValError& err) {
      ADD_FAILURE() << c.text << " failed: " << U(err.Message());
      continue;
    }
    if (c.viaLog) {
      EXPECT_LE(std::fabs(v - c.value), std::fabs(c.value) * 1e-17L + 1e-18L) << c.text;
    } else {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

// A power with a whole exponent is exact wherever the format holds its
// value, so INT and the remainder see the whole number the script meant.
TEST(EnzanTest, WholePowersAreExact) {
  const struct {
    const char* text;
    long double value;
  } cases[] = {
      {"10^3", 1000},
      {"INT(10^3)", 1000},
      {"2000%10^3", 0},
      {"(-10)^3", -1000},
      {"(-10)^4", 10000},
      {"10^(-2)", 1 / 100.0L},
      {"3^40", 12157665459056928801.0L},
      {"INT(10^18)", 1000000000000000000.0L},
      {"1.5^2", 2.25L},
      {"1^1E18", 1},
  };
  for (const auto& c : cases) {
    Evaluator e;
    EXPECT_EQ(e.Evaluate(c.text), c.value) << c.text;
  }
  // Out of the format's range either way, and a fraction keeps the rule.
  Evaluator e;
  EXPECT_EQ(Failure(e, "10^5000"), "10^5000《←無限大になる》");
  EXPECT_EQ(e.Evaluate("10^(-5000)"), 0);
  EXPECT_EQ(Failure(e, "(-8)^(1/3)"), "(-8)^(1/3)《←マイナス値の非整数乗》");
}

TEST(EnzanTest, CarriesExtendedPrecision) {
  Evaluator e;
  // 1 + 1e-19 rounds back to 1 in double, not in the 64-bit mantissa.
  EXPECT_GT(e.Evaluate("(1+1E-19)-1"), 0.0L);
}

struct ErrorCase {
  const char* text;
  const char* message;  // UTF-8
};

TEST(EnzanTest, ReportsErrorsWithMarkedPosition) {
  const ErrorCase cases[] = {
      {"2^-1", "2^《←数値でない》-1"},
      {"--2", "-《←数値でない》-2"},
      {"2 * -3", "2 * 《←数値でない》-3"},
      {"", "《←数値でない》"},
      {" \t ", " \t 《←数値でない》"},
      {".", ".《←数値でない》"},
      {"1.2.3", "1.2.3《←数値でない》"},
      {"1.5e-3x+1", "1.5e-3x《←数値でない》+1"},
      {"1e5000", "1e5000《←数値でない》"},
      {"$", "$《←数値でない》"},
      {"$100000000", "$100000000《←数値でない》"},
      {"$1G+1", "$1G《←数値でない》+1"},
      {"(-8)^(1/3)", "(-8)^(1/3)《←マイナス値の非整数乗》"},
      {"5%0.5", "5%0.5《←\"0\" による除算》"},
      {"1/0", "1/0《←\"0\" による除算》"},
      {"1/0 + 2", "1/0 《←\"0\" による除算》+ 2"},
      {"TAN(PI/2)", "TAN(PI/2《←無限大になる》)"},
      {"FOO(1)", "FOO(《←未定義の関数》1)"},
      {"PI(1)", "PI(《←未定義の関数》1)"},
      {"ABS(1", "ABS(1《←括弧が閉じていない1》"},
      {"(1", "(1《←括弧が閉じていない》"},
      {"nosuch + 1", "nosuch 《←\"NOSUCH\"は未定義の変数》+ 1"},
      {"1=2", "1=《←変数以外は代入できない》2"},
      {"1)", "1)《←\")\"括弧が多い》"},
      {"1 2", "1 2《←演算子でない》"},
      {"1(2)", "1(《←演算子でない》2)"},
  };
  for (const ErrorCase& c : cases) {
    Evaluator e;
    EXPECT_EQ(Failure(e, c.text), c.message) << c.text;
  }
}

TEST(EnzanTest, MessageKeepsAtMost255BytesAfterThePosition) {
  Evaluator e;
  std::string tail(300, 'a');
  EXPECT_EQ(Failure(e, "1)" + tail), "1)《←\")\"括弧が多い》" + tail.substr(0, 255));
}

// Results outside the extended range, and operations without a real result,
// end the call with an error instead of returning inf or NaN.
TEST(EnzanTest, RejectsNonFiniteResults) {
  const ErrorCase cases[] = {
      {"LN(0)", "LN(0《←無限大になる》)"},
      {"LN(-1)", "LN(-1《←不正な演算》)"},
      {"LOG(-1)", "LOG(-1《←不正な演算》)"},
      {"SQR(-4)", "SQR(-4《←不正な演算》)"},
      {"EXP(20000)", "EXP(20000《←無限大になる》)"},
      {"1e4000*1e4000", "1e4000*1e4000《←無限大になる》"},
      {"1e4932+1e4932", "1e4932+1e4932《←無限大になる》"},
      {"-1e4932-1e4932", "-1e4932-1e4932《←無限大になる》"},
      {"1/1e-4940", "1/1e-4940《←無限大になる》"},
      {"10^5000", "10^5000《←無限大になる》"},
      {"(-10)^5001", "(-10)^5001《←無限大になる》"},
      {"1e30%2", "1e30%2《←不正な演算》"},
      {"2%1e30", "2%1e30《←不正な演算》"},
  };
  for (const ErrorCase& c : cases) {
    Evaluator e;
    EXPECT_EQ(Failure(e, c.text), c.message) << c.text;
  }
}

TEST(EnzanTest, LimitsNesting) {
  const int n = Evaluator::kMaxNesting;
  Evaluator e;
  EXPECT_EQ(e.Evaluate(Repeat("(", n) + "1" + Repeat(")", n)), 1);
  EXPECT_EQ(e.Evaluate(Repeat("ABS(", n) + "-1" + Repeat(")", n)), 1);

  const std::string tooDeep[] = {
      Repeat("(", n + 1) + "1" + Repeat(")", n + 1),
      Repeat("(", 100000),  // would overflow the stack without a limit
      Repeat("ABS(", n + 1) + "1" + Repeat(")", n + 1),
      Repeat("A=", n + 1) + "1",
  };
  for (const std::string& text : tooDeep) {
    EXPECT_NE(U(RawFailure(e, text)).find("《←入れ子が深すぎる》"), std::string::npos)
        << text.substr(0, 40);
  }
}

TEST(EnzanTest, ShiftJisLeadByteTakesItsTrailByte) {
  Evaluator e;
  // タ is 83 5E: its trail byte is "^" and must not end the name.
  EXPECT_EQ(e.Evaluate(S("タ=2")), 2);
  EXPECT_EQ(e.Evaluate(S("タ*3")), 6);
  // A lead byte as the last byte ends the name at the end of the text.
  const std::string lone = "X\x83";
  EXPECT_EQ(RawFailure(e, lone), lone + S("《←\"") + lone + S("\"は未定義の変数》"));
}

// ヂ is 83 61 and ア is 83 41: folding the trail byte as if it were "a" would
// make them one name.
TEST(EnzanTest, FoldsOnlySingleByteLetters) {
  Evaluator e;
  e.Evaluate(S("ヂ=1"));
  e.Evaluate(S("ア=2"));
  EXPECT_EQ(e.Evaluate(S("ヂ")), 1);
  EXPECT_EQ(e.Evaluate(S("ア")), 2);
  EXPECT_EQ(Failure(e, "ヂx"), "ヂx《←\"ヂX\"は未定義の変数》");
  e.Evaluate("abc=4");
  EXPECT_EQ(e.Evaluate("ABC+aBc"), 8);
}

TEST(EnzanTest, VariablesKeepTheirValues) {
  Evaluator e;
  EXPECT_EQ(e.Evaluate("X = Y = 3"), 3);
  EXPECT_EQ(e.Evaluate("x+y"), 6);
  // An assignment before a failure stays.
  Failure(e, "(Z=7)+nosuch");
  EXPECT_EQ(e.Evaluate("Z"), 7);
}

TEST(EnzanTest, RunWideTableIsShared) {
  EXPECT_EQ(enzan::Evaluate("SharedName=5"), 5);
  EXPECT_EQ(enzan::Evaluate("sharedname*2"), 10);
}

TEST(EnzanTest, HoldsAtMost101Names) {
  Evaluator e;
  for (int i = 0; i < Evaluator::kVariableCount; ++i) {
    e.Evaluate("V" + std::to_string(i) + "=" + std::to_string(i));
  }
  EXPECT_EQ(Failure(e, "V101=1"), "V101=1《←変数を確保できません》");
  EXPECT_EQ(e.Evaluate("v50=9"), 9);
  EXPECT_EQ(e.Evaluate("V50+V100"), 109);
}

struct IntCase {
  long double value;
  bool ok;
  int32_t out;
};

TEST(EnzanTest, ToInt32RoundsHalvesToEvenAndWraps) {
  const long double inf = std::numeric_limits<long double>::infinity();
  const IntCase cases[] = {
      {2.5L, true, 2},
      {3.5L, true, 4},
      {-2.5L, true, -2},
      {-3.5L, true, -4},
      {-0.5L, true, 0},
      {0.4L, true, 0},
      {2.6L, true, 3},
      {-1, true, -1},
      {2147483648.0L, true, INT32_MIN},
      {4294967297.0L, true, 1},
      {9223372036854775807.0L, true, -1},
      {-9223372036854775808.0L, true, 0},
      {9223372036854775808.0L, false, 0},
      {1e19L, false, 0},
      {-1e19L, false, 0},
      {inf, false, 0},
      {-inf, false, 0},
      {std::numeric_limits<long double>::quiet_NaN(), false, 0},
  };
  for (const IntCase& c : cases) {
    int32_t out = 12345;
    EXPECT_EQ(enzan::EnzanToInt32(c.value, out), c.ok) << static_cast<double>(c.value);
    if (c.ok) {
      EXPECT_EQ(out, c.out) << static_cast<double>(c.value);
    }
  }
}

// Random texts built from the grammar's pieces, Shift-JIS bytes and stray
// bytes: every call returns a finite value or raises EEValError whose message
// starts with a prefix of the text.
TEST(EnzanTest, RandomTextsNeverCrash) {
  const std::string pieces[] = {
      "0", "1", "7", "9223372036854775807", ".", "5", "e", "E", "E+", "e-",
      "$", "$FF", "$FFFFFFFF", "1e4000", "1e-4000", "+", "-", "*", "/", "%",
      "^", "=", "(", ")", " ", "\t", "A", "b", "PI", "SQR(", "LN(", "LOG(",
      "TAN(", "EXP(", "FRAC(", "ATAN(", "X=", std::string(1, '\0'), "\x83",
      "\x83\x5e", "\x81", "\xfc", "\xe0\x28", "\x7f", "\xff", ",",
  };
  const std::string mark = "\x81\x73\x81\xa9";  // 《←
  std::mt19937 rng(20240601);
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  Evaluator e;
  for (int iter = 0; iter < 200000; ++iter) {
    std::string text;
    if (iter % 1000 == 0) {
      int depth = static_cast<int>(rng() % 600);
      text = Repeat(pieces[pick(rng)], depth) + "1" + Repeat(")", depth);
    } else {
      int count = static_cast<int>(rng() % 24);
      for (int i = 0; i < count; ++i) text += pieces[pick(rng)];
      if (rng() % 4 == 0) text += static_cast<char>(rng() & 0xff);
    }
    try {
      long double v = e.Evaluate(text);
      ASSERT_TRUE(std::isfinite(v)) << U(text);
    } catch (const EEValError& err) {
      const std::string& m = err.Message();
      size_t at = m.find(mark);
      ASSERT_NE(at, std::string::npos) << U(text);
      ASSERT_EQ(text.compare(0, at, m, 0, at), 0) << U(text);
    }
  }
}

}  // namespace
