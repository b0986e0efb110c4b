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

}  // namespace plat
