#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs each for SECONDS
# (default 60), all at once or FUZZ_JOBS at a time, from its seed corpus and
# what earlier runs found, with tests/fuzz/<reader>.dict where there is one.
# Prints the executions and findings per target; a finding's reproducer is
# kept in tests/fuzz/crashes/<reader>/, where the test suite replays it once
# the fault is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
case "$seconds" in '' | *[!0-9]*) echo "usage: $0 [SECONDS]" >&2; exit 2 ;; esac

bash scripts/deps.sh clang libclang-rt-14-dev
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
  -DTESSARIN_FUZZ=ON -DTESSARIN_TESTS=OFF -DTESSARIN_BENCH=OFF >/dev/null
# The asset generator runs instrumented during the build; it is no fuzz subject.
ASAN_OPTIONS=detect_leaks=0 cmake --build build-fuzz --target fuzz_targets -j"$(nproc)"

readers=()
for src in tests/fuzz/*_fuzz.cpp; do
  name=$(basename "$src" _fuzz.cpp)
  readers+=("$name")
done
jobs=${FUZZ_JOBS:-${#readers[@]}}
root=$PWD
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy

# One target: its own folder for new inputs, its log and scratch files.
run() {
  local reader=$1 work=$root/build-fuzz/fuzz/$1 crashes=$root/tests/fuzz/crashes/$1
  mkdir -p "$work/corpus" "$work/tmp" "$crashes"
  ls -1 "$crashes" >"$work/known"
  local dirs=("$work/corpus" "$root/tests/fuzz/corpus/$reader" "$crashes")
  local dict=()
  [ -f "$root/tests/fuzz/$reader.dict" ] && dict=(-dict="$root/tests/fuzz/$reader.dict")
  TMPDIR=$work/tmp "$root/build-fuzz/tests/fuzz/fuzz_$reader" -max_total_time="$seconds" \
    -timeout=30 -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$crashes/" \
    "${dict[@]}" "${dirs[@]}" >"$work/log" 2>&1 || true
  rmdir "$crashes" 2>/dev/null || true
}

running=0
for reader in "${readers[@]}"; do
  run "$reader" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait
rmdir tests/fuzz/crashes 2>/dev/null || true

status=0
printf '%-14s %14s  %s\n' target executions findings
for reader in "${readers[@]}"; do
  work=build-fuzz/fuzz/$reader
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
  found=()
  if [ -d "tests/fuzz/crashes/$reader" ]; then
    while IFS= read -r f; do
      grep -qxF "$f" "$work/known" || found+=("tests/fuzz/crashes/$reader/$f")
    done < <(ls -1 "tests/fuzz/crashes/$reader")
  fi
  printf '%-14s %14s  %s\n' "$reader" "${execs:-?}" "${#found[@]}"
  for f in "${found[@]}"; do echo "    $f (log: $work/log)"; done
  [ ${#found[@]} -eq 0 ] && [ -n "$execs" ] || status=1
done
exit $status
