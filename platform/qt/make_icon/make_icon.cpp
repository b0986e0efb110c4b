// Writes the programs' icon as a PNG file: make_icon <file> [size].
#include <QImage>
#include <cstdio>
#include <cstdlib>

#include "platform/qt/app_icon.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_icon <file.png> [size]\n");
    return 2;
  }
  const int size = argc > 2 ? std::atoi(argv[2]) : 256;
  if (size < 16 || size > 1024) return 2;
  return plat::AppIconImage(size).save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
