/*
 * Answers a repeated request from a short list of decoded pictures while path, kind and file stamp
 * still match, and otherwise runs the decoder and puts its result at the front.
 */
#include "engine/picture_cache.h"

#include <algorithm>
#include <utility>

namespace {

size_t PixelBytes(const TBitmap& b) { return b.Empty() ? 0 : b.Stride() * size_t(b.Height()); }

}  // namespace

bool TPictureCache::Load(const std::string& path, int kind, bool withMask,
                         const TDecode& decode, TBitmap& img, TBitmap& mask) {
  plat::TFileStamp stamp;
  const bool stamped = plat::GetFileStamp(path, stamp);
  for (size_t i = 0; i < entries_.size(); ++i) {
    TEntry& e = entries_[i];
    if (e.path != path || e.kind != kind) continue;
    if (stamped && e.stamp == stamp) {
      img = e.img;
      if (withMask) mask = e.mask;
      // Brings entry i to the front; e then refers to another entry, so the copies are taken
      // first.
      std::rotate(entries_.begin(), entries_.begin() + i, entries_.begin() + i + 1);
      return true;
    }
    entries_.erase(entries_.begin() + i);
    break;
  }
  TBitmap newImg, newMask;
  if (!decode(newImg, newMask)) return false;
  // Without a stamp a later change of the file would go unnoticed, so such a picture is handed
  // over but not kept.
  if (!stamped || PixelBytes(newImg) + PixelBytes(newMask) > kMaxBytes) {
    img = std::move(newImg);
    if (withMask) mask = std::move(newMask);
    return true;
  }
  img = newImg;
  if (withMask) mask = newMask;
  if (entries_.size() >= kMaxEntries) entries_.pop_back();
  entries_.insert(entries_.begin(), TEntry{path, kind, stamp, std::move(newImg), std::move(newMask)});
  return true;
}
