#!/usr/bin/env bash
# Where Zentrix's windows open under a real X server with a window manager.
#
# Each start: a fresh Xvfb of the given size with openbox, a processor load beside the program
# when asked (one busy loop per processor), the README's first program typed into a fresh folder
# and opened on the command line, "file" > "emulate", and then every window opened the way a user
# opens it (the emulator's buttons and its "aux" menu, the flags window's "analyse"); the
# emulator is closed with its close box, shown again from the editor's "emulator" menu and the
# same windows opened once more. It prints each window's frame (title bar and borders included)
# after each round, the windows that moved when shown again, what each window covers of what stays
# in sight (the emulator's buttons, the screen window's output, the editor's text), and at the end
# whether every start gave the same places. A start in which openbox did not come up (or went away)
# is not counted: another is made in its place. Temporary files go under $TMPDIR (else /tmp).
#
#   scripts/window-places.sh [-x build-test/zentrix] [-d :66] [-s 1024x768] [-n 5] [-b]
#     -x  the program (default: build-test/zentrix, else build-release/zentrix)
#     -d  the X display to start (default: a free one, which Xvfb chooses)
#     -s  the screen size (default 1024x768)
#     -n  the number of starts (default 5)
#     -b  busy: a processor load runs beside the program
#     -o  one round only: no closing and showing again of the emulator
#     -k  keep each start's folder (printed) instead of removing it
set -uo pipefail
cd "$(dirname "$0")/.."

exe=""
display=""
size="1024x768"
starts=5
busy=0
keep=0
again=1
while getopts "x:d:s:n:bok" opt; do
  case "$opt" in
    x) exe="$OPTARG" ;;
    d) display="$OPTARG" ;;
    s) size="$OPTARG" ;;
    n) starts="$OPTARG" ;;
    b) busy=1 ;;
    o) again=0 ;;
    k) keep=1 ;;
    *) sed -n '2,20p' "$0"; exit 2 ;;
  esac
done
if [ -z "$exe" ]; then
  for e in build-test/zentrix build-release/zentrix; do [ -x "$e" ] && exe="$e" && break; done
fi
[ -x "$exe" ] || { echo "no program to start (build it, or name it with -x)" >&2; exit 2; }
exe="$(realpath "$exe")"
for tool in Xvfb openbox xdotool xwininfo xprop; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 2; }
done

export QT_QPA_PLATFORM=xcb
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"

emulator_title="^emulator(: .*)?$"
menu_bar=22  # the editor's menu bar
pids=()  # what this script started, ended by their ids
stop_all() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do wait "${pids[i]}" 2>/dev/null; done
  pids=()
}
# At the end, however the script ends: what it started, and its temporary files.
folder=""
result_dir=""
clean_up() {
  stop_all
  [ "$keep" = 1 ] || { [ -n "$folder" ] && rm -rf "$folder"; }
  [ -n "$result_dir" ] && rm -rf "$result_dir"
}
trap clean_up EXIT

# The visible window whose title matches the extended regular expression $1 (waits up to $2
# seconds, default 20).
find_window() {
  local title="$1" wait="${2:-20}" id="" i
  for ((i = 0; i < wait * 10; i++)); do
    id=$(xdotool search --all --onlyvisible --pid "$program" --name "$title" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# Waits until nothing moves: the frames printed twice 0.4 s apart are the same.
settle() {
  local before after i
  before=$(frames)
  for ((i = 0; i < 50; i++)); do
    sleep 0.4
    after=$(frames)
    [ "$after" = "$before" ] && return 0
    before="$after"
  done
}

# One line per visible window of the program: its title and its frame "x,y wxh".
frames() {
  local id title x y w h ext l r t b
  for id in $(xdotool search --all --onlyvisible --pid "$program" --name '.' 2>/dev/null); do
    title=$(xdotool getwindowname "$id" 2>/dev/null) || continue
    [ -n "$title" ] || continue
    read -r x y w h < <(xwininfo -id "$id" 2>/dev/null | awk '
      /Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2}
      END {print x, y, w, h}')
    [ -n "${h:-}" ] || continue
    ext=$(xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ' ')
    IFS=, read -r l r t b <<<"${ext:-0,0,0,0}"
    printf '%-34s %5d,%-5d %dx%d\n' "${title//$folder\//}" $((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))
  done | sort
}

# A click at the client point $2,$3 of window $1, raised first (as a user clicks what is in sight).
click_in() {
  xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowraise "$1"
  sleep 0.2
  xdotool mousemove --window "$1" "$2" "$3" click 1
}

# The emulator's buttons (client points of the bottom row at the window's first size).
emulator_button() {
  local emu
  emu=$(find_window "$emulator_title") || return 1
  case "$1" in
    screen) click_in "$emu" 150 363 ;;
    aux) click_in "$emu" 307 363 ;;
    vars) click_in "$emu" 359 363 ;;
    stack) click_in "$emu" 465 363 ;;
    flags) click_in "$emu" 520 363 ;;
  esac
}

# The item $1 places down the "aux" menu (separators skipped).
aux_item() {
  emulator_button aux
  sleep 0.5
  xdotool key --delay 60 $(printf 'Down %.0s' $(seq 1 "$1")) Return
}

open_all() {
  emulator_button screen; find_window "^emulator screen" >/dev/null; settle
  emulator_button vars; find_window "^variables$" >/dev/null; settle
  emulator_button stack; find_window "^stack$" >/dev/null; settle
  emulator_button flags; find_window "^flags$" >/dev/null; settle
  aux_item 1; find_window "^Random Access Memory" >/dev/null; settle
  aux_item 2; find_window "^ALU - " >/dev/null; settle
  aux_item 3; find_window "^FPU$" >/dev/null; settle
  aux_item 4; find_window "^stop on condition$" >/dev/null; settle
  aux_item 7; find_window "^calculator - " >/dev/null; settle
  aux_item 8; find_window "^base convertor$" >/dev/null; settle
  aux_item 9; find_window "^ascii codes$" >/dev/null; settle
  local flags
  flags=$(find_window "^flags$") && click_in "$flags" 45 240
  find_window "^lexical flag analyser$" >/dev/null; settle
}

# One line per visible window of the program: its title, its frame and its client area, tab-separated.
geometry() {
  local id title x y w h ext l r t b
  for id in $(xdotool search --all --onlyvisible --pid "$program" --name '.' 2>/dev/null); do
    title=$(xdotool getwindowname "$id" 2>/dev/null) || continue
    [ -n "$title" ] || continue
    read -r x y w h < <(xwininfo -id "$id" 2>/dev/null | awk '
      /Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2}
      END {print x, y, w, h}')
    [ -n "${h:-}" ] || continue
    ext=$(xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ' ')
    IFS=, read -r l r t b <<<"${ext:-0,0,0,0}"
    printf '%s\t%d %d %d %d\t%d %d %d %d\n' "${title//$folder\//}" $((x - l)) $((y - t)) $((w + l + r)) $((h + t + b)) \
      "$x" "$y" "$w" "$h"
  done | sort
}

# What each window covers of what stays in sight, from the geometry file $1: the emulator's row of
# buttons ("screen" to "flags": 123 pixels from the client area's left, 423 wide, 25 high, 26 above
# its bottom), the screen window's output (its client area but the 44 pixels of controls under
# it), the editor's text (its client area below the menu bar, $menu_bar pixels).
covers() {
  awk -F'\t' -v menu="$menu_bar" '
    function part(name, x, y, w, h) { n++; pn[n] = name; px[n] = x; py[n] = y; pw[n] = w; ph[n] = h; po[n] = NR }
    { title[NR] = $1; split($2, f, " "); fx[NR] = f[1]; fy[NR] = f[2]; fw[NR] = f[3]; fh[NR] = f[4]
      split($3, c, " ")
      if ($1 ~ /^emulator(: .*)?$/) part("the emulator'"'"'s buttons", c[1] + 123, c[2] + c[4] - 26, 423, 25)
      if ($1 ~ /^emulator screen/) part("the screen'"'"'s output", c[1], c[2], c[3], c[4] - 44)
      if ($1 ~ /^edit: /) part("the editor'"'"'s text", c[1], c[2] + menu, c[3], c[4] - menu) }
    END {
      for (i = 1; i <= NR; i++) {
        line = ""
        for (k = 1; k <= n; k++) {
          if (po[k] == i) continue
          w = (fx[i] + fw[i] < px[k] + pw[k] ? fx[i] + fw[i] : px[k] + pw[k]) - (fx[i] > px[k] ? fx[i] : px[k])
          h = (fy[i] + fh[i] < py[k] + ph[k] ? fy[i] + fh[i] : py[k] + ph[k]) - (fy[i] > py[k] ? fy[i] : py[k])
          if (w > 0 && h > 0) line = line sprintf("%s%d %% of %s", line == "" ? "" : ", ", int(100 * w * h / (pw[k] * ph[k]) + 0.5), pn[k])
        }
        printf "  %-34s covers %s\n", title[i], line == "" ? "nothing" : line
      }
    }' "$1"
}

# Starts Xvfb (on $display, else on a free display that it chooses) and openbox; false when
# openbox has not taken the screen (its check window on the root window) within 20 seconds.
start_x() {
  local fd_file="$folder/display" i
  if [ -n "$display" ]; then
    DISPLAY="$display"
    Xvfb "$display" -screen 0 "${size}x24" -nolisten tcp -noreset >/dev/null 2>&1 &
    pids+=($!)
  else
    Xvfb -displayfd 5 -screen 0 "${size}x24" -nolisten tcp -noreset 5>"$fd_file" >/dev/null 2>&1 &
    pids+=($!)
    for ((i = 0; i < 200; i++)); do [ -s "$fd_file" ] && break; sleep 0.1; done
    DISPLAY=":$(head -1 "$fd_file" 2>/dev/null)"
  fi
  export DISPLAY
  for ((i = 0; i < 200; i++)); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
  openbox >/dev/null 2>&1 &
  manager=$!
  pids+=("$manager")
  for ((i = 0; i < 200; i++)); do
    kill -0 "$manager" 2>/dev/null || return 1
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.1
  done
  return 1
}

# One start; 2 when it ran without a window manager (not counted).
one_start() {
  local n="$1" editor emu
  folder=$(mktemp -d -t zx-places.XXXXXX)
  if ! start_x; then
    echo "start $n: openbox did not come up; not counted" >&2
    stop_all
    rm -rf "$folder"
    return 2
  fi
  printf 'org 100h\n        mov dx, offset msg\n        mov ah, 9\n        int 21h\n        ret\nmsg     db "Hello!", 0Dh, 0Ah, "$"\n' \
    >"$folder/hello.asm"
  (cd "$folder" && exec "$exe" "$folder/hello.asm") >"$folder/program.log" 2>&1 &
  program=$!
  pids+=("$program")
  editor=$(find_window "^edit: .*hello\\.asm$" 60) || { echo "start $n: no editor" >&2; stop_all; return 1; }
  settle
  # "file" > "emulate"
  click_in "$editor" 14 10
  sleep 0.5
  xdotool key --delay 60 Down Down Down Down Down Return
  emu=$(find_window "$emulator_title" 60) || { echo "start $n: no emulator" >&2; stop_all; return 1; }
  settle
  echo "== start $n ($size$([ "$busy" = 1 ] && echo ", busy")): every window opened"
  open_all
  frames | tee "$folder/first.txt"
  geometry >"$folder/first-geometry.txt"
  [ "$keep" = 1 ] && command -v import >/dev/null && import -window root "$folder/first.png"
  if [ "$again" = 1 ]; then
  # The emulator's close box, then "emulator" > "show emulator" in the editor.
  xdotool windowactivate --sync "$emu" 2>/dev/null
  sleep 0.2
  xdotool key alt+F4
  sleep 1
  settle
  click_in "$editor" 185 10
  sleep 0.5
  xdotool key --delay 60 Down Down Return
  find_window "$emulator_title" 30 >/dev/null
  settle
  echo "== start $n: the emulator closed, shown again, the same windows opened"
  open_all
  frames | tee "$folder/second.txt"
  [ "$keep" = 1 ] && command -v import >/dev/null && import -window root "$folder/second.png"
  fi
  if [ "$again" = 1 ]; then
    if diff -q "$folder/first.txt" "$folder/second.txt" >/dev/null; then
      echo "start $n: every window is where it was after the emulator was shown again"
    else
      echo "start $n: windows moved when the emulator was shown again:"
      diff "$folder/first.txt" "$folder/second.txt" | sed -n 's/^[<>] /  /p'
      moved=1
    fi
  fi
  if ! kill -0 "$manager" 2>/dev/null; then
    echo "start $n: openbox went away; not counted" >&2
    stop_all
    rm -rf "$folder"
    return 2
  fi
  echo "== start $n: what each window covers"
  covers "$folder/first-geometry.txt"
  cat "$folder/first.txt" "$folder/second.txt" 2>/dev/null >"$result_dir/start-$n.txt"
  stop_all
  if [ "$keep" = 1 ]; then echo "(kept: $folder)"; else rm -rf "$folder"; fi
}

moved=0
result_dir=$(mktemp -d -t zx-places-results.XXXXXX)
s=1
uncounted=0
while ((s <= starts)); do
  one_start "$s"
  case $? in
    2) uncounted=$((uncounted + 1))
       ((uncounted > 3 * starts)) && { echo "openbox does not come up" >&2; rm -rf "$result_dir"; exit 2; } ;;
    *) s=$((s + 1)) ;;
  esac
done
echo "== places"
if [ "$(cat "$result_dir"/start-*.txt | md5sum)" = "$(for ((s = 1; s <= starts; s++)); do cat "$result_dir/start-1.txt"; done | md5sum)" ]; then
  echo "every start gave one set of places ($starts starts, $size$([ "$busy" = 1 ] && echo ", busy"))"
  status=0
else
  echo "the starts differ:"
  for ((s = 2; s <= starts; s++)); do diff "$result_dir/start-1.txt" "$result_dir/start-$s.txt" | sed "s/^/start $s: /"; done
  status=1
fi
rm -rf "$result_dir"
[ "$moved" = 1 ] && status=1
exit "$status"
