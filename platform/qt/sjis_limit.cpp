/*
 * Keeps edit text storable in Shift-JIS by repairing the input in place rather than refusing it,
 * which is why both validators return Acceptable. Each clamps the cursor and drops characters
 * without a Shift-JIS form; the length validator then cuts what is left to its byte limit.
 */
#include "platform/qt/sjis_limit.h"

#include <QLineEdit>
#include <algorithm>

#include "platform/sjis.h"

namespace plat {

namespace {

size_t SjisBytes(const QString& text) { return Utf8ToSjis(text.toStdString()).size(); }

// Removes the character (a surrogate pair counts as one) that ends at `end`.
void RemoveBefore(QString& text, int& end) {
  int n = 1;
  if (end >= 2 && text[end - 1].isLowSurrogate() && text[end - 2].isHighSurrogate()) n = 2;
  text.remove(end - n, n);
  end -= n;
}

// Drops the characters that Shift-JIS cannot hold, moving `pos` with them.
void DropUnheld(QString& text, int& pos) {
  for (int i = 0; i < int(text.size());) {
    int n = 1;
    if (i + 1 < int(text.size()) && text[i].isHighSurrogate() && text[i + 1].isLowSurrogate())
      n = 2;
    bool ok = true;
    Utf8ToSjis(text.mid(i, n).toStdString(), &ok);
    if (ok) {
      i += n;
      continue;
    }
    text.remove(i, n);
    // A character wholly before the cursor moves it back by n; one that the cursor splits moves it
    // only to i.
    if (pos > i) pos -= std::min(n, pos - i);
  }
}

}  // namespace

QValidator::State SjisCharsValidator::validate(QString& input, int& pos) const {
  pos = std::clamp(pos, 0, int(input.size()));
  DropUnheld(input, pos);
  return Acceptable;
}

SjisLengthValidator::SjisLengthValidator(int bytes, QObject* parent)
    : QValidator(parent), bytes_(bytes) {}

QValidator::State SjisLengthValidator::validate(QString& input, int& pos) const {
  const size_t limit = bytes_ > 0 ? size_t(bytes_) : 0;
  pos = std::clamp(pos, 0, int(input.size()));
  DropUnheld(input, pos);
  while (pos > 0 && SjisBytes(input) > limit) RemoveBefore(input, pos);
  // If the cursor reached 0 and the text is still too long, the rest goes from the end.
  int end = int(input.size());
  while (end > 0 && SjisBytes(input) > limit) RemoveBefore(input, end);
  pos = std::min(pos, int(input.size()));
  return Acceptable;
}

void LimitSjisBytes(QLineEdit* edit, int bytes) {
  edit->setMaxLength(32767);
  edit->setValidator(new SjisLengthValidator(bytes, edit));
}

}  // namespace plat
