// What the fuzz targets share: a check that stops the run, the splitting of
// one input into several files, and one headless game per process in a
// scratch install folder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "support/harness.h"
#include "support/sound_log.h"

// A broken promise of the reader under test: reported and fatal, so that
// both libFuzzer and the test driver see it.
#define FUZZ_CHECK(cond)                                                              \
  do {                                                                                \
    if (!(cond)) {                                                                    \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                   \
    }                                                                                 \
  } while (0)

// Makes the sandbox's game before the first input. What its start-up keeps
// for the whole process (fontconfig's configuration, the decoder library)
// is not counted as a leak of an input; the sanitizer run of the test suite
// checks the start-up itself.
#define FUZZ_SANDBOX_AT_START                           \
  extern "C" int LLVMFuzzerInitialize(int*, char***) {  \
    fuzzing::MakeSandboxUnchecked();                    \
    return 0;                                           \
  }

namespace fuzzing {

// The input as text.
inline std::string Text(const uint8_t* data, size_t size) {
  return size ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
}

// Parts of an input that stands for several files: they are separated by
// lines holding only "%%" (CR LF or LF line ends around it). At most
// maxParts parts; the last one keeps whatever follows.
std::vector<std::string> SplitParts(std::string_view input, size_t maxParts);

// A scratch folder for the whole process, removed at exit; the path of a
// file in it (ASCII, so the same in Shift-JIS).
std::string ScratchPath(const std::string& name);

// One headless game for the whole process: a scratch install folder with
// emotion/, system/ (the demo game's system files when they were built) and
// the save folder, a fake clock, scripted input, a recording presenter and
// a silent sound output. Created at the first call.
struct Sandbox {
  testing_support::SoundLog sound;
  testing_support::SoundLogInstalled installed{sound};
  testing_support::TempGame dir;
  testing_support::Game game{dir.AppDir()};
  TMainForm& form() { return game.form(); }
  // Writes a file into the save folder (a plain name), or below the data
  // folder (a relative path, its folders made).
  void WriteSave(const std::string& name, const std::string& bytes);
  void WriteData(const std::string& name, const std::string& bytes);
  // Removes everything from the save folder.
  void ClearSaveFolder();
  // An empty save folder holding the input's parts as the named files:
  // split into names.size() + extra parts; the parts are returned.
  std::vector<std::string> FillSaveFolder(const uint8_t* data, size_t size,
                                          std::initializer_list<const char*> names,
                                          size_t extra = 0);
};
Sandbox& TheSandbox();
// TheSandbox() with leak checking off while it is made.
void MakeSandboxUnchecked();

// Runs the idle loop as a player who answers at once: the clock jumps a
// second per burst, the advance key is tapped, a choice takes the row below
// the current one and a map the region to the right. Stops when Mode is
// `until`, an error or a box appeared, or after `bursts` bursts.
void Play(Sandbox& s, int32_t until, int bursts);

// Back to a quiet game between inputs: no error, no box, no dialog open, the
// game running, flags and blocks cleared, random numbers repeatable.
void ResetGame(Sandbox& s);

}  // namespace fuzzing
