#!/usr/bin/env bash
# The README's before-and-after of "Colour in the text": examples/colours.txt converted by the
# "colours" section without its COLORCODES statements (the codes shown as typed), then with them.
# Usage: tools/colour_screenshots.sh   (after: cmake --preset default && cmake --build --preset default)
set -euo pipefail
cd "$(dirname "$0")/.."
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
grep -v '^COLORCODES' examples/tolmex.cfg > "$work/before.cfg"
tools/screenshot.sh docs/colours-before.png colours examples/colours.txt "$work/before.cfg" 520
tools/screenshot.sh docs/colours-after.png colours examples/colours.txt examples/tolmex.cfg 520
