// Length limits of edit boxes counted in Shift-JIS bytes, as the game stores
// their texts: a full-width character counts two.
#pragma once
#include <QValidator>

class QLineEdit;

namespace plat {

// Accepts every text of characters that Shift-JIS can hold, cut to at most
// `bytes` bytes: what a change adds past the limit (the characters just
// before the cursor) is dropped, so typing stops at the limit and a paste
// keeps only what fits.
class SjisLengthValidator : public QValidator {
 public:
  SjisLengthValidator(int bytes, QObject* parent);
  State validate(QString& input, int& pos) const override;

 private:
  int bytes_;
};

// Puts the limit on the edit box in place of a limit in characters.
void LimitSjisBytes(QLineEdit* edit, int bytes);

// Accepts only characters that Shift-JIS can hold: one that it cannot (an
// accented letter, a Hangul syllable, an emoji) is dropped as it is typed or
// pasted, rather than stored as '?'.
class SjisCharsValidator : public QValidator {
 public:
  explicit SjisCharsValidator(QObject* parent) : QValidator(parent) {}
  State validate(QString& input, int& pos) const override;
};

}  // namespace plat
