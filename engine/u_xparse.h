// Tag tokenizer for XBOOK scene files.
//
// A forgiving two-state lexer (outside a tag / inside a tag) over Shift-JIS
// bytes. It never fails: every byte ends up in some token, and the end of the
// text is the sticky token toEOF. Every byte that starts or ends a token is
// below 0x40, so double-byte characters need no special care.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Token kinds. Kinds 25..31 lie among the blank bytes, which are never
// returned, so they cannot collide with the one-byte tokens inside a tag,
// whose kind is the byte itself ('<' and '>' included).
inline constexpr uint8_t toEOF = 0;
inline constexpr uint8_t toTagOpen = 25;  // "<scene", "<br", "<?xml"
inline constexpr uint8_t toName = 26;     // attribute name: letters only
inline constexpr uint8_t toValue = 27;    // ="text" or =unquoted
inline constexpr uint8_t toEndTag = 28;   // "</scene>", whole
inline constexpr uint8_t toComment = 29;  // "<!-- ... -->"
inline constexpr uint8_t toText = 30;     // message text up to the next '<'
inline constexpr uint8_t toSlash = 31;    // run of '/' and '?'

class TXParser {
 public:
  // Copies `text` and reads the first token. The text ends at its first NUL.
  explicit TXParser(std::string_view text);
  virtual ~TXParser();
  TXParser(const TXParser&) = delete;
  TXParser& operator=(const TXParser&) = delete;

  // Moves the scan position over bytes 1..32.
  virtual void SkipBlanks();
  // Scans the next token and returns its kind (also left in TokenKind()).
  virtual uint8_t NextToken();
  // Back to the first token of the text, outside a tag.
  void Rewind();

  // Bytes of the current token: values keep '=' and quotes, end tags run from
  // "</" to '>', text runs keep trailing blanks and line breaks.
  std::string TokenText() const;
  uint8_t TokenKind() const { return tokenKind_; }
  bool InTag() const { return inTag_; }

 private:
  // Byte at `pos`, or 0 past the copied text; scans never look further.
  unsigned char At(size_t pos) const {
    return pos < bufferLength_ ? static_cast<unsigned char>(buffer_[pos]) : 0;
  }
  uint8_t ScanOutside(size_t& pos);
  uint8_t ScanInside(size_t& pos);

  std::unique_ptr<char[]> buffer_;  // bufferLength_ bytes plus a NUL
  size_t bufferLength_ = 0;
  bool inTag_ = false;
  size_t scanPos_ = 0;     // just after the current token
  size_t tokenStart_ = 0;  // first byte of the current token
  uint8_t tokenKind_ = toEOF;
};
