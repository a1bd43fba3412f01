#!/usr/bin/env bash
# rtftext FILE > /dev/null beside wc -w FILE on the same generated dense RTF document, of 10 MB and
# of 100 MB: the two take turns, RUNS times each (11 by default), and the medians of the whole
# processes' wall-clock and processor times are printed with their ratio; then rtftext's peak
# memory (GNU time's maximum resident set) against the file's size. Needs /usr/bin/time.
#   bench/rtftext_vs_wc.sh [BUILD_DIR] [RUNS]      (BUILD_DIR configured with -DNIMO_BENCHMARKS=ON)
set -euo pipefail
build=${1:-build}
runs=${2:-11}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One run: wall-clock ms and the process's user+system ms (wait4's microseconds; GNU time rounds
# to 10 ms).
timed() { # command...
    python3 - "$@" <<'PY'
import os, sys, time
with open(os.devnull, "wb") as null:
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        os.dup2(null.fileno(), 1)
        os.execvp(sys.argv[1], sys.argv[1:])
    _, status, usage = os.wait4(pid, 0)
wall = (time.perf_counter() - start) * 1000
print(f"{wall:.2f} {(usage.ru_utime + usage.ru_stime) * 1000:.2f}")
sys.exit(os.waitstatus_to_exitcode(status))
PY
}

printf '%-7s %-22s %10s %10s %12s\n' "size" "program" "wall ms" "cpu ms" "MB/s (wall)"
for megabytes in 10 100; do
    doc="$work/doc-$megabytes.rtf"
    "$build/bench/make_rtf_document" "$doc" "$megabytes"
    # Written back before the runs: writeback during them slows whichever program it meets.
    sync "$doc"
    size=$(stat -c %s "$doc")
    "$build/richtext/rtftext" "$doc" > /dev/null # warm the page cache for both
    : > "$work/ours"
    : > "$work/wc"
    for ((i = 0; i < runs; i++)); do
        timed "$build/richtext/rtftext" "$doc" >> "$work/ours"
        timed wc -w "$doc" >> "$work/wc"
    done
    ours_wall=$(cut -d' ' -f1 "$work/ours" | median)
    ours_cpu=$(cut -d' ' -f2 "$work/ours" | median)
    wc_wall=$(cut -d' ' -f1 "$work/wc" | median)
    wc_cpu=$(cut -d' ' -f2 "$work/wc" | median)
    awk -v mb="$megabytes" -v size="$size" -v ow="$ours_wall" -v oc="$ours_cpu" \
        -v ww="$wc_wall" -v wcc="$wc_cpu" 'BEGIN {
        if (ow < 0.1) ow = 0.1
        if (ww < 0.1) ww = 0.1
        printf "%-7s %-22s %10.1f %10.1f %12.0f\n", mb " MB", "rtftext FILE", ow, oc, size / 1000 / ow
        printf "%-7s %-22s %10.1f %10.1f %12.0f\n", mb " MB", "wc -w FILE", ww, wcc, size / 1000 / ww
        printf "%-7s rtftext / wc -w: wall %.2f, cpu %.2f\n", mb " MB", ow / ww, (wcc > 0 ? oc / wcc : 0)
    }'
    echo "$megabytes $ours_wall" >> "$work/linear"
    /usr/bin/time -f %M -o "$work/peak.out" "$build/richtext/rtftext" "$doc" > /dev/null
    awk -v mb="$megabytes" -v kb="$(cat "$work/peak.out")" -v size="$size" 'BEGIN {
        printf "%-7s rtftext peak memory: %d KiB, %.2f times the file\n", mb " MB", kb, kb * 1024 / size
    }'
done
awk '{ t[$1] = $2 } END { printf "100 MB / 10 MB wall time: %.1f (10.0 is linear)\n", t[100] / t[10] }' "$work/linear"
