#!/usr/bin/env bash
# What tessarin costs in each state a reader sits in: the CPU ticks of the
# program (all its threads) and of its X server over 10 s, each state on a
# fresh Xvfb with openbox, driven there with xdotool, counted from a few
# seconds after the state was reached. The demo game's pictures and sounds
# serve small start scripts that go straight to a page wait, a choice or a
# map; the title state is the demo's own title with its turning beam.
#
#   bash bench/idle_states.sh [BUILD_DIR] [STATE ...]     (default: build, all)
#
# RUNS=3 gives the median of three runs (default 1). PROGRAMS="A B" measures
# each state with program A and then B (another build's tessarin), one line
# each. Compare states within one run: other work on the machine moves
# every figure.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
runs=${RUNS:-1}
span_s=10
read -r -a programs <<< "${PROGRAMS:-$build/out/tessarin}"
for p in "${programs[@]}"; do
  [ -x "$p" ] || { echo "missing $p: build the project first" >&2; exit 1; }
done
for tool in Xvfb xdotool openbox; do
  command -v "$tool" > /dev/null || { echo "missing $tool" >&2; exit 1; }
done

work=$(mktemp -d)
xpid= wmpid= apid=
stop_all() {
  local p
  for p in "$apid" "$wmpid" "$xpid"; do
    [ -n "$p" ] || continue
    kill "$p" 2> /dev/null || true
    wait "$p" 2> /dev/null || true
  done
  apid= wmpid= xpid=
}
trap 'stop_all; rm -rf "$work"' EXIT

# A game folder named $1: the demo's data and system files, with the start
# script $2 (plain ASCII, CR LF added) unless it is empty.
make_game() {
  local dir=$work/games/$1
  mkdir -p "$dir"
  cp -r "$build/out/system" "$build/out/emotion" "$build/out/savepath.ini" "$dir/"
  rm -rf "$dir/emotion/save00"
  printf '%s\n' '<?xml version="1.0" encoding="Shift_JIS"?>' '<xbook>' \
    '<scene id="bg">' '<image x="0" y="0" src="bg_harbour" alpha="0"/>' \
    '<turnAlpha frame="100"/>' '</scene>' '<scene id="page">' \
    '<image x="0" y="0" src="bg_harbour" alpha="0"/>' '<turnAlpha frame="100"/>' \
    '<xwindow x="50" y="420" xx="750" yy="570" src="msgwin"/>' '<window>' \
    'One line of text, waiting for a click.<next/>' '</window>' '</scene>' '</xbook>' |
    sed 's/$/\r/' > "$dir/emotion/fx.xml"
  [ -z "$2" ] || printf '#START\n%%300 = 1\nSYSTEMMENU 300\n%s\nEND\n' "$2" |
    sed 's/$/\r/' > "$dir/emotion/Start.ybk"
}
make_game page 'XBOOK fx page -'
make_game saved 'SAVE_POINT Start #START "fx" fx fx - -
XBOOK fx page -'
make_game choice 'XBOOK fx bg -
SELECT_GRAPH 0 panel
SELECT 10 SOUND {
& 1 first
& 2 second
}'
make_game map 'CLEAR_MAPFLAG
%10000 = 1
%10001 = 1
%10002 = 1
%10003 = 1
SELECT_GRAPH 1 island
XBOOK island map *
MAPSELECT 20 SOUND -1 1 -1 1 0'
make_game card 'XBOOK fx bg -
EX_$_IN 5 cards
&30 = 20
&31 = 20
CARDSELECT 30 31 5'
make_game title ''

# state | game | seconds to wait before driving | xdotool steps | seconds to
# settle after them. The window's frame starts at about (113, 113).
states=(
  "page|page|3||2"
  "page, pointer on the frame|page|3|mousemove 400 300|2"
  "choice, pointer off the choices|choice|3|mousemove 150 650|2"
  "choice, pointer on a choice|choice|3|mousemove 400 437|2"
  "choice, answer typed|choice|3|type abc|2"
  "map, pointer off the regions|map|3|mousemove 150 650|2"
  "map, pointer on a region|map|3|mousemove 500 400|2"
  "message window hidden|page|3|key Left|2"
  "save dialog|saved|3|key ctrl+Insert|14"
  "load dialog|page|3|key ctrl+l|2"
  "info dialog|page|3|key ctrl+Insert|2"
  "About dialog|page|3|key alt+h sleep 0.5 key a|2"
  "menu held open|page|3|key alt+g|2"
  "context menu open|page|3|mousemove 400 300 click 3|2"
  "window minimised|page|3|search --onlyvisible --name freeKorvane windowminimize %@|2"
  "full screen|page|3|mousemove 500 500 key alt+Return|2"
  "view skip on, unseen page|page|3|key ctrl+w|2"
  "memo editor open|page|3|key ctrl+s|2"
  "card composer open|card|4||2"
  "title with its beam|title|3||2"
)

start_x() {
  local fifo=$work/display
  rm -f "$fifo"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3> "$fifo" 2> /dev/null &
  xpid=$!
  display=:$(head -n1 "$fifo")
  DISPLAY=$display openbox > /dev/null 2>&1 &
  wmpid=$!
  sleep 0.5
}

ticks() {
  local s
  s=$(cat "/proc/$1/stat")
  s=${s##*) }
  set -- $s
  echo $((${12} + ${13}))
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# One run of a state; prints "program_ticks x_ticks".
run_state() {
  local tessarin=$1 game=$2 wait_s=$3 steps=$4 settle_s=$5
  rm -rf "$work/run"
  cp -r "$work/games/$game" "$work/run"
  mkdir -p "$work/rt"
  chmod 700 "$work/rt"
  start_x
  DISPLAY=$display QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work/rt SDL_AUDIODRIVER=dummy \
    TESSARIN_APPDIR=$work/run "$tessarin" > /dev/null 2>&1 &
  apid=$!
  DISPLAY=$display xdotool mousemove 1000 20
  sleep "$wait_s"
  # shellcheck disable=SC2086
  [ -z "$steps" ] || DISPLAY=$display xdotool $steps
  sleep "$settle_s"
  local p0 x0 p1 x1
  p0=$(ticks "$apid")
  x0=$(ticks "$xpid")
  sleep "$span_s"
  p1=$(ticks "$apid")
  x1=$(ticks "$xpid")
  stop_all
  echo "$((p1 - p0)) $((x1 - x0))"
}

echo "ticks over ${span_s} s (program, X server); median of $runs run(s)"
[ ${#programs[@]} = 1 ] || for i in "${!programs[@]}"; do echo "[$((i + 1))] ${programs[$i]}"; done
for entry in "${states[@]}"; do
  IFS='|' read -r name game wait_s steps settle_s <<< "$entry"
  if [ $# -gt 0 ]; then
    wanted=0
    for w in "$@"; do [ "$w" = "$name" ] && wanted=1; done
    [ $wanted = 1 ] || continue
  fi
  for i in "${!programs[@]}"; do
    p=${programs[$i]}
    out=$work/figures
    : > "$out"
    for _ in $(seq "$runs"); do
      run_state "$(realpath "$p")" "$game" "$wait_s" "$steps" "$settle_s" >> "$out"
    done
    label=$name
    [ ${#programs[@]} = 1 ] || label="$name [$((i + 1))]"
    printf '%-34s program %4s   X server %4s   (runs: %s)\n' "$label" \
      "$(cut -d' ' -f1 "$out" | median)" "$(cut -d' ' -f2 "$out" | median)" \
      "$(cut -d' ' -f1 "$out" | tr '\n' ' ')"
  done
done
