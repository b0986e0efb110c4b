/*
 * Binds the decoder's functions by name at run time. Load fills the pointers all or none, and
 * handle_ is set only after every name was found, so Loaded means that each pointer can be called.
 */
#include "platform/vorbis_lib.h"

#include <dlfcn.h>

namespace plat {
namespace {

template <typename Fn>
bool Bind(void* handle, const char* name, Fn& fn) {
  void* sym = dlsym(handle, name);
  fn = reinterpret_cast<Fn>(sym);
  return sym != nullptr;
}

}  // namespace

bool VorbisLib::Load(const char* file) {
  Unload();
  void* h = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (!h) return false;
  // The single & runs every Bind, where && would stop at the first missing name.
  bool ok = Bind(h, "ov_open_callbacks", ov_open_callbacks) & Bind(h, "ov_clear", ov_clear) &
            Bind(h, "ov_read", ov_read) & Bind(h, "ov_info", ov_info) &
            Bind(h, "ov_pcm_total", ov_pcm_total) & Bind(h, "ov_pcm_seek", ov_pcm_seek) &
            Bind(h, "ov_time_total", ov_time_total) & Bind(h, "ov_raw_seek", ov_raw_seek);
  if (!ok) {
    Clear();
    dlclose(h);
    return false;
  }
  handle_ = h;
  return true;
}

void VorbisLib::Unload() {
  if (!handle_) return;
  // The pointers lead into the library's code, so they go before it is closed.
  Clear();
  dlclose(handle_);
  handle_ = nullptr;
}

void VorbisLib::Clear() {
  ov_open_callbacks = nullptr;
  ov_clear = nullptr;
  ov_read = nullptr;
  ov_info = nullptr;
  ov_pcm_total = nullptr;
  ov_pcm_seek = nullptr;
  ov_time_total = nullptr;
  ov_raw_seek = nullptr;
}

}  // namespace plat
