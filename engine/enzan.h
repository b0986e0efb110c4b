// Enzan: evaluator of one arithmetic expression written as Shift-JIS text.
//
// Knows + - * / % ^, one leading sign per power chain, parentheses, decimal
// and "$" hexadecimal numbers, eleven one-argument functions, the constant PI
// and 101 named variables that keep their values between calls. Every
// operation is carried out in long double (x87 80-bit extended precision).
// Every failure raises EEValError.
#pragma once
#include <array>
#include <cstdint>
#include <exception>
#include <string>

namespace enzan {

static_assert(sizeof(long double) >= 10 && __LDBL_MANT_DIG__ == 64,
              "the evaluator needs the 80-bit extended format");

// Failure of an evaluation. The message is Shift-JIS: the text before the
// failing position, "《←", the reason, "》", then at most 255 bytes of the
// text from that position on.
class EEValError : public std::exception {
 public:
  explicit EEValError(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }

 private:
  std::string message_;
};

// One named variable. An empty Name marks a free slot.
struct TVariable {
  std::string Name;  // folded to upper case (ASCII letters only)
  long double Value = 0;
};

// An evaluator with its own variable table. The program uses the one shared
// instance behind Evaluate(); tests may make their own.
class Evaluator {
 public:
  static constexpr int kVariableCount = 101;
  // Parentheses, function calls and assignments nested deeper than this fail.
  static constexpr int kMaxNesting = 256;

  using VariableTable = std::array<TVariable, kVariableCount>;

  // Evaluates the whole text as one expression. The result is always finite.
  // Assignments made before a failure stay in the table.
  long double Evaluate(const std::string& text);

  const VariableTable& Variables() const { return variables_; }

 private:
  VariableTable variables_;
};

// Evaluates through the run-wide variable table (GUI thread only).
long double Evaluate(const std::string& text);

// Rounds a result to the nearest integer, halves to the even neighbour, as a
// 64-bit integer and keeps its low 32 bits (two's complement). Fails when the
// value is not finite or its rounding does not fit a 64-bit integer.
bool EnzanToInt32(long double v, int32_t& out);

}  // namespace enzan
