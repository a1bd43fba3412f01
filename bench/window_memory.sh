#!/usr/bin/env bash
# Peak memory (maximum resident set size, from GNU time) of the editor opening the 10 MB benchmark
# document through File > Open (app/main.cpp's program, the RTF file the editor writes), against
# a bare QPlainTextEdit program reading the same text from a UTF-8 file into setPlainText(). Each
# quits once its text area has been painted with the document. The two run in turn; the median of
# each is printed with their ratio. Needs /usr/bin/time (package time).
#   bench/window_memory.sh [BUILD_DIR] [RUNS]     (BUILD_DIR configured with -DNIMO_BENCHMARKS=ON)
# Runs on the display in DISPLAY (scripts/with-display.sh gives one), or on the platform that
# QT_QPA_PLATFORM names.
set -euo pipefail
build=${1:-build}
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/write_document" "$work/document.txt" "$work/plain.txt"

peak_kb() { # program file; prints its maximum resident set size in KiB
    /usr/bin/time -f %M -o "$work/time.out" "$build/bench/$1" --open "$2" > /dev/null 2>&1
    cat "$work/time.out"
}

for _ in $(seq "$runs"); do
    peak_kb bench_window_nimo "$work/document.txt" >> "$work/nimo"
    peak_kb bench_window_bare "$work/plain.txt" >> "$work/bare"
done
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
nimo=$(median "$work/nimo")
bare=$(median "$work/bare")
printf '%-36s %10s\n' "program (median of $runs runs)" "peak KiB"
printf '%-36s %10s\n' "bench_window_nimo --open (RTF)" "$nimo" "bench_window_bare --open (text)" "$bare"
awk -v a="$nimo" -v b="$bare" 'BEGIN { printf "%-36s %10.3f\n", "ratio", a / b }'
