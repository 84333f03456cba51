#!/usr/bin/env bash
# Started with no display at all, the window program says so in one line that
# names the headless renderer, and fails.
set -uo pipefail
prog=$1
sortie=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prog" 2>&1)
rc=$?
echo "exit status $rc; output:"
echo "$sortie"
[ "$rc" -ne 0 ] || { echo "FAIL: exit status 0 without a display"; exit 1; }
[ "$(printf '%s\n' "$sortie" | wc -l)" -eq 1 ] || { echo "FAIL: not one line"; exit 1; }
grep -q 'sitemosaic-render' <<<"$sortie" || { echo "FAIL: the renderer is not named"; exit 1; }
echo OK
