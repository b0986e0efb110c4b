#!/usr/bin/env bash
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-sanitize/ and runs the whole test suite there, leak detection on.
# tests/lsan.supp leaves out only what fontconfig, Qt and their D-Bus
# connections allocate for themselves until the process ends, and what
# libvorbisenc's setup keeps; every other report fails its test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
root=$PWD
# Whole stacks, so that the suppressions can name the functions they mean.
# The build runs the instrumented asset generator under the same rules.
export ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DTESSARIN_BENCH=OFF >/dev/null
cmake --build build-sanitize -j"$(nproc)"

export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
# No D-Bus session bus: libdbus would otherwise start one by forking the
# threaded test process, and a child forked while another thread holds the
# sanitizer allocator's lock hangs before it runs dbus-launch.
export DBUS_SESSION_BUS_ADDRESS=disabled:
cd build-sanitize
ctest --output-on-failure -j"$(nproc)" --timeout 900
