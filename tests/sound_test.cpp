// Sound slots, music tracks and the XBOOK sound tags, on a recording sound
// output: what is loaded, played and stopped, the fades as the music is
// rendered, and the reports of the loads and the tags.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <functional>
#include <mutex>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/u_xbook.h"
#include "game/assets_draw.h"
#include "engine/u_ybook.h"
#include "platform/paths.h"
#include "platform/sound_output.h"
#include "platform/vorbis_lib.h"
#include "player/ogg_kit.h"
#include "support/harness.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Game;
using testing_support::Sj;
using testing_support::TempGame;

// Records every call with the clock time it came at.
class RecordingOutput : public plat::ISoundOutput {
 public:
  void CreateStream(uint32_t bytes, plat::StreamRefill r) override {
    Log("stream " + std::to_string(bytes));
    stream.assign(bytes, 0);
    refill = std::move(r);
  }
  void WriteStream(uint32_t offset, const void* data, uint32_t size) override {
    ASSERT_LE(size_t(offset) + size, stream.size());
    std::memcpy(stream.data() + offset, data, size);
  }
  void FreeStream() override {
    Log("free stream");
    refill = nullptr;
  }
  void SetChannelStream(int c) override { Log("stream on " + std::to_string(c)); }
  void SetChannelWave(int c, std::shared_ptr<const plat::SoundWave> w) override {
    Log("wave " + std::to_string(c));
    waves[c] = std::move(w);
  }
  void ClearChannel(int c) override {
    Log("clear " + std::to_string(c));
    waves[c].reset();
  }
  void PlayChannel(int c, bool looped) override {
    Log("play " + std::to_string(c) + (looped ? " looped" : ""));
  }
  void StopChannel(int c) override { Log("stop " + std::to_string(c)); }

  void Log(const std::string& s) {
    log.push_back(s);
    times.push_back(plat::timeGetTime());
  }
  // Whether the half at offset holds any sound.
  bool Audible(uint32_t offset, uint32_t size) const {
    for (uint32_t i = offset; i < offset + size; ++i)
      if (stream[i]) return true;
    return false;
  }

  std::vector<std::string> log;
  std::vector<uint32_t> times;
  std::vector<uint8_t> stream;
  plat::StreamRefill refill;
  std::shared_ptr<const plat::SoundWave> waves[8];
};

// Installs the recording output for the lifetime of the fixture's game.
struct Installed {
  explicit Installed(plat::ISoundOutput& o) { plat::SetSoundOutput(&o); }
  ~Installed() { plat::SetSoundOutput(nullptr); }
};

std::string Riff(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits,
                 const std::string& data, bool withData = true) {
  auto le = [](uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += char((v >> (8 * i)) & 0xFF);
    return s;
  };
  const uint16_t block = uint16_t(channels * bits / 8);
  std::string fmt = "fmt " + le(16, 4) + le(format, 2) + le(channels, 2) + le(rate, 4) +
                    le(rate * block, 4) + le(block, 2) + le(bits, 2);
  std::string body = "WAVE" + fmt + "LIST" + le(3, 4) + "abc" + std::string(1, '\0');
  if (withData) body += "data" + le(uint32_t(data.size()), 4) + data;
  return "RIFF" + le(uint32_t(body.size()), 4) + body;
}

std::string Pcm16(std::initializer_list<int16_t> v) {
  std::string s;
  for (int16_t x : v) {
    s += char(x & 0xFF);
    s += char((x >> 8) & 0xFF);
  }
  return s;
}

const std::string kHead = "<?xml version=\"1.0\"?>\r\n<xbook>\r\n";
constexpr uint32_t kHalf = 0x14000;

// An Ogg Vorbis file with every page moved to the logical stream `serial`
// and the identification header's sample rate set to `rate`, each page's
// checksum made anew, so the decoder takes the header as it stands.
std::string OggWithRate(std::string ogg, uint32_t rate, uint32_t serial) {
  const auto crc = [](const std::string& page) {
    uint32_t c = 0;
    for (unsigned char byte : page) {
      c ^= uint32_t(byte) << 24;
      for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
    }
    return c;
  };
  const auto put32 = [&ogg](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) ogg[at + k] = char((v >> (8 * k)) & 0xFF);
  };
  bool first = true;
  for (size_t pos = 0; pos + 27 <= ogg.size();) {
    const size_t segments = uint8_t(ogg[pos + 26]);
    size_t size = 27 + segments;
    for (size_t k = 0; k < segments; ++k) size += uint8_t(ogg[pos + 27 + k]);
    put32(pos + 14, serial);
    // The identification header opens the first page: type 1, "vorbis",
    // version, channels, then the rate.
    if (first) put32(pos + 27 + segments + 12, rate);
    first = false;
    put32(pos + 22, 0);
    put32(pos + 22, crc(ogg.substr(pos, size)));
    pos += size;
  }
  return ogg;
}

class SoundTest : public ::testing::Test {
 protected:
  SoundTest() : installed(out), g(dir.AppDir()) {
    f().ErrorCode = 0;
    f().Running = 1;
    dir.CopySystemAssets();
    std::error_code ec;
    fs::copy_file(fs::path(TEST_OUT) / "emotion" / "music.ogg", dir.root / "emotion" / "music.ogg",
                  fs::copy_options::overwrite_existing, ec);
  }
  TMainForm& f() { return g.form(); }
  std::string App(const std::string& rel) { return f().AppDir + rel; }
  std::string Music() { return f().DataDir + "music.ogg"; }

  // What the new game does with the sounds.
  void NewGameSounds() {
    f().OggReset();
    for (int s = 0; s <= 5; ++s)
      ASSERT_TRUE(f().WaveLoad(App("system\\0" + std::to_string(s) + ".wav"), s));
    ASSERT_TRUE(f().WaveLoad(App("system\\00.wav"), 6));
  }
  // The device asks for the half just played.
  void Refill(int halves = 1) {
    for (int i = 0; i < halves; ++i) {
      out.refill(next, kHalf);
      next ^= kHalf;
    }
  }
  uint32_t LastHalf() const { return next ^ kHalf; }
  TOggPlayer& player() { return *f().MusicPlayer; }

  void Load(const std::string& body) {
    ASSERT_TRUE(
        testing_support::StartTestScene(kHead + "<scene id=\"s\">" + body + "</scene>\r\n", 3));
  }
  void Step(int elements = 1) {
    for (int i = 0; i < elements && f().ErrorCode == 0; ++i) {
      f().Mode = mdXbook;
      Xbook->StepScene();
    }
  }
  std::string Report(int code, const std::string& syntax) {
    return Sj("呼び出し元 YFile :\n\rY.ybk\n\r3 行\n\r\n\r呼び出し先 XFile :\n\rX.xml\n\r") +
           Sj("呼び出し先 Scene :\n\rs\n\r構文 [ ") + syntax + " ]\n\r\n\r" + f().Messages[code];
  }

  RecordingOutput out;
  Installed installed;
  TempGame dir;
  Game g;
  uint32_t next = 0;
};

// ---- WAV reading ----

TEST(DecodeWavTest, ConvertsPcmLayoutsTo44100Stereo) {
  plat::SoundWave w;
  // 8-bit mono: 128 is silence, each step 256.
  ASSERT_TRUE(plat::DecodeWav(Riff(1, 1, 44100, 8, std::string("\x80\xFF\x00", 3)), w));
  EXPECT_EQ(w.samples, (std::vector<int16_t>{0, 0, 127 * 256, 127 * 256, -32768, -32768}));
  // 16-bit stereo keeps both sides.
  ASSERT_TRUE(plat::DecodeWav(Riff(1, 2, 44100, 16, Pcm16({100, -200, 300, -400})), w));
  EXPECT_EQ(w.samples, (std::vector<int16_t>{100, -200, 300, -400}));
  // 22050 Hz doubles the frames, interpolating between them.
  ASSERT_TRUE(plat::DecodeWav(Riff(1, 1, 22050, 16, Pcm16({0, 1000})), w));
  EXPECT_EQ(w.samples, (std::vector<int16_t>{0, 0, 500, 500, 1000, 1000, 1000, 1000}));
}

TEST(DecodeWavTest, RejectsWhatIsNoPcmWave) {
  const std::string pcm = Pcm16({1, 2});
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not RIFF", "RIFX" + Riff(1, 1, 44100, 16, pcm).substr(4)},
      {"not WAVE", Riff(1, 1, 44100, 16, pcm).replace(8, 4, "AVI ")},
      {"float samples", Riff(3, 1, 44100, 32, pcm + pcm)},
      {"24-bit", Riff(1, 1, 44100, 24, pcm + pcm)},
      {"three channels", Riff(1, 3, 44100, 16, pcm + pcm)},
      {"rate 0", Riff(1, 1, 0, 16, pcm)},
      {"no data chunk", Riff(1, 1, 44100, 16, pcm, false)},
      {"cut inside fmt", Riff(1, 1, 44100, 16, pcm).substr(0, 24)},
      // A damaged rate field: 1000 frames at 1 Hz would play for 16 minutes.
      {"stretched past ten minutes", Riff(1, 1, 1, 16, std::string(2000, '\0'))},
  };
  for (const auto& c : cases) {
    plat::SoundWave w;
    EXPECT_FALSE(plat::DecodeWav(c.bytes, w)) << c.what;
  }
  // A data chunk longer than the file plays what is there.
  std::string cut = Riff(1, 1, 44100, 16, Pcm16({5, 6, 7}));
  cut.resize(cut.size() - 2);
  plat::SoundWave w;
  ASSERT_TRUE(plat::DecodeWav(cut, w));
  EXPECT_EQ(w.Frames(), 2u);
}

// ---- Creation and release ----

// Channel 0 carries the music stream from creation and plays it looped
// from the first music on, so a game without music never opens the device.
TEST_F(SoundTest, CreationPutsTheMusicStreamOnChannelZeroAndTheFirstMusicPlaysIt) {
  const std::vector<std::string> start(out.log.begin(), out.log.begin() + 2);
  EXPECT_EQ(start, (std::vector<std::string>{"stream 163840", "stream on 0"}));
  EXPECT_EQ(std::count(out.log.begin(), out.log.end(), "play 0 looped"), 0);
  EXPECT_EQ(f().CurrentTrack, 1);
  EXPECT_EQ(player().SlotCount(), 4);
  EXPECT_EQ(player().HalfSize(), kHalf);
  NewGameSounds();
  f().OggFadeIn(0);
  EXPECT_EQ(std::count(out.log.begin(), out.log.end(), "play 0 looped"), 1);
  out.log.clear();
  ASSERT_TRUE(f().OggStopLoadPlay(0, 0, Music()));
  EXPECT_EQ(out.log, (std::vector<std::string>{"play 0 looped"}));
}

TEST(SoundShutdownTest, StopsChannelsWaitsASecondThenFreesTheStream) {
  RecordingOutput out;
  Installed installed(out);
  TempGame dir;
  dir.CopySystemAssets();
  testing_support::FakeClock clock;
  plat::SetClock(&clock);
  testing_support::ScriptedInput input;
  testing_support::RecordingPresenter presenter;
  {
    TMainForm f(presenter, input);
    f.StartFolder = dir.AppDir();
    f.FormCreate();
    ASSERT_TRUE(f.WaveLoad(f.AppDir + "system\\01.wav", 0));
    ASSERT_TRUE(f.WaveLoad(f.AppDir + "system\\02.wav", 6));
    out.log.clear();
    out.times.clear();
    f.FormDestroy();
    EXPECT_EQ(out.log, (std::vector<std::string>{"stop 0", "clear 0", "stop 1", "stop 7",
                                                 "free stream"}));
    EXPECT_GE(out.times.back() - out.times.front(), 1000u);
    EXPECT_FALSE(f.DDSD);
    EXPECT_FALSE(f.MusicPlayer);
    EXPECT_FALSE(f.SoundWaves[0]);
  }
  plat::SetClock(nullptr);
}

// ---- Sound slots ----

TEST_F(SoundTest, WaveLoadFillsTheSlotAndItsChannel) {
  ASSERT_TRUE(f().WaveLoad(App("system\\03.wav"), 3));
  ASSERT_TRUE(f().SoundWaves[3]);
  EXPECT_EQ(out.waves[4], f().SoundWaves[3]);
  // 0.6 s at 22050 Hz becomes 0.6 s at 44100 Hz.
  EXPECT_EQ(f().SoundWaves[3]->Frames(), 26460u);
  // Loading again hands the channel the new wave without stopping it.
  out.log.clear();
  ASSERT_TRUE(f().WaveLoad(App("system\\04.wav"), 3));
  EXPECT_EQ(out.log, (std::vector<std::string>{"wave 4", "wave 4"}));
  EXPECT_EQ(out.waves[4], f().SoundWaves[3]);
  EXPECT_EQ(f().ErrorCode, 0);
}

TEST_F(SoundTest, WaveLoadOfAMissingOrBrokenFileReportsThirtyOne) {
  Load("");
  ASSERT_TRUE(f().WaveLoad(App("system\\00.wav"), 2));
  const std::string missing = App("system\\none.wav");
  EXPECT_FALSE(f().WaveLoad(missing, 2));
  EXPECT_EQ(f().ErrorCode, erWaveRead);
  EXPECT_EQ(f().ErrorText, Report(erWaveRead, "WaveLoad : " + missing));
  EXPECT_TRUE(f().SoundWaves[2]) << "a missing file leaves the slot alone";

  f().ErrorCode = 0;
  dir.Write("system/bad.wav", "RIFF....WAVEjunk");
  const std::string bad = App("system\\bad.wav");
  EXPECT_FALSE(f().WaveLoad(bad, 2));
  EXPECT_EQ(f().ErrorText, Report(erWaveRead, "WaveLoad : " + bad));
  EXPECT_FALSE(f().SoundWaves[2]) << "an invalid file leaves the slot empty";
  EXPECT_FALSE(out.waves[3]);
}

TEST_F(SoundTest, SlotsOutsideZeroToSixAreIgnored) {
  NewGameSounds();
  out.log.clear();
  EXPECT_TRUE(f().WaveLoad(App("system\\01.wav"), 9));
  EXPECT_TRUE(f().WaveLoad(App("system\\01.wav"), -1));
  for (int slot : {-1, 7, 100}) f().PlaySystemSound(slot);
  EXPECT_TRUE(out.log.empty());
  EXPECT_EQ(f().ErrorCode, 0);
  // The file is checked first, whatever the slot.
  EXPECT_FALSE(f().WaveLoad(App("system\\none.wav"), 9));
  EXPECT_EQ(f().ErrorCode, erWaveRead);
}

TEST_F(SoundTest, PlaySystemSoundPlaysLoadedSlotsOnTheirChannelFromTheStart) {
  ASSERT_TRUE(f().WaveLoad(App("system\\00.wav"), 0));
  ASSERT_TRUE(f().WaveLoad(App("system\\00.wav"), 6));
  out.log.clear();
  f().PlaySystemSound(0);
  f().PlaySystemSound(0);  // starts again
  f().PlaySystemSound(3);  // empty slot
  f().PlaySystemSound(6);
  EXPECT_EQ(out.log, (std::vector<std::string>{"play 1", "play 1", "play 7"}));
}

// A wave of its own value on every sample, so that the mix shows which
// sound sounded and for how many frames.
std::shared_ptr<plat::SoundWave> Level(int16_t value, size_t frames) {
  auto w = std::make_shared<plat::SoundWave>();
  w->samples.assign(frames * 2, value);
  return w;
}

// Frames of the mix that carry each value.
std::map<int16_t, size_t> MixFrames(plat::MixingOutput& mix, size_t frames) {
  std::vector<int16_t> buf(frames * 2);
  mix.Mix(buf.data(), frames);
  std::map<int16_t, size_t> count;
  for (size_t i = 0; i < frames; ++i) ++count[buf[i * 2]];
  return count;
}

TEST(MixingOutputTest, ANewWaveWaitsForTheNextPlayWhileStopAndClearCut) {
  struct Case {
    const char* what;
    void (*change)(plat::MixingOutput&);
    size_t firstFrames;  // of the 100-frame sound, 10 already mixed
    size_t secondFrames;
  };
  const Case cases[] = {
      {"new wave", [](plat::MixingOutput& m) { m.SetChannelWave(1, Level(200, 50)); }, 100, 0},
      {"no wave", [](plat::MixingOutput& m) { m.SetChannelWave(1, nullptr); }, 100, 0},
      {"stop", [](plat::MixingOutput& m) { m.StopChannel(1); }, 10, 0},
      {"clear", [](plat::MixingOutput& m) { m.ClearChannel(1); }, 10, 0},
      {"new wave played",
       [](plat::MixingOutput& m) {
         m.SetChannelWave(1, Level(200, 50));
         m.PlayChannel(1, false);
       },
       10, 50},
  };
  for (const Case& c : cases) {
    plat::MixingOutput mix;
    mix.SetChannelWave(1, Level(100, 100));
    mix.PlayChannel(1, false);
    auto counted = MixFrames(mix, 10);
    c.change(mix);
    for (auto [value, n] : MixFrames(mix, 300)) counted[value] += n;
    EXPECT_EQ(counted[100], c.firstFrames) << c.what;
    EXPECT_EQ(counted[200], c.secondFrames) << c.what;
  }
}

// The mix counts the frames since anything could last sound: a wave that
// ended, a stopped stream, a stream whose refills said it fell silent
// (once the whole buffer has played out what they wrote).
TEST(MixingOutputTest, IdleFramesCountFromTheLastSoundThatCouldBeHeard) {
  struct Case {
    const char* what;
    bool refillSounds;
    void (*setup)(plat::MixingOutput&);
    size_t idle;  // after 300 frames
  };
  const auto wave = [](plat::MixingOutput& m) {
    m.SetChannelWave(1, Level(100, 100));
    m.PlayChannel(1, false);
  };
  const Case cases[] = {
      {"wave ends", true, wave, 200},
      {"looped wave", true,
       [](plat::MixingOutput& m) {
         m.SetChannelWave(1, Level(100, 100));
         m.PlayChannel(1, true);
       },
       0},
      {"music sounds", true, [](plat::MixingOutput& m) { m.PlayChannel(0, true); }, 0},
      // Halves of 50 frames: the third silent refill comes after 150 frames,
      // in the mix of frames 140..150, which counts as idle.
      {"music falls silent", false, [](plat::MixingOutput& m) { m.PlayChannel(0, true); }, 160},
      {"stream stopped", true, [](plat::MixingOutput&) {}, 300},
  };
  for (const Case& c : cases) {
    plat::MixingOutput mix;
    const bool sounds = c.refillSounds;
    mix.CreateStream(400, [sounds](uint32_t, uint32_t) { return sounds; });
    mix.SetChannelStream(0);
    c.setup(mix);
    std::vector<int16_t> buf(200);
    for (int i = 0; i < 30; ++i) mix.Mix(buf.data(), 10);
    EXPECT_EQ(mix.IdleFrames(), c.idle) << c.what;
    mix.PlayChannel(0, true);
    EXPECT_EQ(mix.IdleFrames(), 0u) << c.what << ": a play starts the count again";
    mix.Mix(buf.data(), 100);
    EXPECT_EQ(mix.IdleFrames(), 0u) << c.what << ": the replayed stream may sound";
  }
}

// What a counting device did; outlives it.
struct DeviceCounts {
  int opened = 0, closed = 0;
  std::mutex m;
  std::condition_variable cv;
  // Waits (a hang guard, not a measure) until the device has opened and
  // closed so many times; false if it never does.
  bool Reach(int o, int c) {
    std::unique_lock l(m);
    return cv.wait_for(l, std::chrono::seconds(20), [&] { return opened == o && closed == c; });
  }
  void Count(int& n) {
    std::lock_guard l(m);
    ++n;
    cv.notify_all();
  }
};

// A device that counts its openings and closings and refuses its first
// `refusals` openings; the test mixes in place of its callback while it is
// open.
class CountingDevice : public plat::DeviceOutput {
 public:
  CountingDevice(DeviceCounts& counts, int refusals) : counts_(counts), refusals_(refusals) {}
  ~CountingDevice() override { Shutdown(); }
  std::vector<int16_t> Callback(size_t frames) {
    std::vector<int16_t> buf(frames * 2);
    MixFromDevice(buf.data(), frames);
    return buf;
  }
  // Mixes until the idle stretch has passed.
  void MixIdleStretch() {
    for (size_t f = 0; f < kIdleCloseFrames; f += 2048) Callback(2048);
  }

 private:
  bool OpenDevice() override {
    counts_.Count(counts_.opened);
    if (refuseNext > 0) {
      --refuseNext;
      return false;
    }
    return refusals_-- <= 0;
  }
  void CloseDevice() override { counts_.Count(counts_.closed); }
  bool DeviceLost() override { return lost.exchange(false); }
  DeviceCounts& counts_;
  int refusals_;  // touched by the device thread only

 public:
  // The next callback finds the device gone.
  std::atomic<bool> lost{false};
  // Openings refused from now on.
  std::atomic<int> refuseNext{0};
};

TEST(DeviceOutputTest, TheDeviceClosesAfterAnIdleStretchAndReopensForTheNextSound) {
  const auto sound = Level(100, 1000);
  DeviceCounts counts;
  CountingDevice dev(counts, 0);
  dev.SetChannelWave(1, sound);
  dev.PlayChannel(1, false);
  ASSERT_TRUE(counts.Reach(1, 0)) << "a sound opens the device";
  EXPECT_EQ(dev.Callback(1000), sound->samples);
  dev.MixIdleStretch();
  ASSERT_TRUE(counts.Reach(1, 1)) << "the idle stretch closes it";

  dev.PlayChannel(1, false);
  ASSERT_TRUE(counts.Reach(2, 1)) << "the next sound opens it again";
  EXPECT_EQ(dev.Callback(1000), sound->samples) << "and plays in full from its start";

  dev.PlayChannel(1, true);
  dev.MixIdleStretch();
  dev.MixIdleStretch();
  EXPECT_EQ(dev.IdleFrames(), 0u) << "a looped sound keeps it open";
  dev.StopChannel(1);
  dev.MixIdleStretch();
  ASSERT_TRUE(counts.Reach(2, 2)) << "a stopped loop lets it close";
}

TEST(DeviceOutputTest, TheReleaseClosesAnOpenDevice) {
  for (const bool opens : {true, false}) {
    DeviceCounts counts;
    {
      CountingDevice dev(counts, opens ? 0 : 1000);
      dev.SetChannelWave(1, Level(100, 10));
      dev.PlayChannel(1, false);
      ASSERT_TRUE(counts.Reach(1, 0)) << opens;
    }
    EXPECT_EQ(counts.opened, 1) << opens;
    EXPECT_EQ(counts.closed, opens ? 1 : 0) << opens;
  }
}

// A device that does not open at one play (its sound server restarting,
// the card taken by another program) is tried again by each later play,
// so the sound comes back once the device opens, however long the run.
TEST(DeviceOutputTest, ADeviceThatDidNotOpenIsTriedAgainByTheNextPlay) {
  const struct {
    int refusals;
    const char* what;
  } cases[] = {{1, "one refusal"}, {3, "three refusals in a row"}};
  for (const auto& c : cases) {
    const auto sound = Level(100, 1000);
    DeviceCounts counts;
    CountingDevice dev(counts, c.refusals);
    dev.SetChannelWave(1, sound);
    for (int play = 1; play <= c.refusals; ++play) {
      dev.PlayChannel(1, false);
      ASSERT_TRUE(counts.Reach(play, 0)) << c.what << ": play " << play << " tries the device";
    }
    dev.PlayChannel(1, false);
    ASSERT_TRUE(counts.Reach(c.refusals + 1, 0)) << c.what << ": the next play tries it again";
    EXPECT_EQ(dev.Callback(1000), sound->samples) << c.what << ": and the sound plays in full";
  }
}

// A device that goes away while open (its sound server restarted, the card
// unplugged) is closed; under music that goes on it is opened again, tried
// again while the server is still away, and with nothing sounding the next
// play opens it.
// A sound card that is not there leaves the error output quiet: the game
// plays on in silence, where ALSA wrote a few lines for each try. The child
// process plays a sound on the system device and tells by its exit code
// whether anything reached its error output.
TEST(DeviceOutputDeathTest, AMissingSoundCardWritesNothingToTheErrorOutput) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string err = (std::filesystem::temp_directory_path() /
                           ("tessarin_alsa_" + std::to_string(getpid()) + ".txt"))
                              .string();
  EXPECT_EXIT(
      {
        const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        setenv("SDL_AUDIODRIVER", "alsa", 1);
        setenv("ALSA_CARD", "tessarin_no_such_card", 1);
        {
          std::unique_ptr<plat::ISoundOutput> out = plat::OpenSoundOutput();
          auto wave = std::make_shared<plat::SoundWave>();
          wave->samples.assign(2 * 4410, 0);
          out->SetChannelWave(1, wave);
          out->PlayChannel(1, false);
          // The device thread tries the card at once; give it the time.
          std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        }
        std::ifstream in(err);
        const std::string written((std::istreambuf_iterator<char>(in)), {});
        std::_Exit(written.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  std::filesystem::remove(err);
}

TEST(DeviceOutputTest, ALostDeviceIsClosedAndOpenedAgainWhileSomethingSounds) {
  const struct {
    bool looped;
    int refusals;  // of the server still away
    int reopened;  // openings once the loss is found
    const char* what;
  } cases[] = {{true, 0, 2, "a looped sound"},
               {true, 2, 4, "a looped sound, the server away for two tries"},
               {false, 0, 1, "a sound that has ended"}};
  for (const auto& c : cases) {
    const auto sound = Level(100, 1000);
    DeviceCounts counts;
    CountingDevice dev(counts, 0);
    dev.SetChannelWave(1, sound);
    dev.PlayChannel(1, c.looped);
    ASSERT_TRUE(counts.Reach(1, 0)) << c.what;
    dev.Callback(1000);
    dev.refuseNext = c.refusals;
    dev.lost = true;
    dev.Callback(10);
    ASSERT_TRUE(counts.Reach(c.reopened, 1)) << c.what;
    if (c.looped) continue;
    dev.PlayChannel(1, false);
    ASSERT_TRUE(counts.Reach(2, 1)) << c.what << ": the next play opens it";
    EXPECT_EQ(dev.Callback(1000), sound->samples) << c.what;
  }
}

// The confirm sound of a return to the title or a load is played just
// before the new game loads the system sounds again; it sounds in full.
TEST(SoundNewGameTest, TheReloadOfTheSystemSoundsLetsAPlayingSoundEnd) {
  TempGame dir;
  dir.WriteIdleGame();
  plat::MixingOutput mix;
  Installed installed(mix);
  {
    Game g(dir.AppDir());
    TMainForm& f = g.form();
    ASSERT_TRUE(g.RunUntilMode(mdTimedWait, 50));
    const auto confirm = f.SoundWaves[1];
    ASSERT_TRUE(confirm);
    const size_t frames = confirm->Frames();
    ASSERT_GT(frames, 4000u);

    f.ReturnToTitle();
    std::vector<int16_t> heard((frames + 1000) * 2);
    mix.Mix(heard.data(), 1000);
    g.Burst();
    EXPECT_NE(f.SoundWaves[1], confirm) << "the slot was loaded again";
    mix.Mix(heard.data() + 2000, frames);
    heard.resize(frames * 2);
    EXPECT_TRUE(heard == confirm->samples) << "the whole confirm sound";
  }
}

// ---- Music ----

TEST_F(SoundTest, TracksAlternateAndPlayFromTheirStart) {
  NewGameSounds();
  ASSERT_TRUE(f().Decoder && f().Decoder->Loaded());
  ASSERT_TRUE(player().Bound(0) && player().Bound(0)->Loaded()) << "system\\nil.ogg";
  for (int expected : {0, 1, 0}) {
    ASSERT_TRUE(f().OggStopLoadPlay(0, 0, Music()));
    EXPECT_EQ(f().CurrentTrack, expected);
    EXPECT_EQ(player().Bound(expected), f().MusicTracks[expected].get());
    EXPECT_TRUE(player().Playing(expected));
    EXPECT_EQ(player().Volume(expected), 1.0f);
    EXPECT_FALSE(player().Playing(1 - expected)) << "the old track stopped at once";
    EXPECT_EQ(f().MusicTracks[expected]->Position(), 0u);
  }
  Refill();
  EXPECT_TRUE(out.Audible(LastHalf(), kHalf));
  EXPECT_EQ(f().MusicTracks[0]->Position(), kHalf / 4);
  // The file loops: ten halves later it still sounds.
  Refill(10);
  EXPECT_TRUE(player().Playing(0));
  EXPECT_TRUE(out.Audible(LastHalf(), kHalf));
}

TEST_F(SoundTest, AMissingOrUndecodableFileLeavesTheTrackChoice) {
  NewGameSounds();
  ASSERT_TRUE(f().OggStopLoadPlay(0, 0, Music()));
  EXPECT_FALSE(f().OggStopLoadPlay(0, 0, f().DataDir + "none.ogg"));
  EXPECT_EQ(f().CurrentTrack, 0);
  EXPECT_TRUE(player().Playing(0)) << "a missing file changes nothing";

  dir.Write("emotion/bad.ogg", "OggS this is no vorbis stream");
  EXPECT_FALSE(f().OggStopLoadPlay(0, 0, f().DataDir + "bad.ogg"));
  EXPECT_EQ(f().CurrentTrack, 0);

}

TEST_F(SoundTest, MusicWhoseHeaderGivesARateBeyond384000HzIsRefused) {
  NewGameSounds();
  std::string music;
  ASSERT_TRUE(plat::ReadWholeFile(Music(), music));
  ASSERT_TRUE(f().OggStopLoadPlay(0, 0, Music()));
  // A damaged rate field would have the decoder run thousands of frames
  // for each one played, holding a core as long as the music plays.
  const struct {
    uint32_t rate;
    bool loads;
  } cases[] = {{48000, true}, {384000, true}, {384001, false}, {2000000000, false},
               {4294967295u, false}};
  for (const auto& c : cases) {
    dir.Write("emotion/rate.ogg", OggWithRate(music, c.rate, 0x5EED));
    EXPECT_EQ(f().OggStopLoadPlay(0, 0, f().DataDir + "rate.ogg"), c.loads) << c.rate;
  }
  // A later link of a chained file that gives such a rate ends the music
  // there, where it ran through that link at once and started over.
  dir.Write("emotion/chained.ogg", music + OggWithRate(music, 4294967295u, 0x5EED));
  ASSERT_TRUE(f().OggStopLoadPlay(0, 0, f().DataDir + "chained.ogg"));
  bool silent = false;
  for (int i = 0; i < 400 && !silent; ++i) {
    Refill();
    silent = !out.Audible(LastHalf(), kHalf);
  }
  EXPECT_TRUE(silent);
}

TEST(SoundNoDecoderTest, WithoutTheDecoderLibraryNoMusicLoads) {
  RecordingOutput out;
  Installed installed(out);
  TempGame dir;
  dir.CopySystemAssets();
  std::error_code ec;
  fs::copy_file(fs::path(TEST_OUT) / "emotion" / "music.ogg", dir.root / "emotion" / "music.ogg",
                ec);
  testing_support::FakeClock clock;
  plat::SetClock(&clock);
  testing_support::ScriptedInput input;
  testing_support::RecordingPresenter presenter;
  {
    TMainForm f(presenter, input);
    f.StartFolder = dir.AppDir();
    f.DecoderFile = "libnone-such-decoder.so";
    f.FormCreate();
    EXPECT_EQ(f.ErrorCode, 1);
    f.OggReset();
    EXPECT_FALSE(f.MusicTracks[0]->Loaded());
    EXPECT_FALSE(f.OggStopLoadPlay(0, 0, f.DataDir + "music.ogg"));
    EXPECT_EQ(f.CurrentTrack, 1);
    f.OggFadeIn(0);
    out.refill(0, kHalf);  // renders silence
    EXPECT_FALSE(out.Audible(0, kHalf));
    f.FormDestroy();
  }
  plat::SetClock(nullptr);
}

TEST_F(SoundTest, CrossFadeStepsWithTheRenderedFramesNotTheClock) {
  NewGameSounds();
  ASSERT_TRUE(f().OggStopLoadPlay(0, 0, Music()));  // track 0 at full volume
  ASSERT_TRUE(f().OggStopLoadPlay(2, 3, Music()));  // 0 fades out over 2 s, 1 in over 3 s
  EXPECT_EQ(f().CurrentTrack, 1);
  EXPECT_EQ(player().Volume(1), 0.0f);
  g.clock.now += 10000;
  EXPECT_EQ(player().Volume(0), 1.0f) << "fades follow the output, not the clock";
  for (int k = 1; k <= 7; ++k) {
    Refill();
    const double frames = double(kHalf / 4) * k;
    EXPECT_NEAR(player().Volume(0), std::max(0.0, 1 - frames / 88200), 1e-4) << k;
    EXPECT_NEAR(player().Volume(1), std::min(1.0, frames / 132300), 1e-4) << k;
    EXPECT_TRUE(player().Playing(0)) << "the faded track plays on silently";
    EXPECT_TRUE(player().Playing(1));
  }
  EXPECT_EQ(player().Volume(0), 0.0f);
  EXPECT_EQ(player().Volume(1), 1.0f);
  EXPECT_FALSE(player().Fading(0));
  EXPECT_FALSE(player().Fading(1));
}

TEST_F(SoundTest, PauseResumesWhereItStoppedAndStopRewinds) {
  NewGameSounds();
  ASSERT_TRUE(f().OggStopLoadPlay(0, 0, Music()));
  TOggData& track = *f().MusicTracks[0];
  Refill(2);
  const uint64_t at = track.Position();
  f().OggFadeOut(0);
  EXPECT_FALSE(player().Playing(0));
  Refill();
  EXPECT_EQ(track.Position(), at);
  EXPECT_FALSE(out.Audible(LastHalf(), kHalf));
  f().OggFadeIn(0);
  Refill();
  EXPECT_EQ(track.Position(), at + kHalf / 4);

  f().OggStop();
  EXPECT_FALSE(player().Playing(0));
  EXPECT_EQ(player().Volume(0), 0.0f);
  EXPECT_EQ(track.Position(), 0u);
  f().OggFadeIn(0);
  EXPECT_EQ(player().Volume(0), 1.0f);
  Refill();
  EXPECT_EQ(track.Position(), kHalf / 4);

  // A timed fade-out keeps the track playing down to silence.
  f().OggFadeOut(1);
  Refill(3);
  EXPECT_TRUE(player().Playing(0));
  EXPECT_EQ(player().Volume(0), 0.0f);
}

// The refill tells the output whether the music can still sound, so that
// the device may close once paused, stopped or faded-out music has left
// only silence.
TEST_F(SoundTest, TheRefillSaysWhetherTheMusicCanStillSound) {
  NewGameSounds();
  struct Step {
    const char* what;
    std::function<void(TMainForm&, const std::string&)> act;
    int halves;
    bool sounding;
  };
  const Step steps[] = {
      {"no music yet", [](TMainForm&, const std::string&) {}, 1, false},
      {"music", [](TMainForm& f, const std::string& m) { f.OggStopLoadPlay(0, 0, m); }, 1, true},
      {"paused", [](TMainForm& f, const std::string&) { f.OggFadeOut(0); }, 1, false},
      {"resumed", [](TMainForm& f, const std::string&) { f.OggFadeIn(0); }, 1, true},
      {"fading out", [](TMainForm& f, const std::string&) { f.OggFadeOut(1); }, 2, true},
      // It plays on silently, so a later fade-in comes in where the
      // track has run on to: the stream keeps the device.
      {"faded out", [](TMainForm&, const std::string&) {}, 1, true},
      {"fading in from silence", [](TMainForm& f, const std::string&) { f.OggFadeIn(2); }, 1, true},
      {"stopped", [](TMainForm& f, const std::string&) { f.OggStop(); }, 1, false},
      {"cross-fade from stopped", [](TMainForm& f, const std::string& m) { f.OggStopLoadPlay(1, 1, m); }, 1, true},
  };
  for (const Step& st : steps) {
    st.act(f(), Music());
    bool sounding = false;
    for (int i = 0; i < st.halves; ++i) {
      sounding = out.refill(next, kHalf);
      next ^= kHalf;
    }
    EXPECT_EQ(sounding, st.sounding) << st.what;
  }
}

// The audio thread takes the music lock for each refill: a file read under
// it would hold every sound, effects too, for as long as a slow disk takes.
TEST_F(SoundTest, MusicFilesAreReadBeforeTheMusicLockIsTaken) {
  NewGameSounds();
  const struct {
    const char* what;
    fs::path file;
    std::function<bool(TMainForm&)> act;
  } cases[] = {
      {"a scene's music", dir.root / "emotion" / "music.ogg",
       [this](TMainForm& form) { return form.OggStopLoadPlay(0, 0, Music()); }},
      {"the new game's resting file", dir.root / "system" / "nil.ogg",
       [](TMainForm& form) {
         form.OggReset();
         return true;
       }},
  };
  for (const auto& c : cases) {
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, c.file.c_str(), IN_CLOSE_NOWRITE), 0) << c.what;
    std::unique_lock held(player().Lock());
    std::atomic<bool> done{false};
    std::thread gui([&] { done = c.act(f()); });
    // The file is read through while this thread holds the lock. The bound
    // only keeps a reader that waits for the lock from hanging the test.
    pollfd p{watch, POLLIN, 0};
    const bool readWhileHeld = poll(&p, 1, 20000) == 1;
    held.unlock();
    gui.join();
    close(watch);
    EXPECT_TRUE(readWhileHeld) << c.what;
    EXPECT_TRUE(done) << c.what;
  }
  EXPECT_TRUE(player().Bound(0) && player().Bound(0)->Loaded());
  EXPECT_TRUE(player().Bound(1) && player().Bound(1)->Loaded());
}

// Music of more than two channels comes out on the side each channel stands
// at, in the Vorbis channel order; the centre goes to both sides.
TEST_F(SoundTest, MusicOfMoreChannelsPlaysEachOnItsSide) {
  ASSERT_TRUE(f().Decoder && f().Decoder->Loaded());
  const struct {
    int channels;
    int sounding;  // the one channel that carries a tone
    bool left, right;
  } cases[] = {
      {1, 0, true, true},  {2, 0, true, false}, {2, 1, false, true},
      {3, 1, true, true},  {3, 2, false, true}, {4, 1, false, true},
      {5, 2, false, true}, {6, 0, true, false}, {6, 1, true, true},
      {6, 2, false, true}, {8, 2, false, true},
  };
  constexpr size_t kFrames = 44100 / 2;
  for (const auto& c : cases) {
    std::vector<std::vector<float>> channels(size_t(c.channels), std::vector<float>(kFrames, 0.0f));
    for (size_t i = 0; i < kFrames; ++i)
      channels[size_t(c.sounding)][i] = 0.5f * float(std::sin(2 * M_PI * 440 * double(i) / 44100));
    ASSERT_TRUE(assets::WriteOggChannels((dir.root / "emotion" / "multi.ogg").string(), channels));
    TOggData track(0x28000);
    ASSERT_TRUE(track.LoadFromFile(f().DataDir + "multi.ogg", f().Decoder.get()));
    std::vector<int16_t> pcm(8192 * 2);
    ASSERT_EQ(track.Read(pcm.data(), 8192, false), 8192u);
    double energy[2] = {0, 0};
    for (size_t i = 2048; i < 8192; ++i)
      for (int side = 0; side < 2; ++side) energy[side] += std::pow(pcm[i * 2 + side], 2);
    const double rms[2] = {std::sqrt(energy[0] / 6144), std::sqrt(energy[1] / 6144)};
    const std::string what = std::to_string(c.channels) + " channels, tone on " + std::to_string(c.sounding);
    const bool expected[2] = {c.left, c.right};
    for (int side = 0; side < 2; ++side) {
      if (expected[side])
        EXPECT_GT(rms[side], 4000) << what << (side ? ": right" : ": left");
      else
        EXPECT_LT(rms[side], 400) << what << (side ? ": right" : ": left");
    }
  }
}

TEST_F(SoundTest, AfterResetFadeInPlaysTheRestingFileOnTrackOne) {
  NewGameSounds();
  ASSERT_TRUE(f().OggStopLoadPlay(0, 0, Music()));
  f().OggReset();
  EXPECT_EQ(f().CurrentTrack, 1);
  EXPECT_FALSE(player().Playing(0));
  EXPECT_FALSE(player().Playing(1));
  f().OggFadeIn(0);
  EXPECT_TRUE(player().Playing(1));
  EXPECT_EQ(player().Bound(1), f().MusicTracks[1].get());
  Refill();
  EXPECT_GT(f().MusicTracks[1]->Position(), 0u);
  EXPECT_FALSE(out.Audible(LastHalf(), kHalf)) << "nil.ogg is silence";
  // The next piece goes on track 0.
  ASSERT_TRUE(f().OggStopLoadPlay(0, 0, Music()));
  EXPECT_EQ(f().CurrentTrack, 0);
}

// ---- Tags ----

TEST_F(SoundTest, TagChecksReportTheirCodesWithExactContexts) {
  NewGameSounds();
  const std::string data = f().DataDir;
  const struct {
    std::string body;
    int code;
    std::string syntax;
  } cases[] = {
      {"<effectLoad ch=\"7\" src=\"music.ogg\"/>", 73, "<effectLoad> : >"},
      {"<effectLoad ch=\"-1\" src=\"x.wav\"/>", 73, "<effectLoad> : >"},
      {"<effectPlay ch=\"7\"/>", 73, "<effectPlay> : >"},
      {"<effectPlay ch=\"-1\"/>", 73, "<effectPlay> : >"},
      {"<effectLoad ch=\"2\" src=\"none.wav\"/>", 72, "<effectLoad> : >" + data + "none.wav"},
      {"<oggStopLoadPlay stop=\"0\" src=\"none.ogg\" play=\"0\"/>", 72,
       "<oggStopLoadPlay> : >" + data + "none.ogg"},
      {"<oggStopLoadPlay stop=\"0\" src=\"music.ogg\"/>", 58, "<oggStopLoadPlay> : >"},
      {"<effectLoad ch=\"2\"/>", 58, "<effectLoad> : >"},
      {"<effectPlay ch=\"1\">", 58, "<effectPlay> : >"},
      {"<oggPlay/>", 58, "<oggPlay> : >"},
      {"<oggPause/>", 58, "<oggPause> : >"},
      {"<oggStop>", 58, "<oggStop> : >"},
  };
  for (const auto& c : cases) {
    f().ErrorCode = 0;
    out.log.clear();
    Load(c.body);
    Step();
    EXPECT_EQ(f().ErrorCode, c.code) << c.body;
    EXPECT_EQ(f().ErrorText, Report(c.code, c.syntax)) << c.body;
    if (c.code == 73) {
      EXPECT_TRUE(out.log.empty()) << c.body << ": no slot touched";
    }
  }
  EXPECT_EQ(f().CurrentTrack, 1) << "the failed music tags changed nothing";
  EXPECT_TRUE(f().SoundWaves[2]) << "the missing file did not reach slot 2";
}

TEST_F(SoundTest, EffectTagsLoadAndPlayASlot) {
  NewGameSounds();
  dir.Write("emotion/se.wav", Riff(1, 2, 44100, 16, Pcm16({1, 2, 3, 4, 5, 6})));
  Load("<effectLoad ch=\"6\" src=\"se.wav\"/><effectPlay ch=\"6\"/><effectPlay ch=\"x\"/>");
  out.log.clear();
  Step(3);
  EXPECT_EQ(f().ErrorCode, 0);
  ASSERT_TRUE(f().SoundWaves[6]);
  EXPECT_EQ(f().SoundWaves[6]->Frames(), 3u);
  EXPECT_EQ(out.log, (std::vector<std::string>{"wave 7", "wave 7", "play 7", "play 1"}))
      << "text that is no number is slot 0";
  EXPECT_EQ(f().Mode, mdXbook);
}

TEST_F(SoundTest, MusicTagsDriveTheCurrentTrack) {
  NewGameSounds();
  Load("<oggStopLoadPlay stop=\"0\" src=\"music.ogg\" play=\"2\"/><oggPause stop=\"0\"/>"
       "<oggPlay play=\"0\"/><oggStop/><oggPlay play=\"1\"/>");
  Step();
  EXPECT_EQ(f().CurrentTrack, 0);
  EXPECT_TRUE(player().Playing(0));
  EXPECT_EQ(player().Volume(0), 0.0f);
  EXPECT_TRUE(player().Fading(0));
  Refill(2);
  const uint64_t at = f().MusicTracks[0]->Position();
  Step();  // oggPause 0
  EXPECT_FALSE(player().Playing(0));
  Step();  // oggPlay 0
  EXPECT_TRUE(player().Playing(0));
  EXPECT_EQ(player().Volume(0), 1.0f);
  EXPECT_EQ(f().MusicTracks[0]->Position(), at);
  Step();  // oggStop
  EXPECT_FALSE(player().Playing(0));
  EXPECT_EQ(f().MusicTracks[0]->Position(), 0u);
  Step();  // oggPlay 1
  EXPECT_TRUE(player().Fading(0));
  Refill(3);
  EXPECT_EQ(player().Volume(0), 1.0f);
  EXPECT_EQ(f().ErrorCode, 0);
  EXPECT_EQ(f().Mode, mdXbook);
}

}  // namespace
