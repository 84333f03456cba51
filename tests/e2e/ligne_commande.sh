#!/usr/bin/env bash
# The window program's command line, which it reads before it needs a display:
# --help and --version answer on standard output, a help text that cannot be
# written fails, and a command line it cannot act on is refused with status 2.
set -uo pipefail
prog=$1
echec() { echo "FAIL: $*"; exit 1; }
sans() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prog" "$@"; }

aide=$(sans --help) || echec "--help: exit status $?"
grep -q '^Usage: sitemosaic \[--seed N\] \[DIR\]$' <<<"$aide" || echec "--help does not give the usage: $aide"
grep -q 'sitemosaic-render --seed N' <<<"$aide" || echec "--help does not say what --seed matches"
version=$(sans --version) || echec "--version: exit status $?"
[[ $version =~ ^sitemosaic\ [0-9]+\.[0-9]+ ]] || echec "--version gave '$version'"

sans --help >/dev/full 2>/dev/null && echec "--help into a full output exited 0"

for args in "--seed 1 --seed 2" "--seed=-1" "--seed 18446744073709551616" "--seed x" "a b" "--frobnicate" "--seed"; do
  # shellcheck disable=SC2086
  erreur=$(sans $args 2>&1 >/dev/null)
  rc=$?
  [ "$rc" -eq 2 ] || echec "'$args': exit status $rc, expected 2"
  grep -q "^sitemosaic: " <<<"$erreur" || echec "'$args': no message ($erreur)"
  echo "'$args' refused: $(head -n1 <<<"$erreur")"
done
echo OK
