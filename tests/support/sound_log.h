// A sound output that records which system sound slots were played, for
// tests of the handlers that play them.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/sound_output.h"
#include "player/main.h"

namespace testing_support {

class SoundLog : public plat::ISoundOutput {
 public:
  void CreateStream(uint32_t, plat::StreamRefill) override {}
  void WriteStream(uint32_t, const void*, uint32_t) override {}
  void FreeStream() override {}
  void SetChannelStream(int) override {}
  void SetChannelWave(int, std::shared_ptr<const plat::SoundWave>) override {}
  void ClearChannel(int) override {}
  // Channel c + 1 plays slot c; channel 0 is the music stream.
  void PlayChannel(int c, bool) override {
    if (c > 0) slots.push_back(c - 1);
  }
  void StopChannel(int) override {}
  std::vector<int> slots;
};

// Installs the log before the game is created and removes it after.
struct SoundLogInstalled {
  explicit SoundLogInstalled(SoundLog& log) { plat::SetSoundOutput(&log); }
  ~SoundLogInstalled() { plat::SetSoundOutput(nullptr); }
};

// Loads the install folder's system sounds into slots 0 to 5, as a new game
// does, and forgets what was played so far.
inline void LoadSystemSounds(TMainForm& f, SoundLog& log) {
  for (int s = 0; s <= 5; ++s) f.WaveLoad(f.AppDir + "system\\0" + std::to_string(s) + ".wav", s);
  log.slots.clear();
}

}  // namespace testing_support
