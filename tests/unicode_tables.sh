#!/usr/bin/env bash
# The kept src/textio/unicode_tables.cpp is what tools/unicode_tables.py makes of the Unicode
# data installed here (Debian's unicode-data package); skipped where that is missing.
# Usage: unicode_tables.sh SOURCE_DIR
set -u
root="$1"
data=/usr/share/unicode
[ -r "$data/UnicodeData.txt" ] && [ -r "$data/CompositionExclusions.txt" ] || { echo "unicode-data not installed: skipped"; exit 77; }
command -v python3 > /dev/null || { echo "python3 not found: skipped"; exit 77; }
made=$(mktemp)
trap 'rm -f "$made"' EXIT
python3 "$root/tools/unicode_tables.py" "$data" > "$made" || exit 1
if ! cmp -s "$made" "$root/src/textio/unicode_tables.cpp"; then
  echo "src/textio/unicode_tables.cpp differs from what tools/unicode_tables.py makes:"
  diff "$root/src/textio/unicode_tables.cpp" "$made" | head -20
  exit 1
fi
echo "src/textio/unicode_tables.cpp is what the script makes"
