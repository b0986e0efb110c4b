// The .Sav reader over any bytes: it reads a number of whole fields within
// the file's layout, no text longer than its field, and a save it reads
// whole (texts the writer can hold) encodes back to a file that reads to the
// same record.
#include "fuzz_support.h"
#include "player/save_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes = fuzzing::Text(data, size);
  TSaveRecord rec;
  const int fields = DecodeSaveFile(bytes, rec);
  FUZZ_CHECK(fields >= 0 && fields <= SaveFileFields);
  bool writable = rec.File.size() <= 255 && rec.Label.size() <= 255;
  FUZZ_CHECK(rec.File.size() <= 256 && rec.Label.size() <= 256);
  for (const std::string& s : rec.StrFlags) {
    FUZZ_CHECK(s.size() <= 256 && s.find('\0') == std::string::npos);
    writable = writable && s.size() <= 255;
  }
  if (fields != SaveFileFields || !writable) return 0;

  const std::string again = EncodeSaveFile(rec.File, rec.Label, rec.IntFlags, rec.StrFlags);
  TSaveRecord back;
  FUZZ_CHECK(DecodeSaveFile(again, back) == SaveFileFields);
  FUZZ_CHECK(back.File == rec.File && back.Label == rec.Label);
  for (int i = 0; i < 256; ++i) {
    FUZZ_CHECK(back.IntFlags[i] == rec.IntFlags[i]);
    FUZZ_CHECK(back.StrFlags[i] == rec.StrFlags[i]);
  }
  return 0;
}
