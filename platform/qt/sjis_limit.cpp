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

}  // namespace

SjisLengthValidator::SjisLengthValidator(int bytes, QObject* parent)
    : QValidator(parent), bytes_(bytes) {}

QValidator::State SjisLengthValidator::validate(QString& input, int& pos) const {
  const size_t limit = bytes_ > 0 ? size_t(bytes_) : 0;
  pos = std::clamp(pos, 0, int(input.size()));
  while (pos > 0 && SjisBytes(input) > limit) RemoveBefore(input, pos);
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
