#include "platform/sjis.h"

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstring>

namespace plat {
namespace {

static_assert(std::endian::native == std::endian::little,
              "char16_t strings are converted as UTF-16LE");

enum class Enc { Sjis, Utf8, Utf16 };

const char* EncName(Enc e) {
  switch (e) {
    case Enc::Sjis: return "CP932";
    case Enc::Utf8: return "UTF-8";
    case Enc::Utf16: return "UTF-16LE";
  }
  return "";
}

// One converter per direction and thread, opened on first use.
class Converter {
 public:
  Converter(Enc from, Enc to) : cd_(iconv_open(EncName(to), EncName(from))) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  iconv_t get() const { return cd_; }
  bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

 private:
  iconv_t cd_;
};

iconv_t GetConverter(Enc from, Enc to) {
  thread_local Converter sjisToUtf8(Enc::Sjis, Enc::Utf8);
  thread_local Converter utf8ToSjis(Enc::Utf8, Enc::Sjis);
  thread_local Converter sjisToUtf16(Enc::Sjis, Enc::Utf16);
  thread_local Converter utf16ToSjis(Enc::Utf16, Enc::Sjis);
  const Converter* c = nullptr;
  if (from == Enc::Sjis && to == Enc::Utf8) c = &sjisToUtf8;
  else if (from == Enc::Utf8 && to == Enc::Sjis) c = &utf8ToSjis;
  else if (from == Enc::Sjis && to == Enc::Utf16) c = &sjisToUtf16;
  else c = &utf16ToSjis;
  return c->valid() ? c->get() : reinterpret_cast<iconv_t>(-1);
}

// Length of the input unit that failed to convert at `p` (at least 1 byte),
// so that one '?' replaces one character where the input allows it.
size_t BadUnitLength(Enc from, const unsigned char* p, size_t left) {
  switch (from) {
    case Enc::Sjis: {
      // A lead byte followed by a byte in the trail range is one unmapped
      // character; otherwise only the offending byte is dropped.
      if (IsSjisLead(p[0]) && left >= 2) {
        unsigned char t = p[1];
        if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC)) return 2;
      }
      return 1;
    }
    case Enc::Utf8: {
      // A well-formed sequence that the target lacks is skipped whole.
      size_t n = 0;
      if (p[0] >= 0xC2 && p[0] <= 0xDF) n = 2;
      else if (p[0] >= 0xE0 && p[0] <= 0xEF) n = 3;
      else if (p[0] >= 0xF0 && p[0] <= 0xF4) n = 4;
      if (n == 0 || n > left) return 1;
      for (size_t i = 1; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80) return 1;
      return n;
    }
    case Enc::Utf16: {
      if (left < 2) return left;
      unsigned hi = p[0] | (p[1] << 8);
      if (hi >= 0xD800 && hi <= 0xDBFF && left >= 4) {
        unsigned lo = p[2] | (p[3] << 8);
        if (lo >= 0xDC00 && lo <= 0xDFFF) return 4;
      }
      return 2;
    }
  }
  return 1;
}

// The replacement character in the target encoding.
std::string_view Replacement(Enc to) {
  if (to == Enc::Utf16) return std::string_view("?\0", 2);
  return "?";
}

// Converts `in` into raw bytes of the target encoding.
std::string Convert(Enc from, Enc to, const char* data, size_t size, bool* ok) {
  bool clean = true;
  std::string out;
  iconv_t cd = GetConverter(from, to);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    if (ok) *ok = false;
    return out;
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // reset the shift state

  char* inPtr = const_cast<char*>(data);
  size_t inLeft = size;
  char buf[4096];
  while (inLeft > 0) {
    char* outPtr = buf;
    size_t outLeft = sizeof buf;
    size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    int err = errno;
    out.append(buf, static_cast<size_t>(outPtr - buf));
    if (r != static_cast<size_t>(-1)) break;
    if (err == E2BIG) continue;
    // EILSEQ (invalid or unmappable) or EINVAL (cut off at the end).
    clean = false;
    out.append(Replacement(to));
    size_t skip = err == EINVAL
                      ? inLeft
                      : BadUnitLength(from, reinterpret_cast<unsigned char*>(inPtr), inLeft);
    inPtr += skip;
    inLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  // Flush any pending state.
  char* outPtr = buf;
  size_t outLeft = sizeof buf;
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  out.append(buf, static_cast<size_t>(outPtr - buf));
  if (ok) *ok = clean;
  return out;
}

}  // namespace

std::string SjisToUtf8(std::string_view sjis, bool* ok) {
  return Convert(Enc::Sjis, Enc::Utf8, sjis.data(), sjis.size(), ok);
}

std::string Utf8ToSjis(std::string_view utf8, bool* ok) {
  return Convert(Enc::Utf8, Enc::Sjis, utf8.data(), utf8.size(), ok);
}

std::u16string SjisToUtf16(std::string_view sjis, bool* ok) {
  std::string raw = Convert(Enc::Sjis, Enc::Utf16, sjis.data(), sjis.size(), ok);
  std::u16string out(raw.size() / 2, u'\0');
  std::memcpy(out.data(), raw.data(), out.size() * 2);
  return out;
}

std::string Utf16ToSjis(std::u16string_view utf16, bool* ok) {
  return Convert(Enc::Utf16, Enc::Sjis, reinterpret_cast<const char*>(utf16.data()),
                 utf16.size() * 2, ok);
}

}  // namespace plat
