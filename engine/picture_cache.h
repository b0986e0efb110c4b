// Decoded pictures kept by file, so that a picture drawn again from an
// unchanged file is not decoded again.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "graphics/pemlib2002.h"
#include "platform/paths.h"

class TPictureCache {
 public:
  // Decodes the file into the picture and, when it has one, its mask;
  // false on failure.
  using TDecode = std::function<bool(TBitmap& img, TBitmap& mask)>;

  // At most this many pictures are kept, the most recently used ones, each
  // of at most kMaxBytes of pixels and mask together.
  static constexpr size_t kMaxEntries = 2;
  static constexpr size_t kMaxBytes = size_t(1024) * 768 * 4;

  // The picture of `path` as `decode` makes it: kept from an earlier call
  // with the same path and kind while the file's size, modification time
  // and file number are unchanged, decoded otherwise. `kind` tells apart
  // the ways one file is decoded. The mask is set only when `withMask`. On
  // failure img and mask are left as they were and nothing is kept.
  bool Load(const std::string& path, int kind, bool withMask, const TDecode& decode,
            TBitmap& img, TBitmap& mask);
  void Clear() { entries_.clear(); }
  size_t Count() const { return entries_.size(); }

 private:
  struct TEntry {
    std::string path;
    int kind = 0;
    plat::TFileStamp stamp;
    TBitmap img, mask;
  };
  std::vector<TEntry> entries_;  // most recently used first
};
