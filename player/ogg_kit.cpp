/*
 * Decodes Ogg Vorbis tracks held in memory to 16-bit stereo at the output rate and mixes them into
 * a buffer of two halves. Loading hands the bytes to the decoder library, which reads them back
 * through callbacks; Read then pulls source frames from NextSourceFrame and interpolates between
 * two of them. RenderNextHalf asks the track of each playing slot for frames, applies volume and
 * fade, and clips the sum. The player's methods share one lock, but a track has none, so unbind it
 * before loading or clearing it while rendering may run.
 */
#include "player/ogg_kit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/paths.h"
#include "platform/sound_output.h"

namespace {

// Stereo weights of each channel of a stream of 3 to 8 channels, in the
// Vorbis channel order: the fronts to their side, the centre and the
// surrounds at -3 dB, the rear centre at half to both sides, LFE left out.
struct SideWeights {
  float l, r;
};
constexpr float kHalfPower = 0.70710678f;
// Null sends mono, stereo and streams of more than eight channels to the direct path at the end of
// NextSourceFrame.
const SideWeights* DownmixWeights(int channels) {
  static const SideWeights w3[] = {{1, 0}, {kHalfPower, kHalfPower}, {0, 1}};
  static const SideWeights w4[] = {{1, 0}, {0, 1}, {kHalfPower, 0}, {0, kHalfPower}};
  static const SideWeights w5[] = {
      {1, 0}, {kHalfPower, kHalfPower}, {0, 1}, {kHalfPower, 0}, {0, kHalfPower}};
  static const SideWeights w6[] = {{1, 0},          {kHalfPower, kHalfPower}, {0, 1},
                                   {kHalfPower, 0}, {0, kHalfPower},          {0, 0}};
  static const SideWeights w7[] = {{1, 0},          {kHalfPower, kHalfPower}, {0, 1},
                                   {kHalfPower, 0}, {0, kHalfPower},          {0.5f, 0.5f},
                                   {0, 0}};
  static const SideWeights w8[] = {{1, 0},          {kHalfPower, kHalfPower}, {0, 1},
                                   {kHalfPower, 0}, {0, kHalfPower},          {kHalfPower, 0},
                                   {0, kHalfPower}, {0, 0}};
  switch (channels) {
    case 3: return w3;
    case 4: return w4;
    case 5: return w5;
    case 6: return w6;
    case 7: return w7;
    case 8: return w8;
    default: return nullptr;
  }
}

}  // namespace

// ---- TOggData ----

TOggData::TOggData(uint32_t bufferSize) : chunk_(std::max<uint32_t>(bufferSize, 4096)) {}

TOggData::~TOggData() { Clear(); }

// The library has to be loaded still, because an open track is closed through it. The decoder is
// closed before its source bytes go.
void TOggData::Clear() {
  if (open_ && lib_ && lib_->ov_clear) lib_->ov_clear(&vf_);
  open_ = false;
  file_.clear();
  // clear() alone may keep the capacity, which for a whole music file is worth giving back.
  file_.shrink_to_fit();
  filePos_ = 0;
  chunkLen_ = chunkPos_ = 0;
  primed_ = ended_ = false;
  phase_ = 0;
  position_ = 0;
}

bool TOggData::LoadFromFile(const std::string& sjisPath, plat::VorbisLib* lib) {
  std::string bytes;
  if (!plat::ReadWholeFile(sjisPath, bytes)) {
    // A failed read drops the former track too, as a failed LoadFromMemory does.
    Clear();
    return false;
  }
  return LoadFromMemory(std::move(bytes), lib);
}

bool TOggData::LoadFromMemory(std::string bytes, plat::VorbisLib* lib) {
  Clear();
  if (!lib || !lib->Loaded()) return false;
  // The bytes and the read position have to be in place before the open call, which already reads
  // through the callbacks.
  file_ = std::move(bytes);
  lib_ = lib;
  filePos_ = 0;
  const plat::OvCallbacks callbacks{&ReadFunc, &SeekFunc, &CloseFunc, &TellFunc};
  if (lib_->ov_open_callbacks(this, &vf_, nullptr, 0, callbacks) != 0) {
    file_.clear();
    return false;
  }
  // Set before the format check so that Clear also closes the decoder when the stream is refused.
  open_ = true;
  const plat::VorbisInfo* info = lib_->ov_info(&vf_, -1);
  if (!info || info->channels < 1 || info->rate <= 0 || info->rate > plat::kMaxSourceRate) {
    Clear();
    return false;
  }
  channels_ = info->channels;
  // A 16.16 fixed-point count of source frames per output frame: a source at half the output rate
  // gives 0x8000. The shift is done in 64 bits because 96000 << 16 does not fit in 32. A step of 0
  // would never advance.
  step_ = uint32_t((uint64_t(info->rate) << 16) / plat::kSoundRate);
  if (step_ == 0) step_ = 1;
  return true;
}

void TOggData::Rewind() {
  if (!open_) return;
  lib_->ov_pcm_seek(&vf_, 0);
  chunkLen_ = chunkPos_ = 0;
  // With primed_ cleared, the next Read fetches a fresh pair of frames instead of interpolating
  // from the old position.
  primed_ = ended_ = false;
  phase_ = 0;
  position_ = 0;
}

// Delivers one source frame folded down to two channels, decoding more when the chunk holds less
// than a whole frame. False means the track is over, by its end or by damage.
bool TOggData::NextSourceFrame(int32_t& l, int32_t& r, bool loop) {
  int rewinds = 0, errors = 0;
  while (chunkPos_ + size_t(channels_) * 2 > chunkLen_) {
    int bitstream = 0;
    // The arguments ask for little-endian, 16-bit, signed samples; the result is a byte count, 0
    // at the end and negative on an error.
    const long n = lib_->ov_read(&vf_, chunk_.data(), int(chunk_.size()), 0, 2, 1, &bitstream);
    if (n > 0) {
      chunkLen_ = size_t(n);
      chunkPos_ = 0;
      // A chained stream may change its layout; a link whose rate is out of
      // range is damaged and ends the track.
      if (const plat::VorbisInfo* info = lib_->ov_info(&vf_, -1)) {
        if (info->rate > plat::kMaxSourceRate) return false;
        if (info->channels >= 1) channels_ = info->channels;
        if (info->rate > 0)
          step_ = std::max<uint32_t>(1, uint32_t((uint64_t(info->rate) << 16) / plat::kSoundRate));
      }
      // Data has arrived, so a later end counts as the first again; only two ends in a row with
      // nothing between stop a looping track.
      rewinds = 0;
    } else if (n == 0) {
      // The end: a looping track starts again; one that ends at once is empty.
      if (!loop || ++rewinds > 1 || lib_->ov_pcm_seek(&vf_, 0) != 0) return false;
      chunkLen_ = chunkPos_ = 0;
    } else if (++errors > 16) {
      // Single errors, such as a gap in the data, are passed over; the 17th within one call gives
      // up.
      return false;  // a damaged stream
    }
  }
  const char* frame = chunk_.data() + chunkPos_;
  chunkPos_ += size_t(channels_) * 2;
  const auto sample = [frame](int c) {
    int16_t v;
    // Copied byte by byte because the chunk is a char buffer and promises no int16_t access.
    std::memcpy(&v, frame + c * 2, 2);
    return v;
  };
  if (const SideWeights* w = DownmixWeights(channels_)) {
    float sl = 0, sr = 0;
    for (int c = 0; c < channels_; ++c) {
      sl += w[c].l * sample(c);
      sr += w[c].r * sample(c);
    }
    // The weights of one side add up to more than 1: 30000 in left, centre and rear left gives
    // about 72426, which is cut to 32767.
    l = std::clamp(int32_t(std::lround(sl)), -32767, 32767);
    r = std::clamp(int32_t(std::lround(sr)), -32767, 32767);
    return true;
  }
  // Mono on both sides; beyond eight channels the layout is the file's own
  // and the first two play.
  l = sample(0);
  r = channels_ >= 2 ? sample(1) : l;
  return true;
}

// Resamples by linear interpolation, with phase_ as the 16-bit fraction of the way from cur_ to
// next_. Returns fewer frames than asked when the track ends, and 0 from then on until a rewind or
// a new load.
size_t TOggData::Read(int16_t* out, size_t frames, bool loop) {
  if (!open_ || ended_) return 0;
  if (!primed_) {
    if (!NextSourceFrame(cur_[0], cur_[1], loop)) {
      ended_ = true;
      return 0;
    }
    // A track of a single frame has no second one, so the first is doubled.
    if (!NextSourceFrame(next_[0], next_[1], loop)) {
      next_[0] = cur_[0];
      next_[1] = cur_[1];
    }
    primed_ = true;
  }
  for (size_t i = 0; i < frames; ++i) {
    // From 1000 to 2000 at phase 0x4000 the output is 1250. The product is taken in 64 bits
    // because a full-scale difference times the phase exceeds 32.
    for (int c = 0; c < 2; ++c)
      out[i * 2 + c] =
          int16_t(cur_[c] + int32_t((int64_t(next_[c] - cur_[c]) * int64_t(phase_)) >> 16));
    phase_ += step_;
    // A source faster than the output can need several frames per step: at twice the rate step_ is
    // 0x20000 and two are consumed.
    while (phase_ >= 0x10000) {
      phase_ -= 0x10000;
      cur_[0] = next_[0];
      cur_[1] = next_[1];
      if (!NextSourceFrame(next_[0], next_[1], loop)) {
        ended_ = true;
        position_ += i + 1;
        // If the end falls on the last frame asked for, this is a full count and only the next
        // call returns 0.
        return i + 1;
      }
    }
  }
  position_ += frames;
  return frames;
}

size_t TOggData::ReadFunc(void* ptr, size_t size, size_t nmemb, void* source) {
  auto* t = static_cast<TOggData*>(source);
  // Guards the division below. The count returned is of whole items, as with fread.
  if (size == 0) return 0;
  const size_t n = std::min(nmemb, (t->file_.size() - t->filePos_) / size);
  std::memcpy(ptr, t->file_.data() + t->filePos_, n * size);
  t->filePos_ += n * size;
  return n;
}

int TOggData::SeekFunc(void* source, int64_t offset, int whence) {
  auto* t = static_cast<TOggData*>(source);
  int64_t base = 0;
  if (whence == SEEK_CUR) base = int64_t(t->filePos_);
  if (whence == SEEK_END) base = int64_t(t->file_.size());
  const int64_t pos = base + offset;
  // The end itself is a valid position. Keeping filePos_ within the file also keeps the
  // subtraction in ReadFunc from wrapping; a refused seek leaves it unchanged.
  if (pos < 0 || pos > int64_t(t->file_.size())) return -1;
  t->filePos_ = size_t(pos);
  return 0;
}

// The bytes belong to file_, so the decoder has nothing to close.
int TOggData::CloseFunc(void*) { return 0; }

long TOggData::TellFunc(void* source) { return long(static_cast<TOggData*>(source)->filePos_); }

// ---- TOggPlayer ----

TOggPlayer::TOggPlayer(uint32_t bufferSize, int slots)
    : slots_(size_t(std::max(slots, 1))),
      buffer_(bufferSize & ~7u),
      half_(uint32_t(buffer_.size() / 2)),
      scratch_(half_ / 2),
      acc_(half_ / 2) {}

void TOggPlayer::Bind(int slot, TOggData* track) {
  std::lock_guard g(lock_);
  if (!Valid(slot)) return;
  // A track sits in one slot at most; in two it would be read twice per half and run ahead.
  if (track)
    for (Slot& s : slots_)
      if (s.track == track) s.track = nullptr;
  slots_[slot].track = track;
}

// Continues from the track's current position. A track that has run to its end stays silent until
// it is rewound, as Stop does.
void TOggPlayer::Play(int slot, bool loop) {
  std::lock_guard g(lock_);
  if (!Valid(slot)) return;
  slots_[slot].playing = true;
  slots_[slot].loop = loop;
}

void TOggPlayer::Stop(int slot) {
  std::lock_guard g(lock_);
  if (!Valid(slot)) return;
  slots_[slot].playing = false;
  if (slots_[slot].track) slots_[slot].track->Rewind();
}

void TOggPlayer::Pause(int slot) {
  std::lock_guard g(lock_);
  if (Valid(slot)) slots_[slot].playing = false;
}

void TOggPlayer::SetVolume(int slot, float volume) {
  std::lock_guard g(lock_);
  if (!Valid(slot)) return;
  Slot& s = slots_[slot];
  // Setting the target as well ends a running fade.
  s.volume = s.target = std::clamp(double(volume), 0.0, 2.0);
  s.step = 0;
}

void TOggPlayer::Fade(int slot, float target, float seconds) {
  std::lock_guard g(lock_);
  if (!Valid(slot)) return;
  Slot& s = slots_[slot];
  const double t = std::clamp(double(target), 0.0, 2.0);
  // Very short fades jump to the target, which also avoids dividing by zero. An unchanged volume
  // needs no step, and a step of 0 marks that no fade is running.
  if (seconds < 0.01f || t == s.volume) {
    s.volume = s.target = t;
    s.step = 0;
    return;
  }
  s.target = t;
  s.step = (t - s.volume) / (double(seconds) * plat::kSoundRate);
}

// The halves are returned in turn, so a result stays valid until the second call after it. A frame
// is 4 bytes: a buffer of 65536 bytes has halves of 8192 frames.
const uint8_t* TOggPlayer::RenderNextHalf() {
  std::lock_guard g(lock_);
  uint8_t* out = buffer_.data() + size_t(next_) * half_;
  next_ ^= 1;
  const size_t frames = half_ / 4;
  std::fill(acc_.begin(), acc_.end(), 0);
  for (Slot& s : slots_) {
    if (!s.playing) continue;
    // A playing slot without a track adds no sound, but its fade still runs on.
    const size_t got = s.track ? s.track->Read(scratch_.data(), frames, s.loop) : 0;
    for (size_t f = 0; f < frames; ++f) {
      if (f < got) {
        // Summed in 32 bits without clipping, so that loud slots are cut only once, after all are
        // added.
        acc_[f * 2] += int32_t(scratch_[f * 2] * s.volume);
        acc_[f * 2 + 1] += int32_t(scratch_[f * 2 + 1] * s.volume);
      }
      if (s.step != 0) {
        // The last step lands exactly on the target, so rounding neither overshoots it nor leaves
        // the fade running.
        if (std::fabs(s.target - s.volume) < std::fabs(s.step)) {
          s.volume = s.target;
          s.step = 0;
        } else {
          s.volume += s.step;
        }
      }
    }
    // Only a loaded track that came up short stops its slot; a looping slot or one with nothing
    // loaded stays marked as playing.
    if (s.track && s.track->Loaded() && got < frames && !s.loop) s.playing = false;
  }
  plat::ClampMix(acc_.data(), reinterpret_cast<int16_t*>(out), frames * 2);
  return out;
}

// Stricter than Playing: a slot set to play with no loaded track does not count.
bool TOggPlayer::Sounding() {
  std::lock_guard g(lock_);
  for (const Slot& s : slots_)
    if (s.playing && s.track && s.track->Loaded()) return true;
  return false;
}

float TOggPlayer::Volume(int slot) {
  std::lock_guard g(lock_);
  // During a fade this is the volume reached so far, not the target.
  return Valid(slot) ? float(slots_[slot].volume) : 0.0f;
}

bool TOggPlayer::Playing(int slot) {
  std::lock_guard g(lock_);
  return Valid(slot) && slots_[slot].playing;
}

bool TOggPlayer::Fading(int slot) {
  std::lock_guard g(lock_);
  return Valid(slot) && slots_[slot].step != 0;
}

TOggData* TOggPlayer::Bound(int slot) {
  std::lock_guard g(lock_);
  return Valid(slot) ? slots_[slot].track : nullptr;
}
