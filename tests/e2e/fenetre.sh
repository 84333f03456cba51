#!/usr/bin/env bash
# End-to-end run of the real window under a virtual X server (no window
# manager, so no frame): open "Fichier", choose "Nouveau..." then "Nouveau !"
# with real X events, check from screenshots that the zones picture is shown
# and that moving the pointer over it rewrites the memo and the labels, then
# close the window and check that the program ended cleanly and wrote nothing.
# A click zooms the picture once, and so does a double click.
#
# usage: fenetre.sh SITEMOSAIC ECRIT_SITE EXAMPLES_DIR SHOTS_DIR [FERME_FENETRE]
set -euo pipefail
prog=$(realpath "$1") ecrit=$(realpath "$2") exemples=$3 shots=$(realpath -m "$4") ferme=${5:-}

for outil in Xvfb xdotool import convert compare; do
  command -v "$outil" >/dev/null || { echo "FAIL: $outil is missing"; exit 1; }
done

rm -rf "$shots"
mkdir -p "$shots"
travail=$(mktemp -d)
runtime=$(mktemp -d)
chmod 700 "$runtime"
xpid="" apid=""
nettoie() {
  [ -n "$apid" ] && kill "$apid" 2>/dev/null || true
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null || true
  rm -rf "$travail" "$runtime"
}
trap nettoie EXIT

echec() { echo "FAIL: $*"; exit 1; }

# Xvfb picks a free display itself and names it on a descriptor, so that runs
# started at the same time never share one. -noreset: by default the server
# resets when its last client leaves, and refuses connections while it does;
# the probe below leaving just before the program connects hit that window.
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp -noreset 5>"$runtime/affichage" 2>"$shots/xvfb.log" &
xpid=$!
affichage=""
for _ in $(seq 100); do
  affichage=$(tr -dc '0-9' <"$runtime/affichage")
  [ -n "$affichage" ] && break
  kill -0 "$xpid" 2>/dev/null || echec "Xvfb did not start: $(cat "$shots/xvfb.log")"
  sleep 0.1
done
[ -n "$affichage" ] || echec "Xvfb named no display"
export DISPLAY=":$affichage"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
export XDG_RUNTIME_DIR=$runtime
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
xdotool getdisplaygeometry >/dev/null 2>&1 || echec "Xvfb did not start"

# The example tables, or a small site written with the project's writer.
if [ -f "$exemples/tablelien.DB" ] && [ -f "$exemples/tablenoeuds.DB" ]; then
  cp "$exemples/tablelien.DB" "$exemples/tablenoeuds.DB" "$travail/"
  echo "tables: $exemples"
else
  "$ecrit" "$travail"
  echo "tables: written by ecrit_site"
fi
avant=$(ls -lA --time-style=full-iso "$travail")

cd "$travail"
"$prog" >"$shots/sitemosaic.log" 2>&1 &
apid=$!
cd - >/dev/null

fenetre=""
for _ in $(seq 300); do
  fenetre=$(xdotool search --onlyvisible --name '^Form1$' 2>/dev/null | head -n1 || true)
  [ -n "$fenetre" ] && break
  kill -0 "$apid" 2>/dev/null || echec "the program ended at start-up: $(cat "$shots/sitemosaic.log")"
  sleep 0.1
done
[ -n "$fenetre" ] || echec "the window Form1 did not appear"

eval "$(xdotool getwindowgeometry --shell "$fenetre")"
echo "window $fenetre at $X,$Y size ${WIDTH}x$HEIGHT"
[ "$X,$Y,$WIDTH,$HEIGHT" = "190,107,558,333" ] || echec "window geometry $X,$Y ${WIDTH}x$HEIGHT, not 190,107 558x333"

# A shot of the screen once it has settled: two in a row that agree.
photo() {
  import -window root "$shots/$1.png"
  for _ in $(seq 20); do
    sleep 0.3
    import -window root "$shots/.suivante.png"
    if compare -metric AE "$shots/$1.png" "$shots/.suivante.png" null: >/dev/null 2>&1; then
      rm -f "$shots/.suivante.png"
      return
    fi
    mv "$shots/.suivante.png" "$shots/$1.png"
  done
  echec "the screen does not settle"
}
ailleurs() { xdotool mousemove 1000 750; sleep 0.4; }
# Number of pixels that differ between two shots inside WxH+X+Y.
differences() {
  local n
  n=$(compare -metric AE "$shots/$1.png[$3]" "$shots/$2.png[$3]" null: 2>&1 || true)
  awk -v n="$n" 'BEGIN { printf "%d\n", n + 0 }'
}
# "r,g,b" of one pixel.
couleur() {
  convert "$shots/$1.png[1x1+$2+$3]" -depth 8 txt:- | sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p' | head -n1
}
fichier() { xdotool mousemove $((X + 25)) $((Y + 9)) click 1; sleep 0.8; }

# Below the menu bar, the part of the window a submenu of "Fichier" covers.
sousmenu="220x160+$X+$((Y + 24))"

ailleurs
photo 01-demarrage

# "Fichier" opens its submenu.
fichier
photo 02-menu-fichier
d=$(differences 01-demarrage 02-menu-fichier "$sousmenu")
echo "menu opened: $d pixels changed"
[ "$d" -gt 1000 ] || echec "the Fichier menu did not open"

# "Nouveau..." is its first item: the menu closes and nothing shown changes.
xdotool key Down Return
sleep 1
ailleurs
photo 03-apres-nouveau
d=$(differences 01-demarrage 03-apres-nouveau "${WIDTH}x$((HEIGHT - 24))+$X+$((Y + 24))")
[ "$d" -eq 0 ] || echec "after Nouveau... the window shows $d changed pixels"

# "Nouveau !" is the second: the whole pipeline, ending on the zones picture.
fichier
xdotool key Down Down Return
boite=""
for _ in $(seq 30); do
  sleep 0.5
  ailleurs
  photo 04-apres-nouveau-tout
  boite=$(convert "$shots/03-apres-nouveau.png" "$shots/04-apres-nouveau-tout.png" -compose difference -composite \
    -crop "420x250+$X+$((Y + 24))" +repage -format '%@' info:)
  case $boite in 0x0*|1x1+-1+-1|"") boite="" ;; *) break ;; esac
done
[ -n "$boite" ] || echec "no picture appeared after Nouveau !"
# The picture's top-left corner is the first changed pixel (the scroll bars
# that went away lie below and right of it).
x0=$(( X + $(sed 's/.*+\([0-9]*\)+\([0-9]*\)$/\1/' <<<"$boite") ))
y0=$(( Y + 24 + $(sed 's/.*+\([0-9]*\)+\([0-9]*\)$/\2/' <<<"$boite") ))
echo "changes $boite; zones picture at $x0,$y0"
couleurs=$(convert "$shots/04-apres-nouveau-tout.png[50x50+$x0+$y0]" -unique-colors -depth 8 txt:- |
  sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p' | sort -u | tr '\n' ' ')
echo "colours of the 50x50 picture: $couleurs"
for c in $couleurs; do
  [ "$c" = "0,0,0" ] || [ "$c" = "255,255,255" ] || echec "the zones picture holds colour $c"
done
[ -n "$couleurs" ] || echec "no colours read from the picture"
# The picture shows at 50 by 50: right of it and below it is background.
fond=$(couleur 01-demarrage $((x0 + 60)) $((y0 + 10)))
[ "$(couleur 04-apres-nouveau-tout $((x0 + 50)) $((y0 + 10)))" = "$fond" ] || echec "the picture is wider than 50"
[ "$(couleur 04-apres-nouveau-tout $((x0 + 10)) $((y0 + 50)))" = "$fond" ] || echec "the picture is higher than 50"

# The pointer over the picture: the memo and the position labels change.
xdotool mousemove $((x0 + 20)) $((y0 + 25))
sleep 0.8
photo 05-pointeur
memo=$(differences 04-apres-nouveau-tout 05-pointeur "112x200+$((X + 432))+$((Y + 30))")
etiquettes=$(differences 04-apres-nouveau-tout 05-pointeur "300x45+$((X + 20))+$((Y + HEIGHT - 60))")
echo "pointer over the picture: memo $memo pixels changed, labels $etiquettes"
[ "$memo" -gt 100 ] || echec "the memo did not change"
[ "$etiquettes" -gt 20 ] || echec "the labels did not change"

# Still alive and answering: a click doubles the picture.
kill -0 "$apid" 2>/dev/null || echec "the program died"
xdotool search --name '^Form1$' >/dev/null || echec "the window is gone"
xdotool click 1
sleep 0.8
ailleurs
photo 06-zoom
d=$(differences 04-apres-nouveau-tout 06-zoom "50x50+$((x0 + 50))+$((y0 + 50))")
echo "zoom: $d pixels changed beside the first picture"
[ "$d" -gt 1000 ] || echec "the click did not zoom the picture"

# A double click zooms once more, not twice: from 100 to 200 pixels, so 300
# pixels right of the picture's corner the box still shows its background.
xdotool mousemove $((x0 + 20)) $((y0 + 25)) click --repeat 2 --delay 120 1
sleep 0.8
ailleurs
photo 07-double-clic
dedans=$(couleur 07-double-clic $((x0 + 150)) $((y0 + 20)))
dehors=$(couleur 07-double-clic $((x0 + 300)) $((y0 + 20)))
echo "double click: $dedans at 150 pixels, $dehors at 300 (background $fond)"
[ "$dedans" != "$fond" ] || echec "the double click did not zoom the picture"
[ "$dehors" = "$fond" ] || echec "the double click zoomed more than once"

# Closing the window ends the program.
if [ -n "$ferme" ]; then
  "$ferme" "$fenetre"
  attendu=0
else
  kill -TERM "$apid"
  attendu=143
fi
fin=""
for _ in $(seq 100); do
  if ! kill -0 "$apid" 2>/dev/null; then fin=1; break; fi
  sleep 0.1
done
[ -n "$fin" ] || echec "the program did not end after its window was closed"
rc=0
wait "$apid" || rc=$?
apid=""
echo "exit status $rc"
[ "$rc" -eq "$attendu" ] || echec "exit status $rc, expected $attendu"

# Started without --seed, it printed the seed it drew, for --seed to repeat.
grep -Eq '^sitemosaic: seed [0-9]+ \(--seed [0-9]+ draws the same map again\)$' "$shots/sitemosaic.log" ||
  echec "no seed on standard error: $(cat "$shots/sitemosaic.log")"

# Nothing written where it ran.
apres=$(ls -lA --time-style=full-iso "$travail")
[ "$avant" = "$apres" ] || echec "the working directory changed"
echo OK
