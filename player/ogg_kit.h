// Ogg Vorbis music tracks and the player that mixes them.
//
// A track holds its whole file in memory and decodes while it plays. The
// player has a few slots, each bound to at most one track, with a play
// state, a volume and a fade; it renders 44100 Hz 16-bit stereo into the
// alternate halves of its buffer. Renders run on the audio thread, every
// other call on the GUI thread; one lock (Lock) guards the slots and the
// tracks, and every public call takes it.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/vorbis_lib.h"
#include "platform/zeroed_vector.h"

class TOggData {
 public:
  explicit TOggData(uint32_t bufferSize);
  ~TOggData();
  TOggData(const TOggData&) = delete;
  TOggData& operator=(const TOggData&) = delete;

  // Reads the whole file and opens the decoder over it. False, with the
  // track empty, when the file cannot be read, is no Ogg Vorbis stream or
  // the decoder library is not loaded.
  bool LoadFromFile(const std::string& sjisPath, plat::VorbisLib* lib);
  // The same over the bytes of a file already read.
  bool LoadFromMemory(std::string bytes, plat::VorbisLib* lib);
  void Clear();
  bool Loaded() const { return open_; }
  // Back to the first frame.
  void Rewind();
  // Decodes up to `frames` frames of 44100 Hz stereo into out; with loop
  // the stream starts again at its end. Returns the frames written.
  size_t Read(int16_t* out, size_t frames, bool loop);
  // Frames read since the last rewind (the play position).
  uint64_t Position() const { return position_; }

 private:
  bool NextSourceFrame(int32_t& l, int32_t& r, bool loop);
  static size_t ReadFunc(void* ptr, size_t size, size_t nmemb, void* source);
  static int SeekFunc(void* source, int64_t offset, int whence);
  static int CloseFunc(void* source);
  static long TellFunc(void* source);

  plat::VorbisLib* lib_ = nullptr;
  plat::OggVorbisFile vf_{};
  bool open_ = false;
  std::string file_;
  size_t filePos_ = 0;
  int channels_ = 0;
  uint32_t step_ = 0x10000;  // source frames per output frame, 16.16
  // Decoded source frames not yet used.
  plat::ZeroedVector<char> chunk_;
  size_t chunkLen_ = 0, chunkPos_ = 0;
  // Interpolation between the current and the next source frame.
  int32_t cur_[2] = {}, next_[2] = {};
  uint32_t phase_ = 0;
  bool primed_ = false;
  bool ended_ = false;
  uint64_t position_ = 0;
};

class TOggPlayer {
 public:
  TOggPlayer(uint32_t bufferSize, int slots);
  TOggPlayer(const TOggPlayer&) = delete;
  TOggPlayer& operator=(const TOggPlayer&) = delete;

  std::recursive_mutex& Lock() { return lock_; }
  int SlotCount() const { return int(slots_.size()); }

  // Binds a track to a slot (nullptr unbinds); a track bound elsewhere is
  // unbound there first.
  void Bind(int slot, TOggData* track);
  // Plays from the current position.
  void Play(int slot, bool loop);
  // Halts and rewinds.
  void Stop(int slot);
  // Halts and keeps the position.
  void Pause(int slot);
  // 0 .. 2.0; ends a fade.
  void SetVolume(int slot, float volume);
  // Moves the volume to target over `seconds` of rendered output; under
  // 0.01 s sets it at once.
  void Fade(int slot, float target, float seconds);

  // Mixes every bound, playing slot into the next half of the buffer (the
  // halves alternate) and returns that half; HalfSize bytes.
  const uint8_t* RenderNextHalf();
  uint32_t HalfSize() const { return half_; }

  // Whether a render moves a track on: a slot plays a loaded track, also
  // at volume 0 (a track faded out plays on silently).
  bool Sounding();

  // State, for the music operations and tests.
  float Volume(int slot);
  bool Playing(int slot);
  bool Fading(int slot);
  TOggData* Bound(int slot);

 private:
  struct Slot {
    TOggData* track = nullptr;
    bool playing = false;
    bool loop = false;
    double volume = 1.0;
    double target = 1.0;
    double step = 0.0;  // per frame; 0 when no fade runs
  };
  bool Valid(int slot) const { return slot >= 0 && slot < int(slots_.size()); }

  std::recursive_mutex lock_;
  std::vector<Slot> slots_;
  plat::ZeroedVector<uint8_t> buffer_;
  uint32_t half_ = 0;
  int next_ = 0;
  plat::ZeroedVector<int16_t> scratch_;
  plat::ZeroedVector<int32_t> acc_;
};
