#!/usr/bin/env bash
# rtftext against unrtf --text on the same generated 10 MB RTF document, side by side: the best
# wall-clock time of several runs each. Needs unrtf (Debian package unrtf, in the test packages).
#   bench/compare_unrtf.sh [BUILD_DIR] [RUNS]      (BUILD_DIR configured with -DNIMO_BENCHMARKS=ON)
set -euo pipefail
build=${1:-build}
runs=${2:-5}
command -v unrtf > /dev/null || { echo "unrtf is not installed (apt-get install unrtf)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/make_rtf_document" "$work/doc.rtf" 10

best_ms() { # command...
    local best=
    for ((i = 0; i < runs; i++)); do
        local start end ms
        start=$(date +%s%N)
        "$@" > /dev/null
        end=$(date +%s%N)
        ms=$(((end - start) / 1000000))
        if [[ -z $best || $ms -lt $best ]]; then best=$ms; fi
    done
    echo "$best"
}

size=$(stat -c %s "$work/doc.rtf")
ours=$(best_ms "$build/richtext/rtftext" "$work/doc.rtf")
theirs=$(best_ms unrtf --text "$work/doc.rtf")
printf '%-28s %10s %12s\n' "program ($size bytes)" "best ms" "MB/s"
awk -v size="$size" -v ours="$ours" -v theirs="$theirs" 'BEGIN {
    if (ours < 1) ours = 1
    printf "%-28s %10d %12.1f\n", "rtftext FILE", ours, size / 1000 / ours
    printf "%-28s %10d %12.1f\n", "unrtf --text FILE", theirs, size / 1000 / theirs
    printf "rtftext is %.1f times as fast\n", theirs / ours
}'
