#!/usr/bin/env bash
# Renders each man page once with man -l: no complaint, and the sections a reader looks for.
set -u
root="$1"
command -v man >/dev/null || { echo "man not found: skipped"; exit 77; }
status=0
check() {
  local page="$1"; shift
  local out err
  err=$(mktemp)
  out=$(MANWIDTH=80 man -l "$root/man/$page" 2>"$err")
  if [ -s "$err" ]; then echo "$page: man -l complained:"; cat "$err"; status=1; fi
  rm -f "$err"
  for heading in "$@"; do
    grep -q "^$heading" <<<"$out" || { echo "$page: no section $heading"; status=1; }
  done
}
check tolmex.1 NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES "EXIT STATUS" EXAMPLES DIAGNOSTICS
# Every message of the README's table stands whole in the rendered tolmex(1), so that no word is
# lost to a macro (a message starting with "No" once was).
rendered=$(MANWIDTH=200 LC_ALL=C man -l "$root/man/tolmex.1" 2>/dev/null | col -b | tr -s ' \n' '  ')
while IFS= read -r message; do
  grep -qF -- "$message" <<<"$rendered" || { echo "tolmex.1: the message \"$message\" is not there whole"; status=1; }
done < <(sed -n '/^## Messages/,/^## /p' "$root/README.md" | grep '^| `' | grep -v '^| `Usage' |
         sed -E -e 's/^\| ``([^`]*(`[^`]*.)?[^`]*)``.*/\1/' -e 's/^\| `([^`]*)`.*/\1/' -e 's/ \(also.*//')
check tolmex-view.1 NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES
check tolmex.cfg.5 NAME DESCRIPTION STATEMENTS COLOURS EXAMPLES
check tolmex-windows.7 NAME DESCRIPTION "EXIT STATUS"
exit $status
