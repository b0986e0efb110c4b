#include "platform/sound_output.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/zeroed_vector.h"

namespace plat {
namespace {

uint32_t Le32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

// One source sample as 16-bit.
int32_t SampleAt(const unsigned char* frame, int channel, int bits) {
  if (bits == 8) return (int32_t(frame[channel]) - 128) << 8;
  return int16_t(Le16(frame + channel * 2));
}

ISoundOutput* g_installed = nullptr;

// Hands calls on to the output that a test installed.
class InstalledOutput : public ISoundOutput {
 public:
  explicit InstalledOutput(ISoundOutput& o) : o_(o) {}
  void CreateStream(uint32_t bytes, StreamRefill refill) override {
    o_.CreateStream(bytes, std::move(refill));
  }
  void WriteStream(uint32_t offset, const void* data, uint32_t size) override {
    o_.WriteStream(offset, data, size);
  }
  void FreeStream() override { o_.FreeStream(); }
  void SetChannelStream(int channel) override { o_.SetChannelStream(channel); }
  void SetChannelWave(int channel, std::shared_ptr<const SoundWave> wave) override {
    o_.SetChannelWave(channel, std::move(wave));
  }
  void ClearChannel(int channel) override { o_.ClearChannel(channel); }
  void PlayChannel(int channel, bool looped) override { o_.PlayChannel(channel, looped); }
  void StopChannel(int channel) override { o_.StopChannel(channel); }

 private:
  ISoundOutput& o_;
};

// ALSA reports each failed open of a missing card on the error output, a
// few lines a try and again at every retry under music; the game goes on
// in silence, so its reports are dropped.
void IgnoreAlsaReport(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsa() {
  void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(lib, "snd_lib_error_set_handler")))
    set(&IgnoreAlsaReport);
}

// The SDL library, loaded when the device is opened rather than with the
// program, so that neither the program's start nor a game that plays no
// sound pays for it and for the sound systems it pulls in.
struct SdlAudioApi {
  int (*InitSubSystem)(Uint32) = nullptr;
  void (*QuitSubSystem)(Uint32) = nullptr;
  SDL_AudioDeviceID (*OpenAudioDevice)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*,
                                       int) = nullptr;
  void (*PauseAudioDevice)(SDL_AudioDeviceID, int) = nullptr;
  void (*CloseAudioDevice)(SDL_AudioDeviceID) = nullptr;
  // Frees what SDL keeps for a thread it did not start; optional.
  void (*TLSCleanup)() = nullptr;
  SDL_AudioStatus (*GetAudioDeviceStatus)(SDL_AudioDeviceID) = nullptr;  // optional

  // Loaded once for the whole run; false when the library or an entry is
  // missing.
  static const SdlAudioApi* Get() {
    static const SdlAudioApi api = [] {
      SdlAudioApi a;
      void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
      if (!lib) return a;
      QuietAlsa();
      a.InitSubSystem = reinterpret_cast<decltype(a.InitSubSystem)>(dlsym(lib, "SDL_InitSubSystem"));
      a.QuitSubSystem = reinterpret_cast<decltype(a.QuitSubSystem)>(dlsym(lib, "SDL_QuitSubSystem"));
      a.OpenAudioDevice =
          reinterpret_cast<decltype(a.OpenAudioDevice)>(dlsym(lib, "SDL_OpenAudioDevice"));
      a.PauseAudioDevice =
          reinterpret_cast<decltype(a.PauseAudioDevice)>(dlsym(lib, "SDL_PauseAudioDevice"));
      a.CloseAudioDevice =
          reinterpret_cast<decltype(a.CloseAudioDevice)>(dlsym(lib, "SDL_CloseAudioDevice"));
      a.TLSCleanup = reinterpret_cast<decltype(a.TLSCleanup)>(dlsym(lib, "SDL_TLSCleanup"));
      a.GetAudioDeviceStatus = reinterpret_cast<decltype(a.GetAudioDeviceStatus)>(
          dlsym(lib, "SDL_GetAudioDeviceStatus"));
      return a;
    }();
    const bool ok = api.InitSubSystem && api.QuitSubSystem && api.OpenAudioDevice &&
                    api.PauseAudioDevice && api.CloseAudioDevice;
    return ok ? &api : nullptr;
  }
};

// One SDL device; its callback mixes the channels of the MixingOutput.
class SdlOutput : public DeviceOutput {
 public:
  ~SdlOutput() override { Shutdown(); }

 private:
  bool OpenDevice() override {
    const SdlAudioApi* sdl = SdlAudioApi::Get();
    if (!sdl || sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = kSoundRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 2048;
    want.callback = &SdlOutput::Callback;
    want.userdata = this;
    const SDL_AudioDeviceID dev = sdl->OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (dev == 0) {
      sdl->QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    Reserve(size_t(have.samples));
    dev_ = dev;
    sdl->PauseAudioDevice(dev, 0);
    return true;
  }

  void CloseDevice() override {
    const SdlAudioApi* sdl = SdlAudioApi::Get();
    sdl->CloseAudioDevice(dev_);
    sdl->QuitSubSystem(SDL_INIT_AUDIO);
    dev_ = 0;
  }

  void DeviceThreadEnds() override {
    const SdlAudioApi* sdl = SdlAudioApi::Get();
    if (sdl && sdl->TLSCleanup) sdl->TLSCleanup();
  }

  // SDL goes on calling the callback of a device it lost, but reports it
  // stopped.
  bool DeviceLost() override {
    const SdlAudioApi* sdl = SdlAudioApi::Get();
    return sdl && sdl->GetAudioDeviceStatus && dev_ != 0 &&
           sdl->GetAudioDeviceStatus(dev_) == SDL_AUDIO_STOPPED;
  }

  static void Callback(void* user, Uint8* out, int len) {
    static_cast<SdlOutput*>(user)->MixFromDevice(reinterpret_cast<int16_t*>(out),
                                                 size_t(len) / 4);
  }

  // Set by the device thread before the callback starts, cleared after it
  // ended.
  SDL_AudioDeviceID dev_ = 0;
};

}  // namespace

void DeviceOutput::PlayChannel(int channel, bool looped) {
  MixingOutput::PlayChannel(channel, looped);
  Locked l(Lock());
  if (quit_) return;
  wanted_ = true;
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  wake_.notify_all();
}

void DeviceOutput::MixFromDevice(int16_t* out, size_t frames) {
  Mix(out, frames);
  Locked l(Lock());
  if (!lost_ && DeviceLost()) lost_ = true;
  if (lost_ || IdleFrames() >= kIdleCloseFrames) wake_.notify_all();
}

void DeviceOutput::Shutdown() {
  {
    Locked l(Lock());
    quit_ = true;
    wake_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
}

void DeviceOutput::Run() {
  std::unique_lock<std::recursive_mutex> l(Lock());
  // The wait before the next try of a device that did not open under a
  // looped sound; 0 while there is nothing to try.
  std::chrono::milliseconds retry{0};
  while (!quit_) {
    if (!open_ && wanted_) {
      wanted_ = false;
      l.unlock();
      const bool opened = OpenDevice();
      l.lock();
      // A device that does not open (a sound server restarting, a card
      // taken by another program) is tried again by the next play, and
      // under music later on.
      if (opened) {
        open_ = true;
        retry = std::chrono::milliseconds{0};
      } else if (LoopSounding()) {
        retry = std::min(std::max(retry * 2, std::chrono::milliseconds{1000}),
                         std::chrono::milliseconds{16000});
      } else {
        retry = std::chrono::milliseconds{0};
      }
    } else if (!open_ && retry.count() > 0) {
      if (wake_.wait_for(l, retry) == std::cv_status::timeout) wanted_ = true;
    } else if (open_ && (lost_ || IdleFrames() >= kIdleCloseFrames)) {
      // A play from here on finds the device closed and opens it again; a
      // lost device under a sound that still plays is opened again at once.
      wanted_ = lost_ && IdleFrames() == 0;
      open_ = false;
      lost_ = false;
      l.unlock();
      CloseDevice();
      l.lock();
    } else {
      wake_.wait(l);
    }
  }
  if (open_) {
    open_ = false;
    l.unlock();
    CloseDevice();
    l.lock();
  }
  l.unlock();
  DeviceThreadEnds();
}

void MixingOutput::CreateStream(uint32_t bytes, StreamRefill refill) {
  Locked l(lock_);
  stream_ = ZeroedVector<uint8_t>(bytes & ~3u);
  streamPos_ = 0;
  streamQuiet_ = 0;
  refill_ = std::move(refill);
}

void MixingOutput::WriteStream(uint32_t offset, const void* data, uint32_t size) {
  Locked l(lock_);
  if (offset >= stream_.size()) return;
  size = std::min<uint32_t>(size, uint32_t(stream_.size()) - offset);
  std::memcpy(stream_.data() + offset, data, size);
}

void MixingOutput::FreeStream() {
  Locked l(lock_);
  for (Channel& c : ch_)
    if (c.kind == Kind::Stream) c = Channel();
  stream_.clear();
  refill_ = nullptr;
}

void MixingOutput::SetChannelStream(int channel) {
  if (!Valid(channel)) return;
  Locked l(lock_);
  ch_[channel] = Channel();
  ch_[channel].kind = Kind::Stream;
}

void MixingOutput::SetChannelWave(int channel, std::shared_ptr<const SoundWave> wave) {
  if (!Valid(channel)) return;
  std::shared_ptr<const SoundWave> old;
  Locked l(lock_);
  Channel& c = ch_[channel];
  old = std::move(c.wave);
  if (c.kind == Kind::Stream) c = Channel();
  // A sound still playing goes on to its end; the next play takes the new wave.
  c.kind = Kind::Wave;
  c.wave = std::move(wave);
}

void MixingOutput::ClearChannel(int channel) {
  if (!Valid(channel)) return;
  std::shared_ptr<const SoundWave> old, sounding;
  Locked l(lock_);
  old = std::move(ch_[channel].wave);
  sounding = std::move(ch_[channel].sounding);
  ch_[channel] = Channel();
}

void MixingOutput::PlayChannel(int channel, bool looped) {
  if (!Valid(channel)) return;
  std::shared_ptr<const SoundWave> old;
  Locked l(lock_);
  Channel& c = ch_[channel];
  if (c.kind == Kind::None) return;
  if (c.kind == Kind::Wave) {
    if (!c.wave) return;
    old = std::move(c.sounding);
    c.sounding = c.wave;
    c.pos = 0;
  }
  if (c.kind == Kind::Stream) streamQuiet_ = 0;
  c.playing = true;
  c.looped = looped;
  idleFrames_ = 0;
}

void MixingOutput::StopChannel(int channel) {
  if (!Valid(channel)) return;
  Locked l(lock_);
  ch_[channel].playing = false;
}

void MixingOutput::Reserve(size_t frames) {
  Locked l(lock_);
  if (acc_.size() < frames * 2) acc_.resize(frames * 2);
}

void MixingOutput::Mix(int16_t* out, size_t frames) {
  Locked l(lock_);
  if (acc_.size() < frames * 2) acc_.resize(frames * 2);
  std::fill(acc_.begin(), acc_.begin() + frames * 2, 0);
  for (Channel& c : ch_) {
    if (!c.playing) continue;
    if (c.kind == Kind::Wave) MixWave(c, frames);
    if (c.kind == Kind::Stream) MixStream(c, frames);
  }
  ClampMix(acc_.data(), out, frames * 2);
  // Three silent refills in a row: the two halves now hold silence and
  // what is rendered next is silence too.
  bool sounding = false;
  for (const Channel& c : ch_)
    if (c.playing && (c.kind == Kind::Wave || streamQuiet_ < 3)) sounding = true;
  idleFrames_ = sounding ? 0 : idleFrames_ + frames;
}

size_t MixingOutput::IdleFrames() {
  Locked l(lock_);
  return idleFrames_;
}

bool MixingOutput::LoopSounding() {
  Locked l(lock_);
  for (const Channel& c : ch_)
    if (c.playing && c.looped && (c.kind == Kind::Wave || (c.kind == Kind::Stream && streamQuiet_ < 3)))
      return true;
  return false;
}

void MixingOutput::MixWave(Channel& c, size_t frames) {
  if (!c.sounding) {
    c.playing = false;
    return;
  }
  const std::vector<int16_t>& s = c.sounding->samples;
  const size_t total = c.sounding->Frames();
  size_t f = 0;
  while (f < frames && c.playing) {
    if (c.pos >= total) {
      if (c.looped && total > 0) {
        c.pos = 0;
      } else {
        c.playing = false;
        break;
      }
    }
    const size_t n = std::min(frames - f, total - c.pos);
    for (size_t i = 0; i < n * 2; ++i) acc_[f * 2 + i] += s[c.pos * 2 + i];
    f += n;
    c.pos += n;
  }
}

// Plays the streaming buffer; each half that has been played is handed
// to the refill handler, which writes the next data into it.
void MixingOutput::MixStream(Channel& c, size_t frames) {
  const uint32_t size = uint32_t(stream_.size());
  const uint32_t half = size / 2 & ~3u;
  if (half == 0) return;
  size_t f = 0;
  while (f < frames && c.playing) {
    const uint32_t end = streamPos_ < half ? half : size;
    const size_t n = std::min<size_t>(frames - f, (end - streamPos_) / 4);
    const int16_t* s = reinterpret_cast<const int16_t*>(stream_.data() + streamPos_);
    for (size_t i = 0; i < n * 2; ++i) acc_[f * 2 + i] += s[i];
    f += n;
    streamPos_ += uint32_t(n * 4);
    if (streamPos_ >= end) {
      const uint32_t done = end == half ? 0 : half;
      if (refill_) streamQuiet_ = refill_(done, end - done) ? 0 : std::min(streamQuiet_ + 1, 3);
      if (end == size) {
        streamPos_ = 0;
        if (!c.looped) c.playing = false;
      }
    }
  }
}

bool DecodeWav(std::string_view bytes, SoundWave& wave) {
  wave.samples.clear();
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t size = bytes.size();
  if (size < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0)
    return false;
  int channels = 0, bits = 0;
  uint32_t rate = 0;
  const unsigned char* data = nullptr;
  size_t dataSize = 0;
  size_t pos = 12;
  while (pos + 8 <= size) {
    const uint32_t len = Le32(p + pos + 4);
    const size_t body = pos + 8;
    const size_t avail = std::min<size_t>(len, size - body);
    if (std::memcmp(p + pos, "fmt ", 4) == 0) {
      if (avail < 16) return false;
      if (Le16(p + body) != 1) return false;  // PCM only
      channels = Le16(p + body + 2);
      rate = Le32(p + body + 4);
      bits = Le16(p + body + 14);
    } else if (std::memcmp(p + pos, "data", 4) == 0) {
      data = p + body;
      dataSize = avail;
      break;
    }
    pos = body + size_t(len) + (len & 1);
  }
  if (channels < 1 || channels > 2 || (bits != 8 && bits != 16) || rate == 0 || rate > uint32_t(kMaxSourceRate) ||
      !data)
    return false;
  const size_t block = size_t(channels) * size_t(bits / 8);
  const size_t in = dataSize / block;
  const uint64_t frames = (uint64_t(in) * kSoundRate + rate - 1) / rate;
  if (frames > kMaxWaveFrames) return false;
  const size_t out = size_t(frames);
  wave.samples.resize(out * 2);
  for (size_t i = 0; i < out; ++i) {
    // Linear interpolation between the two source frames around i.
    const uint64_t num = uint64_t(i) * rate;
    const size_t a = size_t(num / kSoundRate);
    const int32_t frac = int32_t((num % kSoundRate) * 65536 / kSoundRate);
    const size_t b = std::min(a + 1, in - 1);
    for (int c = 0; c < 2; ++c) {
      const int ch = channels == 2 ? c : 0;
      const int32_t sa = SampleAt(data + a * block, ch, bits);
      const int32_t sb = SampleAt(data + b * block, ch, bits);
      wave.samples[i * 2 + c] = int16_t(sa + int32_t((int64_t(sb - sa) * frac) >> 16));
    }
  }
  return true;
}

void ClampMix(const int32_t* acc, int16_t* out, size_t samples) {
  for (size_t i = 0; i < samples; ++i) out[i] = int16_t(std::clamp(acc[i], -32767, 32767));
}

std::unique_ptr<ISoundOutput> OpenSoundOutput() {
  if (g_installed) return std::make_unique<InstalledOutput>(*g_installed);
  return std::make_unique<SdlOutput>();
}

void SetSoundOutput(ISoundOutput* output) { g_installed = output; }

}  // namespace plat
