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
check tolmex-view.1 NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES
check tolmex.cfg.5 NAME DESCRIPTION STATEMENTS COLOURS EXAMPLES
exit $status
