#!/usr/bin/env bash
# Takes the screenshot the metainfo shows: the editor's window with a few lines typed in.
# Run it on a display of its own, then publish the picture at the metainfo's URL:
#   scripts/with-display.sh packaging/take-screenshot.sh build/nimo packaging/screenshots/main-window.png
set -euo pipefail
program=$(realpath "$1") out=$2

scratch=$(mktemp -d)
pid=
cleanup() {
    if [[ -n $pid ]]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

mkdir -m 700 "$scratch/runtime"
(cd "$scratch" && exec env -i PATH=/usr/bin:/bin DISPLAY="$DISPLAY" HOME="$scratch" \
    XDG_RUNTIME_DIR="$scratch/runtime" "$program") &
pid=$!
window=$(timeout 20 xdotool search --sync --pid "$pid" --name '^  NiMO$' | head -n1)
sleep 1
xdotool type --delay 20 -- "Shopping list:"
xdotool key Return
xdotool type --delay 20 -- "- bread, cheese and apples"
xdotool key Return
xdotool type --delay 20 -- "- call the plumber on Monday"
sleep 0.5
# The client area only: the frame is the window manager's, not the program's.
/usr/bin/import -window "$window" -depth 8 "png:$out"
xwininfo -id "$window" | grep -E 'Width|Height'
