// The expression evaluator over any text: it gives a finite value or raises
// EEValError, and nothing else; assignments persist into a second run.
#include <cmath>

#include "engine/enzan.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzzing::Text(data, size);
  enzan::Evaluator e;
  for (int run = 0; run < 2; ++run) {
    try {
      const long double v = e.Evaluate(text);
      FUZZ_CHECK(std::isfinite(v));
      int32_t n = 0;
      enzan::EnzanToInt32(v, n);
    } catch (const enzan::EEValError& err) {
      FUZZ_CHECK(err.what() != nullptr);
    }
  }
  return 0;
}
