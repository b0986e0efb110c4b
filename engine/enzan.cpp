/*
 * Computes an expression by recursive descent in one pass over the text, without building a tree:
 * each level returns its value directly. Run calls Expression, and control goes down through Term,
 * Unary, PowerChain and Primary to Factor, so deeper levels bind tighter; parentheses, function
 * arguments and assignments go back up to Expression. The levels share the position pos_, and each
 * leaves it at the first character it did not use. Factor and Primary skip the blanks after a
 * value, which lets the operator loops test the current character directly. Fail leaves by
 * exception from whatever depth was reached, while the variables live in the Evaluator and outlast
 * the Parser.
 */
#include "engine/enzan.h"

#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <string_view>

#include "platform/sjis.h"

namespace enzan {
namespace {

// Reasons, Shift-JIS.
constexpr char kNotNumber[] = "\x90\x94\x92\x6c\x82\xc5\x82\xc8\x82\xa2";  // 数値でない
constexpr char kUndefinedFunction[] =
    "\x96\xa2\x92\xe8\x8b\x60\x82\xcc\x8a\xd6\x90\x94";  // 未定義の関数
// The final 1 tells a function call left open apart from a plain parenthesis left open, which
// reports kNotClosed.
constexpr char kArgNotClosed[] =
    "\x8a\x87\x8c\xca\x82\xaa\x95\xc2\x82\xb6\x82\xc4\x82\xa2\x82\xc8\x82\xa2"
    "1";  // 括弧が閉じていない1
constexpr char kNotClosed[] =
    "\x8a\x87\x8c\xca\x82\xaa\x95\xc2\x82\xb6\x82\xc4\x82\xa2\x82\xc8\x82\xa2";  // 括弧が閉じていない
constexpr char kDivByZero[] =
    "\"0\" \x82\xc9\x82\xe6\x82\xe9\x8f\x9c\x8e\x5a";  // "0" による除算
constexpr char kNegativeBase[] =
    "\x83\x7d\x83\x43\x83\x69\x83\x58\x92\x6c\x82\xcc\x94\xf1\x90\xae\x90\x94"
    "\x8f\xe6";  // マイナス値の非整数乗
constexpr char kInfinite[] = "\x96\xb3\x8c\xc0\x91\xe5\x82\xc9\x82\xc8\x82\xe9";  // 無限大になる
constexpr char kUndefinedVariable[] =
    "\"\x82\xcd\x96\xa2\x92\xe8\x8b\x60\x82\xcc\x95\xcf\x90\x94";  // "は未定義の変数
constexpr char kNoSlot[] =
    "\x95\xcf\x90\x94\x82\xf0\x8a\x6d\x95\xdb\x82\xc5\x82\xab\x82\xdc\x82\xb9"
    "\x82\xf1";  // 変数を確保できません
constexpr char kTooManyClosing[] = "\")\"\x8a\x87\x8c\xca\x82\xaa\x91\xbd\x82\xa2";  // ")"括弧が多い
constexpr char kNotAssignable[] =
    "\x95\xcf\x90\x94\x88\xc8\x8a\x4f\x82\xcd\x91\xe3\x93\xfc\x82\xc5\x82\xab"
    "\x82\xc8\x82\xa2";  // 変数以外は代入できない
constexpr char kNotOperator[] = "\x89\x89\x8e\x5a\x8e\x71\x82\xc5\x82\xc8\x82\xa2";  // 演算子でない
constexpr char kInvalidOperation[] = "\x95\x73\x90\xb3\x82\xc8\x89\x89\x8e\x5a";  // 不正な演算
constexpr char kTooDeep[] =
    "\x93\xfc\x82\xea\x8e\x71\x82\xaa\x90\x5b\x82\xb7\x82\xac\x82\xe9";  // 入れ子が深すぎる

constexpr char kMarkOpen[] = "\x81\x73\x81\xa9";  // 《←
constexpr char kMarkClose[] = "\x81\x74";         // 》
constexpr size_t kTailBytes = 255;

constexpr long double kPi = 3.14159265358979323851L;
constexpr long double kTwo63 = 9223372036854775808.0L;  // 2^63

enum class Func { Abs, Exp, Frac, Ln, Log, Sqr, Int, Sin, Cos, Tan, Atan };

struct FuncEntry {
  const char* name;
  Func func;
};

constexpr FuncEntry kFunctions[] = {
    {"ABS", Func::Abs}, {"EXP", Func::Exp}, {"FRAC", Func::Frac}, {"LN", Func::Ln},
    {"LOG", Func::Log}, {"SQR", Func::Sqr}, {"INT", Func::Int},   {"SIN", Func::Sin},
    {"COS", Func::Cos}, {"TAN", Func::Tan}, {"ATAN", Func::Atan},
};

// Zero is left out because At returns it for the end of the text.
bool IsBlank(unsigned char c) { return c >= 1 && c <= 32; }

// Zero counts as a delimiter so that a token scan stops at the end of the text.
bool IsDelimiter(unsigned char c) {
  switch (c) {
    case 0: case ' ': case '%': case '(': case ')': case '*':
    case '+': case '-': case '/': case '=': case '^':
      return true;
    default:
      return false;
  }
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// a^y for a > 0 and a whole y by repeated squaring, so that a power whose
// value the format holds comes out exact (10^3 is 1000, not 999.99...);
// e^(y ln a) misses it in the last bits. NaN when y is not whole, is too
// large, or the power leaves the format's range: the caller then takes the
// logarithm route.
long double WholePower(long double a, long double y) {
  if (y != std::trunc(y) || std::fabs(y) >= kTwo63) return std::nanl("");
  uint64_t n = static_cast<uint64_t>(std::fabs(y));
  long double p = 1, base = a;
  // For 10^3, n is binary 11: the first round makes p 10 and base 100, the second makes p 1000.
  while (n != 0) {
    if (n & 1) p *= base;
    n >>= 1;
    if (n != 0) base *= base;
  }
  // A power that overflowed or sank to zero is handed to the logarithm route, which works from the
  // signed exponent and can still give a tiny result for a negative y.
  if (!std::isfinite(p) || p == 0) return std::nanl("");
  return y < 0 ? 1 / p : p;
}

int HexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Folds a to z to upper case; both bytes of a double-byte character stay.
std::string FoldName(std::string_view s) {
  std::string r(s);
  for (size_t i = 0; i < r.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(r[i]);
    // The trail byte of a double-byte character can have the same value as a letter from a to z,
    // so it is stepped over; folding it would turn it into another character.
    if (plat::IsSjisLead(c)) {
      ++i;
    } else if (c >= 'a' && c <= 'z') {
      r[i] = static_cast<char>(c - 'a' + 'A');
    }
  }
  return r;
}

// Truncates toward zero into a 64-bit integer; false when out of range.
bool TruncToInt64(long double v, int64_t& out) {
  long double t = std::trunc(v);
  // The upper bound is exclusive because 2^63 is one more than the largest int64_t, while -2^63
  // just fits. Written as a negation, the test also refuses NaN.
  if (!(t >= -kTwo63 && t < kTwo63)) return false;
  out = static_cast<int64_t>(t);
  return true;
}

// strtold follows the locale of the process, where the decimal mark may be a comma. A fixed C
// locale, made once and kept, makes "." work everywhere.
locale_t CLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// Decimal number: digits, optional "." and digits (one digit at least), then
// an optional exponent "E"/"e", sign and digits (no digits means 0).
bool EvalParseNumber(std::string_view s, long double& out) {
  size_t i = 0, n = s.size();
  size_t digits = 0;
  while (i < n && IsDigit(s[i])) ++i, ++digits;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && IsDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  std::string number(s.substr(0, i));
  if (i < n && (s[i] == 'E' || s[i] == 'e')) {
    ++i;
    size_t signAt = i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    size_t expStart = i;
    while (i < n && IsDigit(s[i])) ++i;
    // For "2E" or "2E+" the marker is dropped and the value is 2. Passing a bare "e" on would make
    // strtold stop before it and fail the end check below.
    if (i > expStart) {
      number += 'e';
      number.append(s.substr(signAt, i - signAt));
    }
  }
  // Anything left over, as in "12AB", means the token is not a number.
  if (i != n) return false;
  char* end = nullptr;
  long double v = strtold_l(number.c_str(), &end, CLocale());
  // An exponent too large for the format, as in 1E9999, gives infinity and is refused here.
  if (end != number.c_str() + number.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// One call of Evaluate. Positions are 1-based; position len+1 reads as 0.
class Parser {
 public:
  Parser(const std::string& text, Evaluator::VariableTable& variables)
      : text_(text), len_(text.size()), variables_(variables) {}

  long double Run() {
    pos_ = 1;
    long double v = Expression();
    if (pos_ > len_) return v;
    unsigned char c = Cur();
    // Fail splits the text before pos_, so this step puts the offending character in front of the
    // mark: "1+2)" is reported with the ")" before it.
    ++pos_;
    if (c == ')') Fail(kTooManyClosing);
    // An "=" directly after a variable name is consumed in Variable, so one that is left here
    // follows something else, as in "1=2".
    if (c == '=') Fail(kNotAssignable);
    Fail(kNotOperator);
  }

 private:
  unsigned char At(size_t p) const {
    // Reading 0 beyond the end lets the callers look at the current character without a length
    // check, as 0 matches no operator.
    return p >= 1 && p <= len_ ? static_cast<unsigned char>(text_[p - 1]) : 0;
  }
  unsigned char Cur() const { return At(pos_); }

  [[noreturn]] void Fail(std::string_view reason) const {
    // Appending from a position beyond the end of a string throws out_of_range, so the split point
    // is held within the text.
    size_t before = pos_ - 1 <= len_ ? pos_ - 1 : len_;
    std::string m(text_, 0, before);
    m += kMarkOpen;
    m += reason;
    m += kMarkClose;
    m.append(text_, before, kTailBytes);
    throw EEValError(std::move(m));
  }

  // Every value that leaves an operation passes here.
  long double Finite(long double v) const {
    // LN(-1) gives NaN and is an invalid operation; LN(0) and EXP(20000) give infinities and are
    // reported as infinite.
    if (std::isnan(v)) Fail(kInvalidOperation);
    if (std::isinf(v)) Fail(kInfinite);
    return v;
  }

  void SkipSpaces() {
    while (pos_ <= len_ && IsBlank(Cur())) ++pos_;
  }

  // Characters are taken in pairs because a trail byte can equal "^", which would otherwise end
  // the name in the middle of a character.
  void ScanToken() {
    while (!IsDelimiter(Cur())) {
      // A lead byte takes its trail byte along, unless it is the last byte.
      pos_ += plat::IsSjisLead(Cur()) && pos_ < len_ ? 2 : 1;
    }
  }

  long double Expression() {
    // The test comes before the increment, so the outermost expression and kMaxNesting levels
    // inside it are allowed. The limit bounds the recursion and with it the stack.
    if (depth_ > Evaluator::kMaxNesting) Fail(kTooDeep);
    ++depth_;
    SkipSpaces();
    long double v = Term();
    for (;;) {
      unsigned char c = Cur();
      if (c != '+' && c != '-') break;
      ++pos_;
      long double r = Term();
      v = Finite(c == '+' ? v + r : v - r);
    }
    // A failure skips this decrement, which has no effect later because Evaluate makes a new
    // Parser for each text.
    --depth_;
    return v;
  }

  long double Term() {
    long double v = Unary();
    for (;;) {
      unsigned char c = Cur();
      if (c == '*') {
        ++pos_;
        long double r = Unary();
        v = Finite(v * r);
      } else if (c == '/') {
        ++pos_;
        long double r = Unary();
        if (r == 0) Fail(kDivByZero);
        v = Finite(v / r);
      } else if (c == '%') {
        ++pos_;
        long double r = Unary();
        int64_t a, b;
        // Both operands lose their fraction first and the remainder takes the sign of the left
        // one: -7.9 % 3 is -7 % 3, which is -1. A divisor of 0.5 becomes 0 and counts as division
        // by zero.
        if (!TruncToInt64(v, a)) Fail(kInvalidOperation);
        if (!TruncToInt64(r, b)) Fail(kInvalidOperation);
        if (b == 0) Fail(kDivByZero);
        // INT64_MIN % -1 overflows in C++; any remainder by -1 is 0.
        v = static_cast<long double>(b == -1 ? 0 : a % b);
      } else {
        break;
      }
    }
    return v;
  }

  // The sign is applied after the whole power chain, so -2^2 is -4. Exponents are read by Primary,
  // which takes no sign, so a negative one needs parentheses, as in 2^(-1).
  long double Unary() {
    unsigned char c = Cur();
    if (c == '+') {
      ++pos_;
      return PowerChain();
    }
    if (c == '-') {
      ++pos_;
      return -PowerChain();
    }
    return PowerChain();
  }

  long double PowerChain() {
    long double v = Primary();
    // Powers group from the left: 2^3^2 is 8^2, which is 64.
    while (Cur() == '^') {
      ++pos_;
      long double y = Primary();
      v = EvalPower(v, y);
    }
    return v;
  }

  long double EvalPower(long double x, long double y) const {
    // The base is tested first, so 0^0 is 0, and a zero base with a negative exponent also gives 0
    // without a division.
    if (x == 0) return 0;
    if (y == 0) return 1;
    long double ty = std::trunc(y);
    if (x < 0 && y != ty) Fail(kNegativeBase);
    long double r = WholePower(std::fabs(x), y);
    if (std::isnan(r)) r = std::exp(y * std::log(std::fabs(x)));
    // The magnitude was computed from the absolute base; an odd exponent brings the sign back, so
    // (-2)^3 is -8 and (-2)^2 is 4.
    if (x < 0 && std::fmod(ty, 2.0L) != 0) r = -r;
    return Finite(r);
  }

  long double Primary() {
    SkipSpaces();
    if (Cur() != '(') return Factor();
    ++pos_;
    long double v = Expression();
    SkipSpaces();
    if (Cur() != ')') Fail(kNotClosed);
    ++pos_;
    SkipSpaces();
    return v;
  }

  long double Factor() {
    SkipSpaces();
    size_t start = pos_;
    ScanToken();
    // An empty token means that a delimiter or the end stands where a value should begin, as in
    // "1+" or "1+*2".
    if (pos_ == start) Fail(kNotNumber);
    unsigned char first = At(start);
    long double v;
    if (first == '$') {
      v = Hexadecimal(start);
    } else if (IsDigit(first) || first == '.') {
      v = Decimal(start);
    } else {
      v = Name(start);
    }
    SkipSpaces();
    return v;
  }

  std::string_view Slice(size_t from) const {
    // The view points into text_ and runs from the 1-based start up to, but not including, pos_.
    return std::string_view(text_).substr(from - 1, pos_ - from);
  }

  long double Hexadecimal(size_t start) const {
    std::string_view digits = Slice(start).substr(1);
    if (digits.empty()) Fail(kNotNumber);
    uint64_t value = 0;
    for (char ch : digits) {
      int d = HexDigit(static_cast<unsigned char>(ch));
      if (d < 0) Fail(kNotNumber);
      value = value * 16 + static_cast<uint64_t>(d);
      // Testing after each digit keeps value far below the 64-bit limit however many digits
      // follow; leading zeros are harmless.
      if (value > 0xFFFFFFFFu) Fail(kNotNumber);
    }
    // The 32 bits are read as a signed number: $7FFFFFFF is 2147483647 and $FFFFFFFF is -1.
    return static_cast<int32_t>(static_cast<uint32_t>(value));
  }

  long double Decimal(size_t start) {
    long double v;
    if (!EvalParseNumber(Slice(start), v)) Fail(kNotNumber);
    unsigned char last = At(pos_ - 1);
    // The token scan stops at a sign, so 1E-3 first arrives as "1E" and parses as 1. The sign and
    // the next token are then joined on and the whole is parsed again, giving 0.001.
    if ((Cur() == '+' || Cur() == '-') && (last == 'E' || last == 'e')) {
      ++pos_;
      ScanToken();
      if (!EvalParseNumber(Slice(start), v)) Fail(kNotNumber);
    }
    return v;
  }

  long double Name(size_t start) {
    std::string name = FoldName(Slice(start));
    SkipSpaces();
    // A name followed by "(" is looked up among the functions alone, so "PI(" reports an undefined
    // function.
    if (Cur() == '(') {
      ++pos_;
      const FuncEntry* entry = nullptr;
      for (const FuncEntry& f : kFunctions) {
        if (name == f.name) {
          entry = &f;
          break;
        }
      }
      if (!entry) Fail(kUndefinedFunction);
      long double x = Expression();
      // The function is applied before the closing parenthesis is checked, so for "LN(-1" the
      // invalid operation is reported rather than the open parenthesis.
      long double v = Apply(entry->func, x);
      SkipSpaces();
      if (Cur() != ')') Fail(kArgNotClosed);
      ++pos_;
      return v;
    }
    // PI is recognised before the variables, so "PI=3" leaves the "=" to Run, which rejects it as
    // not assignable.
    if (name == "PI") return kPi;
    return Variable(name);
  }

  long double Apply(Func f, long double x) const {
    long double v = 0;
    switch (f) {
      case Func::Abs: v = std::fabs(x); break;
      case Func::Exp: v = std::exp(x); break;
      // FRAC and INT both cut toward zero and so add up to the argument: for -2.5 they give -0.5
      // and -2.
      case Func::Frac: v = x - std::trunc(x); break;
      case Func::Ln: v = std::log(x); break;
      case Func::Log: v = std::log(x) / std::log(10.0L); break;
      case Func::Sqr: v = std::sqrt(x); break;
      case Func::Int: v = std::trunc(x); break;
      case Func::Sin: v = std::sin(x); break;
      case Func::Cos: v = std::cos(x); break;
      case Func::Tan: {
        long double c = std::cos(x);
        // PI/2 is rounded, so its cosine comes out tiny rather than 0; the threshold reports
        // infinity there instead of returning a huge quotient.
        if (std::fabs(c) < 1e-9L) Fail(kInfinite);
        v = std::sin(x) / c;
        break;
      }
      case Func::Atan: v = std::atan(x); break;
    }
    return Finite(v);
  }

  long double Variable(const std::string& name) {
    if (Cur() == '=') {
      ++pos_;
      // An assignment is itself a value and takes the whole expression to its right: "2*A=3+1"
      // stores 4 in A and yields 8, and "A=B=3" sets both.
      long double v = Expression();
      SetVariable(name, v);
      return v;
    }
    for (const TVariable& slot : variables_) {
      if (!slot.Name.empty() && slot.Name == name) return slot.Value;
    }
    std::string reason = "\"";
    reason += name;
    reason += kUndefinedVariable;
    Fail(reason);
  }

  void SetVariable(const std::string& name, long double v) {
    // The whole table is searched for the name before a free slot is taken, so a name cannot
    // occupy two slots.
    for (TVariable& slot : variables_) {
      if (slot.Name == name) {
        slot.Value = v;
        return;
      }
    }
    for (TVariable& slot : variables_) {
      if (slot.Name.empty()) {
        slot.Name = name;
        slot.Value = v;
        return;
      }
    }
    Fail(kNoSlot);
  }

  // Held by reference, so the text must outlive the Parser; in Evaluate the parser is a local that
  // ends before the caller's string does.
  const std::string& text_;
  const size_t len_;
  Evaluator::VariableTable& variables_;
  size_t pos_ = 1;
  int depth_ = 0;
};

}  // namespace

long double Evaluator::Evaluate(const std::string& text) {
  Parser parser(text, variables_);
  return parser.Run();
}

long double Evaluate(const std::string& text) {
  // Created at the first call and kept until the program ends, which is what carries variables
  // from one call to the next.
  static Evaluator shared;
  return shared.Evaluate(text);
}

bool EnzanToInt32(long double v, int32_t& out) {
  if (!std::isfinite(v)) return false;
  long double lower = std::floor(v);
  long double frac = v - lower;  // exact
  long double r = lower;
  // On a tie an odd lower neighbour moves up and an even one stays: 2.5 gives 2, 3.5 gives 4, and
  // -2.5, with lower at -3, gives -2.
  if (frac > 0.5L || (frac == 0.5L && std::fmod(lower, 2.0L) != 0)) r = lower + 1;
  if (!(r >= -kTwo63 && r < kTwo63)) return false;
  int64_t i = static_cast<int64_t>(r);
  // The unsigned casts drop the high bits, so 4294967297 becomes 1 and 2147483648 becomes
  // -2147483648.
  out = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(i)));
  return true;
}

}  // namespace enzan
