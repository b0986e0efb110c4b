/*
 * Walks the kernel's list of this process's mappings, moving `at` forward through shared ones
 * until it reaches the end of the range or meets a gap or a private mapping.
 */
#include "platform/shared_mapping.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>

namespace plat {

bool InSharedMapping(const void* p, size_t size) {
  if (!p || size == 0) return false;
  uintptr_t at = reinterpret_cast<uintptr_t>(p);
  const uintptr_t end = at + size;
  // The sum wrapped past the top of the address space.
  if (end < at) return false;
  FILE* maps = std::fopen("/proc/self/maps", "re");
  if (!maps) return false;
  // Mappings are listed in address order; neighbouring shared ones may
  // together hold the range.
  char line[512];
  bool covered = false;
  while (!covered && std::fgets(line, sizeof line, maps)) {
    uintptr_t from = 0, to = 0;
    char perms[5] = {};
    if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %4s", &from, &to, perms) != 3) continue;
    if (to <= at) continue;
    if (from > at || perms[3] != 's') break;
    // For 0x1800 to 0x2800 over shared 0x1000-0x2000 and 0x2000-0x3000, `at` becomes 0x2000, then
    // 0x3000.
    at = to;
    covered = at >= end;
  }
  std::fclose(maps);
  return covered;
}

}  // namespace plat
