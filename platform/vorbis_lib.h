// The Ogg Vorbis decoder library, loaded at run time.
#pragma once
#include <cstddef>
#include <cstdint>

namespace plat {

// Opaque decoder state; large enough for the library's own structure.
struct alignas(16) OggVorbisFile {
  unsigned char opaque[2048];
};

// The leading fields of the library's stream information.
struct VorbisInfo {
  int version;
  int channels;
  long rate;
};

// Data source callbacks, laid out as the library expects them.
struct OvCallbacks {
  size_t (*read_func)(void* ptr, size_t size, size_t nmemb, void* datasource);
  int (*seek_func)(void* datasource, int64_t offset, int whence);
  int (*close_func)(void* datasource);
  long (*tell_func)(void* datasource);
};

class VorbisLib {
 public:
  static constexpr const char* kDefaultFile = "libvorbisfile.so.3";

  VorbisLib() = default;
  ~VorbisLib() { Unload(); }
  VorbisLib(const VorbisLib&) = delete;
  VorbisLib& operator=(const VorbisLib&) = delete;

  // False, with nothing loaded, when the library or any entry point is missing.
  bool Load(const char* file = kDefaultFile);
  void Unload();
  bool Loaded() const { return handle_ != nullptr; }

  int (*ov_open_callbacks)(void* datasource, OggVorbisFile* vf, const char* initial,
                           long ibytes, OvCallbacks callbacks) = nullptr;
  int (*ov_clear)(OggVorbisFile* vf) = nullptr;
  long (*ov_read)(OggVorbisFile* vf, char* buffer, int length, int bigendianp, int word,
                  int sgned, int* bitstream) = nullptr;
  VorbisInfo* (*ov_info)(OggVorbisFile* vf, int link) = nullptr;
  int64_t (*ov_pcm_total)(OggVorbisFile* vf, int i) = nullptr;
  int (*ov_pcm_seek)(OggVorbisFile* vf, int64_t pos) = nullptr;
  double (*ov_time_total)(OggVorbisFile* vf, int i) = nullptr;
  int (*ov_raw_seek)(OggVorbisFile* vf, int64_t pos) = nullptr;

 private:
  void Clear();
  void* handle_ = nullptr;
};

}  // namespace plat
