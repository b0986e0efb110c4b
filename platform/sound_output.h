// Sound output: eight channels mixed into one 44100 Hz 16-bit stereo device.
//
// Channel 0 carries one looping streaming buffer whose halves are refilled
// by a handler on the audio thread; the other channels play short waves.
// The game logic sees only ISoundOutput, so tests replace the device.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/zeroed_vector.h"

namespace plat {

constexpr int kSoundRate = 44100;
// The longest wave that is played: ten minutes at kSoundRate. A longer one
// (or a header whose low rate would stretch a small file to that) is refused.
constexpr size_t kMaxWaveFrames = size_t(kSoundRate) * 60 * 10;
// The highest sample rate a sound or music file may give; a higher one is a
// damaged header, whose resampling would decode thousands of frames for
// each one played.
constexpr long kMaxSourceRate = 384000;
constexpr int kSoundChannels = 8;

// A wave ready to play: interleaved left/right 16-bit frames at kSoundRate.
struct SoundWave {
  std::vector<int16_t> samples;
  size_t Frames() const { return samples.size() / 2; }
};

// Reads a RIFF WAVE file of PCM 8- or 16-bit, mono or stereo, at any rate,
// into a SoundWave (resampled to kSoundRate). False for anything else and for
// a wave longer than kMaxWaveFrames.
bool DecodeWav(std::string_view bytes, SoundWave& wave);

// Called on the audio thread with the byte offset and size of the half of
// the streaming buffer that has just been played. Returns whether what
// comes after the block it wrote can sound; false when its source has
// fallen silent until the stream is played again.
using StreamRefill = std::function<bool(uint32_t offset, uint32_t size)>;

class ISoundOutput {
 public:
  virtual ~ISoundOutput() = default;
  // The streaming buffer: `bytes` of 16-bit stereo, silent at first, split
  // into two halves; `refill` is asked for each half once it has played.
  virtual void CreateStream(uint32_t bytes, StreamRefill refill) = 0;
  // Copies a block into the streaming buffer (from the refill handler).
  virtual void WriteStream(uint32_t offset, const void* data, uint32_t size) = 0;
  virtual void FreeStream() = 0;
  // What a channel carries: the streaming buffer, a wave, or nothing.
  virtual void SetChannelStream(int channel) = 0;
  // The wave that the channel's next play plays; a sound that the channel
  // is playing goes on to its end.
  virtual void SetChannelWave(int channel, std::shared_ptr<const SoundWave> wave) = 0;
  // Stops the channel and takes away what it carries.
  virtual void ClearChannel(int channel) = 0;
  // Plays from the start (a stream from where it stands); a playing
  // channel starts again.
  virtual void PlayChannel(int channel, bool looped) = 0;
  virtual void StopChannel(int channel) = 0;
};

// The channels and their mix, without a device: Mix renders the next frames
// of all playing channels and calls the refill for each half of the
// streaming buffer that has been played. Every call takes one lock.
class MixingOutput : public ISoundOutput {
 public:
  void CreateStream(uint32_t bytes, StreamRefill refill) override;
  void WriteStream(uint32_t offset, const void* data, uint32_t size) override;
  void FreeStream() override;
  void SetChannelStream(int channel) override;
  void SetChannelWave(int channel, std::shared_ptr<const SoundWave> wave) override;
  void ClearChannel(int channel) override;
  void PlayChannel(int channel, bool looped) override;
  void StopChannel(int channel) override;

  // Interleaved stereo frames.
  void Mix(int16_t* out, size_t frames);
  // Frames mixed since the last one that could sound: no wave channel
  // playing and the stream silent (its refill said so for long enough
  // that the whole buffer is silence). A play starts the count again.
  size_t IdleFrames();
  // A looped sound or music that can still be heard is playing.
  bool LoopSounding();

 protected:
  using Locked = std::lock_guard<std::recursive_mutex>;
  std::recursive_mutex& Lock() { return lock_; }
  // Room for a mix of this many frames, so that the device's calls
  // allocate nothing.
  void Reserve(size_t frames);

 private:
  enum class Kind { None, Wave, Stream };
  struct Channel {
    Kind kind = Kind::None;
    std::shared_ptr<const SoundWave> wave;      // what the next play plays
    std::shared_ptr<const SoundWave> sounding;  // what is playing
    size_t pos = 0;                             // frames
    bool playing = false;
    bool looped = false;
  };
  static bool Valid(int channel) { return channel >= 0 && channel < kSoundChannels; }
  void MixWave(Channel& c, size_t frames);
  void MixStream(Channel& c, size_t frames);

  std::recursive_mutex lock_;
  Channel ch_[kSoundChannels];
  ZeroedVector<uint8_t> stream_;
  uint32_t streamPos_ = 0;
  StreamRefill refill_;
  // Refills in a row that said the stream falls silent.
  int streamQuiet_ = 0;
  size_t idleFrames_ = 0;
  std::vector<int32_t> acc_;
};

// A MixingOutput whose device is open only while something can sound: a
// play opens it (on a thread of its own, so the caller never waits), and
// kIdleCloseFrames of idle mix close it again; the next play reopens it.
// While it is closed nothing is mixed, so a sound started meanwhile plays
// from its start once it runs. When the device does not open, nothing
// sounds until a later play opens it, or, under a looped sound or music,
// until a later try does (after 1 s, then twice as long each time up to
// 16 s). A device that goes away while open is closed and, while something
// still sounds, opened again at once. Derived destructors call Shutdown
// first.
class DeviceOutput : public MixingOutput {
 public:
  static constexpr size_t kIdleCloseFrames = size_t(kSoundRate) * 2;
  void PlayChannel(int channel, bool looped) override;

 protected:
  // On the device thread; the device's callback calls MixFromDevice.
  virtual bool OpenDevice() = 0;
  virtual void CloseDevice() = 0;
  // The device thread's last call.
  virtual void DeviceThreadEnds() {}
  // Asked by MixFromDevice: the device went away while open (its sound
  // server ended, the card was unplugged), so what is mixed reaches no one.
  virtual bool DeviceLost() { return false; }
  void MixFromDevice(int16_t* out, size_t frames);
  // Closes an open device and ends the device thread.
  void Shutdown();

 private:
  void Run();

  std::condition_variable_any wake_;
  std::thread thread_;
  bool wanted_ = false;  // a play since the device last closed
  bool open_ = false;
  bool lost_ = false;  // the open device went away
  bool quit_ = false;
};

// The system output: one SDL audio device, opened when a channel is
// played and closed after a couple of seconds with nothing sounding. When
// no device opens, an output that accepts every call and plays nothing (its
// refill is never called).
// While a test output is installed, a handle to that one instead.
std::unique_ptr<ISoundOutput> OpenSoundOutput();
// Installs the output that OpenSoundOutput hands out (not owned);
// nullptr restores the system device.
void SetSoundOutput(ISoundOutput* output);

// Turns 32-bit mix sums into output samples clamped to -32767..32767.
void ClampMix(const int32_t* acc, int16_t* out, size_t samples);

}  // namespace plat
