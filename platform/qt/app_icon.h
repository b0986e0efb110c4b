// The programs' own icon, drawn by code: an open book on an indigo tile
// with a speech bubble over it.
#pragma once
#include <QIcon>
#include <QImage>

namespace plat {

// The icon drawn at `size` x `size` pixels (ARGB, premultiplied).
QImage AppIconImage(int size);
// The icon at the usual sizes of title bars, task bars and menus.
QIcon AppIcon();

// Name of the icon file beside the programs in the install folder.
inline constexpr const char* kAppIconFile = "tessarin.png";

}  // namespace plat
