// The XBOOK tag tokenizer over any bytes: it ends, every token but the end
// takes at least one byte, and a rewind reads the same tokens again.
#include <vector>

#include "engine/u_xparse.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzzing::Text(data, size);
  TXParser p(text);
  std::vector<uint8_t> kinds;
  size_t covered = 0;
  while (p.TokenKind() != toEOF) {
    FUZZ_CHECK(kinds.size() <= size);
    const std::string token = p.TokenText();
    FUZZ_CHECK(!token.empty());
    covered += token.size();
    FUZZ_CHECK(covered <= size);
    kinds.push_back(p.TokenKind());
    p.NextToken();
  }
  FUZZ_CHECK(p.TokenText().empty());
  FUZZ_CHECK(p.NextToken() == toEOF);
  p.Rewind();
  for (uint8_t kind : kinds) {
    FUZZ_CHECK(p.TokenKind() == kind);
    p.NextToken();
  }
  FUZZ_CHECK(p.TokenKind() == toEOF);
  return 0;
}
