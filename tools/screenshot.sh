#!/usr/bin/env bash
# Renders the bundled example as a caller sees it and saves a screenshot: converts
# examples/news.txt with the "weekly" section, writes the page with tolmex-view --html and
# has headless Chromium (the browser the tests use) take the picture.
# Usage: tools/screenshot.sh [OUTPUT.png]   (after: cmake --preset default && cmake --build --preset default)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
output="${1:-docs/example.png}"
build=build/default
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$build/tolmex" examples/news.txt "$work/news.bbs" weekly examples/tolmex.cfg 2>/dev/null
(cd "$work" && "$root/$build/tolmex-view" --html page.html news.bbs)

browser="${TOLMEX_CHROMIUM:-$(command -v chromium || command -v chromium-browser || command -v google-chrome)}"
flags=(--headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update
       --disable-sync --hide-scrollbars --force-device-scale-factor=1 --window-size=1000,920
       --user-data-dir="$work/profile")
if [ "$(id -u)" = 0 ]; then flags+=(--no-sandbox); fi
"$browser" "${flags[@]}" --screenshot="$work/shot.png" "file://$work/page.html" 2>/dev/null
cp "$work/shot.png" "$output"
echo "wrote $output"
