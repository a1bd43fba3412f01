#!/usr/bin/env bash
# The instructions a typed key costs, counted by callgrind, for the editor (bench_window_nimo,
# the document opened through File > Open) against a bare QPlainTextEdit (bench_window_bare) holding
# the same text, at the start, middle and end of the document. Unlike a timing, the count does not
# move with the machine's load, so it can tell apart changes of a few per cent.
#
# Each program runs under callgrind with the counting off until the document is shown and a few
# warm-up keys are typed (the first key loads the keyboard's compose table); then KEYS keys are
# typed through XTest (xdotool) GAP seconds apart, long enough for each to be handled and painted
# on its own under valgrind. The count covers the handling, the mirror and the painting; it prints
# the mean per key. Not a median: a key costs more as the line it lengthens gets longer, so the
# keys' counts climb through the run, and a slow key's work may spill into the next key's.
#   bench/keystroke_instructions.sh [BUILD_DIR] [KEYS] [PLACES] [GAP]
#       (defaults: build, 40, "start middle end", 0.25; BUILD_DIR configured with
#       -DNIMO_BENCHMARKS=ON). Needs valgrind and xdotool, and the display in DISPLAY
#       (scripts/with-display.sh gives one).
set -euo pipefail
build=${1:-build}
keys=${2:-40}
places=${3:-start middle end}
gap=${4:-0.25}
work=$(mktemp -d)
pid=
cleanup() {
    [[ -n "$pid" ]] && kill "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
"$build/bench/write_document" "$work/document.txt" "$work/plain.txt"

count() { # program file place; prints the instructions of the KEYS keys
    local out="$work/callgrind.out"
    rm -f "$out"*
    mkfifo "$work/ready"
    valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$out" \
        "$build/bench/$1" --open "$2" --stay --caret "$3" >"$work/ready" 2>/dev/null &
    pid=$!
    local ready window characters
    read -r ready window characters <"$work/ready"
    rm -f "$work/ready"
    [[ "$ready" == ready ]] || { echo "$1 did not come up" >&2; exit 1; }
    xdotool windowactivate --sync "$window" >/dev/null 2>&1 || xdotool windowfocus --sync "$window"
    sleep 1
    for _ in 1 2 3; do xdotool key x; sleep "$gap"; done
    sleep 1
    callgrind_control -z "$pid" >/dev/null
    callgrind_control -i on "$pid" >/dev/null
    for _ in $(seq "$keys"); do xdotool key x; sleep "$gap"; done
    sleep 1 # the last key's late work counts too
    callgrind_control -i off "$pid" >/dev/null
    callgrind_control -d "$pid" >/dev/null
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=
    awk '/^totals:/ { print $2 }' "$out.1"
}

printf '%-7s %14s %14s %7s   (instructions per key, mean of %s keys)\n' where NiMo bare ratio "$keys"
for place in $places; do
    nimo=$(count bench_window_nimo "$work/document.txt" "$place")
    bare=$(count bench_window_bare "$work/plain.txt" "$place")
    awk -v p="$place" -v a="$nimo" -v b="$bare" -v k="$keys" \
        'BEGIN { printf "%-7s %14.0f %14.0f %7.3f\n", p, a / k, b / k, a / b }'
done
