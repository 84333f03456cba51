#!/usr/bin/env bash
# The window under Xvfb, on the tables of input "maximal":
#  - start-up: from the launch to the window being viewable and to its first
#    painted content (the end of the first grab of the window that shows more
#    than one colour: an upper bound on the first paint), median of 5
#    launches. WATCHER (bench/attend_fenetre.cpp) polls the display about
#    every millisecond; without it, xdotool search is polled every few
#    milliseconds ("--sync" would poll only twice a second) and the grabs are
#    made with ImageMagick's import, which takes 0.1 s or more each, so the
#    painted time is then much coarser;
#  - memory: peak resident size (/usr/bin/time -v) of a run that starts,
#    chooses "Fichier" > "Nouveau !" with the mouse and the keyboard, and is
#    then ended; the zones picture on the screen proves the pipeline ran.
# The window offers no hook of its own for these, so both are measured from
# outside. Writes key=value lines to OUT/window.txt and screenshots to OUT.
#
#   bench/mesure_fenetre.sh APP PIPELINE_ONCE OUT [WATCHER]
set -euo pipefail
app=$1
once=$2
out=$3
watcher=${4:-}
[ -n "$watcher" ] && [ ! -x "$watcher" ] && watcher=

work=$(mktemp -d)
xvfb_pid=
app_pid=
watch_pid=
cleanup() {
  [ -n "$watch_pid" ] && kill "$watch_pid" 2>/dev/null || true
  if [ -n "$app_pid" ]; then
    for c in $(pgrep -P "$app_pid" || true); do kill "$c" 2>/dev/null || true; done
    kill "$app_pid" 2>/dev/null || true
  fi
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$once" --ecrit-tables "$work"

disp=
for n in $(seq 91 130); do
  if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then disp=:$n; break; fi
done
[ -n "$disp" ] || { echo "no free X display" >&2; exit 1; }
Xvfb "$disp" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$disp
for _ in $(seq 200); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# Waits for the visible window named Form1; prints its id.
wait_window() {
  local deadline=$(( $(now_ms) + 20000 )) w
  while [ "$(now_ms)" -lt $deadline ]; do
    w=$(xdotool search --onlyvisible --name '^Form1$' 2>/dev/null | head -1 || true)
    if [ -n "$w" ]; then echo "$w"; return 0; fi
    sleep 0.003
  done
  return 1
}

# Number of distinct colours in a grab of window $1 (1 = nothing painted yet).
colours() { import -window "$1" png:- 2>/dev/null | identify -format '%k' - 2>/dev/null || echo 0; }

# Pure black pixels of window $1, grabbed into $2: the zones picture that
# "Nouveau !" leaves on the tab shown at start is mostly black, the rest of
# the window has next to none.
black_pixels() {
  import -window "$1" "$2" 2>/dev/null
  convert "$2" -fill white +opaque black -format '%[fx:int(w*h*(1-mean)+0.5)]' info:
}

# /usr/bin/time's child, the window, is the process to end: ending time
# itself would lose its report.
end_timed() {
  local child
  child=$(pgrep -P "$1" | head -1 || true)
  [ -n "$child" ] && kill "$child"
  wait "$1" 2>/dev/null || true
}

start_visible=()
start_painted=()
for i in 1 2 3 4 5; do
  if [ -n "$watcher" ]; then
    "$watcher" Form1 20000 >"$work/watch.txt" &
    watch_pid=$!
    sleep 0.2  # the watcher is connected and polling before the launch
  fi
  t0=$(now_ms)
  (cd "$work" && exec "$app") >/dev/null 2>&1 &
  app_pid=$!
  if [ -n "$watcher" ]; then
    wait "$watch_pid" || { watch_pid=; echo "the window did not appear" >&2; exit 1; }
    watch_pid=
    t1=$(sed -n 's/.*visible=\([0-9]*\).*/\1/p' "$work/watch.txt")
    t2=$(sed -n 's/.*painted=\([0-9]*\).*/\1/p' "$work/watch.txt")
  else
    w=$(wait_window) || { echo "the window did not appear" >&2; exit 1; }
    t1=$(now_ms)
    while [ "$(colours "$w")" -le 1 ]; do sleep 0.003; done
    t2=$(now_ms)
  fi
  start_visible+=($((t1 - t0)))
  start_painted+=($((t2 - t0)))
  kill "$app_pid"; wait "$app_pid" 2>/dev/null || true
  app_pid=
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# Peak memory after "Nouveau !".
(cd "$work" && exec /usr/bin/time -v -o "$work/time.txt" "$app") >/dev/null 2>&1 &
app_pid=$!
w=$(wait_window) || { echo "the window did not appear" >&2; exit 1; }
sleep 1
before=$(black_pixels "$w" "$out/window-before.png")
# "Fichier" is the first item of the menu bar, at the window's top left; in
# its menu "Nouveau !" is the second item.
xdotool mousemove --window "$w" 25 10 click 1
sleep 0.5
xdotool key Down Down Return
sleep 2
after=$(black_pixels "$w" "$out/window-after.png")
end_timed "$app_pid"
app_pid=
rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")

# Peak memory of a run that only starts, for comparison.
(cd "$work" && exec /usr/bin/time -v -o "$work/time0.txt" "$app") >/dev/null 2>&1 &
app_pid=$!
wait_window >/dev/null
sleep 1
end_timed "$app_pid"
app_pid=
rss0=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time0.txt")

{
  echo "start_method=$([ -n "$watcher" ] && echo X11-watcher || echo xdotool+import)"
  echo "start_visible_ms=$(median "${start_visible[@]}")"
  echo "start_painted_ms=$(median "${start_painted[@]}")"
  echo "start_visible_all_ms=${start_visible[*]}"
  echo "start_painted_all_ms=${start_painted[*]}"
  echo "rss_after_nouveau_kB=$rss"
  echo "rss_start_only_kB=$rss0"
  echo "black_pixels_before=$before"
  echo "black_pixels_after=$after"
} | tee "$out/window.txt"
