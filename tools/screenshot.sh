#!/usr/bin/env bash
# Renders a bulletin as a caller sees it and saves a screenshot: converts SOURCE with the
# config's SECTION (by default examples/news.txt with "weekly" of examples/tolmex.cfg), writes
# the page with tolmex-view --html and has headless Chromium (the browser the tests use) take
# the picture.
# Usage: tools/screenshot.sh [OUTPUT.png [SECTION SOURCE [CONFIG [HEIGHT]]]]   (HEIGHT: the window's, 920)
#   (after: cmake --preset default && cmake --build --preset default)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
output="${1:-docs/example.png}"
section="${2:-weekly}"
source="${3:-examples/news.txt}"
config="${4:-examples/tolmex.cfg}"
height="${5:-920}"
build=build/default
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$build/tolmex" "$source" "$work/shown.bbs" "$section" "$config" 2>/dev/null
(cd "$work" && "$root/$build/tolmex-view" --html page.html shown.bbs)

browser="${TOLMEX_CHROMIUM:-$(command -v chromium || command -v chromium-browser || command -v google-chrome)}"
flags=(--headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update
       --disable-sync --hide-scrollbars --force-device-scale-factor=1 --window-size=1000,"$height"
       --user-data-dir="$work/profile")
if [ "$(id -u)" = 0 ]; then flags+=(--no-sandbox); fi
"$browser" "${flags[@]}" --screenshot="$work/shot.png" "file://$work/page.html" 2>/dev/null
cp "$work/shot.png" "$output"
echo "wrote $output"
