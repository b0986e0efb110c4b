// Shift-JIS (code page 932) conversions through iconv.
#pragma once
#include <string>
#include <string_view>

namespace plat {

// Invalid input bytes are replaced by '?' in the result; `ok` reports whether
// every byte converted cleanly.
std::string SjisToUtf8(std::string_view sjis, bool* ok = nullptr);
std::string Utf8ToSjis(std::string_view utf8, bool* ok = nullptr);
std::u16string SjisToUtf16(std::string_view sjis, bool* ok = nullptr);
std::string Utf16ToSjis(std::u16string_view utf16, bool* ok = nullptr);

// True when `c` is a Shift-JIS lead byte (0x81..0x9F, 0xE0..0xFC).
constexpr bool IsSjisLead(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
// True when `c` can follow a lead byte (0x40..0x7E, 0x80..0xFC).
constexpr bool IsSjisTrail(unsigned char c) {
  return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}
// Bytes of the character that starts at `i`: 2 for a lead byte followed by
// a trail byte, else 1 (a lone or broken lead byte is a character of its
// own, so a line break after it is never swallowed).
constexpr size_t SjisCharLength(std::string_view s, size_t i) {
  return i + 1 < s.size() && IsSjisLead(static_cast<unsigned char>(s[i])) &&
                 IsSjisTrail(static_cast<unsigned char>(s[i + 1]))
             ? 2
             : 1;
}

}  // namespace plat
