#include "engine/u_xparse.h"

#include <cstring>

namespace {

bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Bytes of an unquoted value: printable ASCII except '<' and '>'.
bool IsBareValueByte(unsigned char c) { return c >= 0x21 && c <= 0x7E && c != '<' && c != '>'; }

}  // namespace

TXParser::TXParser(std::string_view text)
    : buffer_(std::make_unique_for_overwrite<char[]>(text.size() + 1)), bufferLength_(text.size()) {
  if (!text.empty()) std::memcpy(buffer_.get(), text.data(), text.size());
  buffer_[bufferLength_] = '\0';
  NextToken();
}

TXParser::~TXParser() = default;

void TXParser::SkipBlanks() {
  for (unsigned char c = At(scanPos_); c >= 1 && c <= 32; c = At(scanPos_)) ++scanPos_;
}

uint8_t TXParser::NextToken() {
  SkipBlanks();
  tokenStart_ = scanPos_;
  size_t pos = scanPos_;
  const uint8_t kind = inTag_ ? ScanInside(pos) : ScanOutside(pos);
  scanPos_ = pos;
  tokenKind_ = kind;
  return kind;
}

void TXParser::Rewind() {
  scanPos_ = 0;
  tokenStart_ = 0;
  inTag_ = false;
  NextToken();
}

std::string TXParser::TokenText() const {
  return std::string(buffer_.get() + tokenStart_, scanPos_ - tokenStart_);
}

// Every test below reads through At(), which stops at the first NUL of the
// text and answers 0 past its end, so a token cut off by the end of the text
// ("<!", "<!--", "</x", "=\"abc") never reads beyond the buffer.
uint8_t TXParser::ScanOutside(size_t& pos) {
  const unsigned char c = At(pos);
  if (c == 0) return toEOF;
  if (c != '<') {
    while (At(pos) != 0 && At(pos) != '<') ++pos;
    return toText;
  }
  const unsigned char d = At(pos + 1);
  if (IsLetter(d) || d == '?') {
    ++pos;
    while (IsLetter(At(pos)) || At(pos) == '?') ++pos;
    inTag_ = true;
    return toTagOpen;
  }
  if (d == '!' && At(pos + 2) == '-' && At(pos + 3) == '-') {
    // The search for "-->" starts at the first '-', so "<!-->" is complete.
    pos += 2;
    while (At(pos) != 0 && !(At(pos) == '-' && At(pos + 1) == '-' && At(pos + 2) == '>')) ++pos;
    while (At(pos) != 0 && At(pos) != '>') ++pos;
    if (At(pos) == '>') ++pos;
    return toComment;
  }
  if (d == '/') {
    pos += 2;
    while (At(pos) != 0 && At(pos) != '>') ++pos;
    if (At(pos) == '>') ++pos;
    return toEndTag;
  }
  ++pos;
  return '<';
}

uint8_t TXParser::ScanInside(size_t& pos) {
  const unsigned char c = At(pos);
  if (c == 0) return toEOF;
  if (c == '/' || c == '?') {
    while (At(pos) == '/' || At(pos) == '?') ++pos;
    return toSlash;
  }
  if (c == '=') {
    ++pos;
    if (At(pos) == '"') {
      ++pos;
      while (At(pos) != 0 && At(pos) != '"') ++pos;
      if (At(pos) == '"') ++pos;
    } else {
      while (IsBareValueByte(At(pos))) ++pos;
    }
    return toValue;
  }
  if (IsLetter(c)) {
    while (IsLetter(At(pos))) ++pos;
    return toName;
  }
  ++pos;
  if (c == '<' || c == '>') inTag_ = false;
  return c;
}
