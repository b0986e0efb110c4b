#!/usr/bin/env bash
# Whole-process figures of tessarin under its own Xvfb, each the median of
# three runs:
#   wait:      a fixture game showing one line of text at a page wait
#   music:     the same page wait with music playing
#   crossfade: a fixture game crossfading between two pictures without end,
#              one crossfade a second
# For each: start to the visible window (ms), the CPU ticks of the program
# and of the X server over 10 s counted from 3 s after the window appeared,
# and the program's resident memory at the end of the span. For the
# crossfade it also gives what the crossfade drawing alone costs over the
# same span, from the transition benchmark.
#
#   bash bench/idle_figures.sh [BUILD_DIR]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${RUNS:-3}
settle_ms=3000
span_ms=10000
tessarin=$build/out/tessarin
probe=$build/bench/window_probe
for f in "$tessarin" "$probe"; do
  [ -x "$f" ] || { echo "missing $f: build the project first" >&2; exit 1; }
done

work=$(mktemp -d)
xpid=
cleanup() {
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A game folder with the demo's system files and two pictures; $1 names it,
# $2 is its start script, $3 its scene file (both CR LF, plain ASCII).
make_game() {
  local dir=$work/$1
  mkdir -p "$dir/emotion" "$dir/run"
  chmod 700 "$dir/run"
  cp -r "$build/out/system" "$dir/"
  cp "$build/out/emotion/msgwin.png" "$dir/emotion/"
  cp "$build/out/emotion/bg_harbour.png" "$dir/emotion/bg_sky.png"
  cp "$build/out/emotion/bg_hill.png" "$dir/emotion/bg_room.png"
  printf '[SYSTEM]\r\nSAVEPATH=save00\r\n' > "$dir/savepath.ini"
  printf '%s' "$2" | sed 's/$/\r/' > "$dir/emotion/Start.ybk"
  printf '%s' "$3" | sed 's/$/\r/' > "$dir/emotion/scene.xml"
}

# One scene that shows a line of text and waits; $1 is put before it.
page_wait() {
  printf '%s\n' '<?xml version="1.0" encoding="Shift_JIS"?>' '<xbook>' '<scene id="s">' "$1" \
    '<xwindow x="50" y="420" xx="750" yy="570" src="msgwin"/>' '<window>' \
    'One line of text, waiting for a click.<next/>' '</window>' '</scene>' '</xbook>'
}
start='#START
XBOOK scene s -
END
'
make_game wait "$start" "$(page_wait '')"
make_game music "$start" "$(page_wait '<oggStopLoadPlay stop="0" src="title.ogg" play="0"/>')"
cp "$build/out/emotion/title.ogg" "$work/music/emotion/"

# The pictures are loaded once; each crossfade then turns to the page shown
# before the last one.
make_game crossfade '#START
XBOOK scene init -
&1 = 0
WHILE &1 < 1 do {
XBOOK scene s -
}
END
' '<?xml version="1.0" encoding="Shift_JIS"?>
<xbook>
<scene id="init">
<image x="0" y="0" src="bg_sky" alpha="0"/>
<turn/>
<image x="0" y="0" src="bg_room" alpha="0"/>
</scene>
<scene id="s">
<turnAlpha frame="1000"/>
</scene>
</xbook>
'

start_x() {
  local fifo=$work/display
  rm -f "$fifo"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fifo" 2>/dev/null &
  xpid=$!
  for _ in $(seq 100); do
    [ -s "$fifo" ] && break
    sleep 0.05
  done
  display=:$(tr -d '\n' < "$fifo")
}

stop_x() {
  kill "$xpid" 2>/dev/null || true
  wait "$xpid" 2>/dev/null || true
  xpid=
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

measure() {
  local game=$1 out=$work/$1.txt
  : > "$out"
  for _ in $(seq "$runs"); do
    start_x
    DISPLAY=$display QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work/$game/run \
      SDL_AUDIODRIVER=dummy TESSARIN_APPDIR=$work/$game \
      "$probe" "$xpid" "$settle_ms" "$span_ms" "$tessarin" >> "$out"
    stop_x
  done
  local field
  printf '%-10s' "$game"
  for field in start_ms program_ticks xserver_ticks rss_kb; do
    printf '  %s %s' "$field" \
      "$(grep -o "$field=[0-9.]*" "$out" | cut -d= -f2 | median)"
  done
  printf '   (runs: %s)\n' "$(grep -o 'program_ticks=[0-9]*' "$out" | cut -d= -f2 | tr '\n' ' ')"
}

echo "median of $runs runs; ticks over ${span_ms} ms from ${settle_ms} ms after the window appeared"
measure wait
measure music
measure crossfade

# What the crossfade drawing alone costs over the span, one step per burst
# and a burst every 17 ms; and what showing a frame changed everywhere adds
# in the program: converting it into the window's own pixels (the X server's
# copy shows in its ticks).
if [ -x "$build/bench/transition_bench" ]; then
  "$build/bench/transition_bench" \
      --benchmark_filter='BM_CrossfadeStep$|BM_MirrorWholeFrame' \
      --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
      --benchmark_format=csv 2>/dev/null | grep '_median' |
    awk -F, -v span="$span_ms" '
      { name = $1; gsub(/"/, "", name); sub(/_median$/, "", name); ns[name] = $3 }
      END {
        bursts = span / 17
        split("BM_CrossfadeStep BM_MirrorWholeFrame", order, " ")
        label["BM_CrossfadeStep"] = "crossfade drawing alone:     "
        label["BM_MirrorWholeFrame"] = "conversion into the window:  "
        for (i = 1; i <= 2; ++i) {
          n = order[i]; sum += ns[n]
          printf "%s %4.0f us a burst, %5.1f ticks over the span\n", label[n], ns[n] / 1000, bursts * ns[n] / 1e7
        }
        printf "both:                         %4.0f us a burst, %5.1f ticks over the span\n", sum / 1000, bursts * sum / 1e7
      }'
fi
