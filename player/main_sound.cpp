// System sounds, effect channels and music of the main window.
//
// Channel 0 plays the music stream, which the audio thread refills from
// MusicPlayer; channels 1..7 play the seven sound slots. Fade times are
// whole seconds; fades advance with the rendered music, 44100 frames a
// second.
#include <mutex>
#include <string>
#include <utility>

#include "engine/u_xbook.h"
#include "engine/u_ybook.h"
#include "platform/paths.h"
#include "platform/sound_output.h"
#include "player/main.h"
#include "player/ogg_kit.h"

namespace {

constexpr uint32_t kMusicBufferSize = 0x28000;
constexpr int kMusicPlayerSlots = 4;
constexpr int kSoundSlots = 7;

}  // namespace

void TMainForm::CreateSoundObjects() {
  MusicPlayer = std::make_unique<TOggPlayer>(kMusicBufferSize, kMusicPlayerSlots);
  MusicTracks[0] = std::make_unique<TOggData>(kMusicBufferSize);
  MusicTracks[1] = std::make_unique<TOggData>(kMusicBufferSize);
  // The device is opened at 44100 Hz, 16 bits, stereo.
  DDSD = plat::OpenSoundOutput();
  DDSD->CreateStream(kMusicBufferSize,
                     [this](uint32_t offset, uint32_t size) { return MusicRefill(offset, size); });
  // The stream plays from the first music on: a game that plays no sound
  // never opens the device.
  DDSD->SetChannelStream(0);
  CurrentTrack = 1;
}

void TMainForm::PlayMusicStream() {
  // Outside the music lock: the device's callback takes it inside its own.
  if (DDSD) DDSD->PlayChannel(0, true);
}

void TMainForm::StopSoundChannels() {
  if (!DDSD) return;
  DDSD->StopChannel(0);
  DDSD->ClearChannel(0);
  for (int slot = 0; slot < kSoundSlots; ++slot)
    if (SoundWaves[slot]) DDSD->StopChannel(slot + 1);
}

void TMainForm::FreeSoundObjects() {
  if (DDSD) DDSD->FreeStream();
  // The device goes first: after it no refill can run.
  DDSD.reset();
  MusicTracks[0].reset();
  MusicTracks[1].reset();
  MusicPlayer.reset();
  for (auto& wave : SoundWaves) wave.reset();
}

bool TMainForm::WaveLoad(const std::string& file, int32_t slot) {
  const auto report = [&] {
    const std::string ybookFile = Ybook ? Ybook->FileName : std::string();
    const int32_t line = Ybook ? Ybook->LineIndex : -1;
    const std::string xbookFile = Xbook ? Xbook->XbookFile : std::string();
    const std::string scene = Xbook ? Xbook->SceneId : std::string();
    SetScriptError(erWaveRead, ybookFile, line, xbookFile, scene, "WaveLoad : " + file);
  };
  if (!plat::FileExists(file)) {
    report();
    return false;
  }
  if (slot < 0 || slot >= kSoundSlots) return true;
  // A sound of the slot that is still playing goes on to its end: the new
  // game's reload would otherwise cut the confirm sound just played.
  if (SoundWaves[slot]) {
    SoundWaves[slot].reset();
    if (DDSD) DDSD->SetChannelWave(slot + 1, nullptr);
  }
  std::string bytes;
  auto wave = std::make_shared<plat::SoundWave>();
  if (!plat::ReadWholeFile(file, bytes) || !plat::DecodeWav(bytes, *wave)) {
    report();
    return false;
  }
  SoundWaves[slot] = wave;
  if (DDSD) DDSD->SetChannelWave(slot + 1, wave);
  return true;
}

void TMainForm::PlaySystemSound(int32_t slot) {
  if (slot < 0 || slot >= kSoundSlots || !SoundWaves[slot] || !DDSD) return;
  DDSD->PlayChannel(slot + 1, false);
}

bool TMainForm::OggStopLoadPlay(int32_t fadeOutSeconds, int32_t fadeInSeconds,
                                const std::string& file) {
  if (!plat::FileExists(file) || !MusicPlayer) return false;
  // Read before the music lock: the audio thread waits on it for each
  // refill, so a read under it would hold every sound while a slow disk
  // delivers the file.
  std::string bytes;
  const bool read = plat::ReadWholeFile(file, bytes);
  PlayMusicStream();
  TOggPlayer& player = *MusicPlayer;
  std::lock_guard g(player.Lock());
  const int cur = CurrentTrack;
  const int nxt = 1 - cur;
  if (fadeOutSeconds != 0) {
    player.Fade(cur, 0.0f, float(fadeOutSeconds));
  } else {
    player.Stop(cur);
  }
  if (!read || !MusicTracks[nxt]->LoadFromMemory(std::move(bytes), Decoder.get())) return false;
  player.Bind(nxt, MusicTracks[nxt].get());
  player.Stop(nxt);
  if (fadeInSeconds != 0) {
    player.SetVolume(nxt, 0.0f);
    player.Fade(nxt, 1.0f, float(fadeInSeconds));
  } else {
    player.SetVolume(nxt, 1.0f);
  }
  player.Play(nxt, true);
  CurrentTrack = uint8_t(nxt);
  return true;
}

void TMainForm::OggFadeIn(int32_t seconds) {
  if (!MusicPlayer) return;
  PlayMusicStream();
  std::lock_guard g(MusicPlayer->Lock());
  if (seconds != 0)
    MusicPlayer->Fade(CurrentTrack, 1.0f, float(seconds));
  else
    MusicPlayer->SetVolume(CurrentTrack, 1.0f);
  MusicPlayer->Play(CurrentTrack, true);
}

void TMainForm::OggFadeOut(int32_t seconds) {
  if (!MusicPlayer) return;
  std::lock_guard g(MusicPlayer->Lock());
  if (seconds != 0)
    MusicPlayer->Fade(CurrentTrack, 0.0f, float(seconds));
  else
    MusicPlayer->Pause(CurrentTrack);
}

void TMainForm::OggStop() {
  if (!MusicPlayer) return;
  std::lock_guard g(MusicPlayer->Lock());
  MusicPlayer->Stop(CurrentTrack);
  MusicPlayer->SetVolume(CurrentTrack, 0.0f);
}

void TMainForm::OggReset() {
  if (!MusicPlayer) return;
  // Read before the music lock, as in OggStopLoadPlay.
  std::string nil;
  if (!plat::ReadWholeFile(AppDir + "system\\nil.ogg", nil)) nil.clear();
  TOggPlayer& player = *MusicPlayer;
  std::lock_guard g(player.Lock());
  CurrentTrack = 1;
  player.Stop(0);
  player.Stop(1);
  for (int t = 0; t < 2; ++t) {
    MusicTracks[t]->LoadFromMemory(nil, Decoder.get());
    player.Bind(t, MusicTracks[t].get());
  }
  player.SetVolume(0, 1.0f);
  player.SetVolume(1, 1.0f);
}

bool TMainForm::MusicRefill(uint32_t offset, uint32_t size) {
  // Only the music objects are touched here: this runs on the audio thread.
  TOggPlayer* player = MusicPlayer.get();
  if (!player || !DDSD) return false;
  const uint8_t* half = player->RenderNextHalf();
  DDSD->WriteStream(offset, half, std::min(size, player->HalfSize()));
  // Paused or stopped music lets the device close while nothing sounds.
  return player->Sounding();
}
